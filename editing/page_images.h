#pragma once
// Pictures of the output page, drawn in code: the band markers of the show
// toggles and the output-gain fader's channel and thumbs.
#include <QIcon>
#include <QImage>

// 32 x 32 marker of band b, the same shape and colour as its graph handle;
// bands 9 and above have none (a null icon, the toggle shows an empty face).
QIcon MakeBandMarkerIcon(int band);

// 41 x 270 output-gain channel, scale +12 dB at the top to -30 dB at the
// bottom over the thumb travel; pixel (0, 0) is the transparent colour.
QImage MakeOutputFaderChannel();
// 17 x 25 thumb on magenta (255, 0, 255); the active one while focused.
QImage MakeOutputFaderThumb(bool active);
