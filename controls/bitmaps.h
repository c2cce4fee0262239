#pragma once
// The program's own pictures, drawn in code so that no image file has to be
// installed beside it: the gain fader's channel and thumbs, the band-step
// arrows and the start-up picture. Sizes are the ones the dialogs are laid
// out for.
#include <QIcon>
#include <QImage>

// 41 x 197 gain-fader channel: scale ticks on the left, slot on the right
// (the thumb runs at margin 23). Its corner pixel (0, 0) is the transparent colour.
QImage MakeFaderChannelBitmap();
// 17 x 19 fader thumb on a magenta (255, 0, 255) ground; the active one is
// shown while the fader has the keyboard focus.
QImage MakeFaderThumbBitmap(bool active);
// 32 x 32 double arrow pointing left ("Dn") or right ("Up").
QIcon MakeDoubleArrowIcon(bool pointRight);
// 520 x 320 start-up picture.
QImage MakeSplashBitmap();

// Identifier of the start-up picture for LoadProgramBitmap.
constexpr int kSplashBitmapId = 171;
// The picture for an identifier, or a null image when there is none.
QImage LoadProgramBitmap(int bitmapId);
