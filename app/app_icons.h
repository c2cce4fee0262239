#pragma once
// The program's pictures, drawn in code: tool-bar buttons, the preset tree's
// item images and the application icon.
#include <QIcon>
#include <QPixmap>

enum class ToolIcon { New, Open, Save, Cut, Copy, Paste, Print, About, PresetController };

QIcon MakeToolIcon(ToolIcon kind);

// Tree images, 20 x 14 pixels: 0 the book of the root, 1..10 the slot labels
// "P0".."P9", 11..20 the same labels in red for the selected item.
constexpr int kTreeImageCount = 21;
QPixmap MakeTreeImage(int index);

QIcon MakeAppIcon();
