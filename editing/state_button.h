#pragma once
// Owner-drawn buttons of the unit sheet and the output page: the face shows a
// state (selected band, muted, inverted, on line) by its fill colour. The
// owner answers, at every paint, which colours and frame the button has.
#include "controls/colour_helpers.h"

#include <QPushButton>
#include <functional>

struct ButtonLook {
    ColorRef fill = MakeRgb(255, 255, 255);
    QColor text;        // invalid: the system button-text colour
    bool bevel = false; // bevelled (raised / sunken) frame instead of a plain black outline
};

// The face of a state colour: lit, or dimmed by ShadeColor(dimFactor) with
// its dim text colour (invalid = system button text).
ButtonLook StateLook(bool lit, ColorRef fill, const QColor& litText, int dimFactor, const QColor& dimText, bool bevel);

class CStateButton : public QPushButton {
    Q_OBJECT
public:
    explicit CStateButton(const QString& text, QWidget* parent = nullptr);

    void SetLookProvider(std::function<ButtonLook()> provider) { m_look = std::move(provider); }
    ButtonLook CurrentLook() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<ButtonLook()> m_look;
};
