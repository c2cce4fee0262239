// placeholder translation unit until the scales land
