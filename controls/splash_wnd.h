#pragma once
// CSplashWnd: the picture shown while the program starts. It stays above other
// windows, has no task-bar button, and goes away after its display time or at
// the first key or mouse button on it. It deletes itself; the creator keeps no
// pointer after Create().
#include <QImage>
#include <QTimer>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // bitmapId names one of the program's pictures (kSplashBitmapId at start-up).
    explicit CSplashWnd(int bitmapId, int durationMs = 5000);
    ~CSplashWnd() override;

    // Loads the picture and shows the window centred on the screen; false
    // (and no window) when the picture cannot be loaded. On false the object
    // is still the caller's to delete.
    bool Create();

    int DurationMs() const { return m_durationMs; }
    bool IsTimerActive() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Dismiss();

    int m_bitmapId;
    int m_durationMs;
    QImage m_picture;
    QTimer m_timer;
    bool m_closing = false;
};
