#pragma once
// CGraphArea: the response graph's sunken black frame on the output page.
// It paints the canvas its source composes and takes no mouse input: the
// page handles the mouse over it, since a drag may leave the frame.
#include <QFrame>

#include <functional>

class QImage;

class CGraphArea : public QFrame {
    Q_OBJECT
public:
    // The canvas to show, composed if need be; nullptr while there is nothing
    // to show (no document yet).
    using CanvasSource = std::function<const QImage*()>;

    explicit CGraphArea(QWidget* parent = nullptr);
    void SetCanvasSource(CanvasSource source) { m_source = std::move(source); }
    // Client rectangle inside the frame, in the area's coordinates.
    QRect ClientRect() const { return contentsRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasSource m_source;
};
