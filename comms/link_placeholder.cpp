// placeholder translation unit until the link lands; remove when comms/ has sources
