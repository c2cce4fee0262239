#pragma once
// The two 13 x 13 check-box pictures of the preset lists, drawn in code: an
// empty grey box, and the same box with a red tick. Both are drawn on magenta
// (255, 0, 255), the program's key colour for "transparent"; CheckBoxImage
// returns them with the magenta already masked out.
#include <QImage>
#include <QProxyStyle>

QImage CheckBoxBitmap(bool checked); // with the magenta ground
QImage CheckBoxImage(bool checked);  // magenta made transparent

// Draws item-view check boxes with those pictures, leaving everything else
// to the widget's own style.
class CCheckBoxStyle : public QProxyStyle {
public:
    CCheckBoxStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
