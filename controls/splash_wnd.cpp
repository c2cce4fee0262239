/*
 * Shows a program picture in a frameless, top-most window that removes itself. Create loads and
 * shows the picture and starts a single-shot timer. The timer, a mouse button and any key all end
 * in Dismiss, which closes the window once and lets WA_DeleteOnClose delete the object.
 */
#include "controls/splash_wnd.h"

#include "controls/bitmaps.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

CSplashWnd::CSplashWnd(int bitmapId, int durationMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_bitmapId(bitmapId),
      m_durationMs(durationMs)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWnd::Dismiss);
}

CSplashWnd::~CSplashWnd() = default;

bool CSplashWnd::Create()
{
    m_picture = LoadProgramBitmap(m_bitmapId);
    if (m_picture.isNull())
        return false;
    setFixedSize(m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window is centred on the whole primary screen, not only on its available area.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    // repaint paints now, rather than at the next pass of the event loop.
    repaint();
    m_timer.start(m_durationMs);
    return true;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), m_picture);
}

void CSplashWnd::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton b = event->button();
    if (b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton) {
        event->accept();
        Dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CSplashWnd::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    Dismiss();
}

void CSplashWnd::Dismiss()
{
    // The timer and a click can both arrive; this flag makes the second one do nothing.
    if (m_closing)
        return;
    m_closing = true;
    m_timer.stop();
    close(); // WA_DeleteOnClose: the object goes with the window
}
