#pragma once
// CTrackBar: a horizontal slider stepped by keys and wheel notches. Right,
// Down and Page Down move towards the larger value, Left, Up and Page Up
// towards the smaller one, by the single and page steps. Home and End change
// nothing: a jump to either end of the range is no step a user means to take
// on a value such as a delay. Each wheel notch is one single step, a forward
// turn towards the smaller value; finer wheels add up to whole notches.
#include <QSlider>

class CTrackBar : public QSlider {
public:
    explicit CTrackBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Wheel angle of one notch, in eighths of a degree.
    static constexpr int kNotch = 120;
    int m_wheelRest = 0;
};
