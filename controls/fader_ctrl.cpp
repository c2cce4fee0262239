#include "controls/fader_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace {

// Turns the pixels of the transparent colour into fully transparent ones, so
// the control's background shows through around the channel and the thumb.
QImage MaskedImage(const QImage& source, ColorRef transparentColour, int sampleX, int sampleY)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QRgb key;
    if (transparentColour == CFaderCtrl::kSampleColour) {
        if (!image.rect().contains(sampleX, sampleY))
            return image;
        key = image.pixel(sampleX, sampleY) | 0xFF000000u;
    } else {
        key = qRgb(RedOf(transparentColour), GreenOf(transparentColour), BlueOf(transparentColour));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
        }
    }
    return image;
}

} // namespace

CFaderCtrl::CFaderCtrl(QWidget* parent, int id) : QWidget(parent), m_id(id)
{
    // Not Qt's click focus: that would hand over the focus before the press
    // arrives, and the press must know whether the fader had it already (the
    // first click only focuses). The press takes the focus itself.
    setFocusPolicy(Qt::TabFocus);
    RecalcScale();
}

bool CFaderCtrl::SetChannelBitmap(const QImage& channel, bool transparent, ColorRef transparentColour, int sampleX,
                                  int sampleY)
{
    if (channel.isNull()) {
        m_channel = QImage();
        m_hasChannel = false;
        m_channelTransparent = false;
        RecalcScale();
        update();
        return true;
    }
    m_channel = transparent ? MaskedImage(channel, transparentColour, sampleX, sampleY)
                            : channel.convertToFormat(QImage::Format_ARGB32);
    m_hasChannel = true;
    m_channelWidth = m_channel.width();
    m_channelHeight = m_channel.height();
    resize(m_channelWidth, m_channelHeight);
    m_channelTransparent = transparent;
    RecalcScale();
    update();
    return true;
}

bool CFaderCtrl::SetThumbBitmap(const QImage& thumb, const QImage& activeThumb, bool transparent,
                                ColorRef transparentColour, int sampleX, int sampleY)
{
    m_thumb = QImage();
    m_activeThumb = QImage();
    m_hasThumb = false;
    m_hasActiveThumb = false;
    if (thumb.isNull()) {
        m_thumbWidth = m_thumbHeight = 0;
        RecalcScale();
        update();
        return true;
    }
    m_thumb = transparent ? MaskedImage(thumb, transparentColour, sampleX, sampleY)
                          : thumb.convertToFormat(QImage::Format_ARGB32);
    m_hasThumb = true;
    if (!activeThumb.isNull()) {
        m_activeThumb = transparent ? MaskedImage(activeThumb, transparentColour, sampleX, sampleY)
                                    : activeThumb.convertToFormat(QImage::Format_ARGB32);
        m_hasActiveThumb = true;
    }
    m_thumbWidth = m_thumb.width();
    m_thumbHeight = m_thumb.height();
    if (!m_hasChannel) {
        m_channelWidth = width();
        m_channelHeight = height();
    }
    m_thumbTransparent = transparent;
    RecalcScale();
    update();
    return true;
}

void CFaderCtrl::SetRange(int min, int max, bool redraw)
{
    SetRangeMin(min, false);
    SetRangeMax(max, redraw);
}

void CFaderCtrl::SetRangeMin(int min, bool redraw)
{
    m_rangeMin = min;
    RecalcScale();
    if (redraw)
        update();
}

void CFaderCtrl::SetRangeMax(int max, bool redraw)
{
    m_rangeMax = max;
    RecalcScale();
    if (redraw)
        update();
}

void CFaderCtrl::SetPos(int pos)
{
    // Written as two steps so that an inverted range (min > max) still ends
    // at a defined value instead of tripping std::clamp's precondition.
    m_pos = std::min(std::max(pos, m_rangeMin), m_rangeMax);
    update();
}

void CFaderCtrl::SetMargin(int left, int top, int right, int bottom)
{
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    RecalcScale();
}

int CFaderCtrl::SetDefaultPos(int pos)
{
    const int previous = m_defaultPos;
    m_defaultPos = pos;
    return previous;
}

void CFaderCtrl::Enable(bool enable)
{
    m_enabled = enable;
    // A disabled fader cannot be reached with Tab either.
    setFocusPolicy(enable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void CFaderCtrl::RecalcScale()
{
    const int travel = m_channelHeight - m_marginBottom - m_marginTop - m_thumbHeight;
    const int span = m_rangeMax - m_rangeMin;
    m_halfThumbWidth = m_thumbWidth / 2;
    m_halfThumbHeight = m_thumbHeight / 2;
    // A fader with no travel or an empty range has nowhere to move: keep the
    // scale at zero rather than dividing by zero.
    if (travel <= 0 || span == 0) {
        m_unitsPerPixel = 0.0;
        m_pixelsPerUnit = 0.0;
        return;
    }
    m_unitsPerPixel = static_cast<double>(span) / travel;
    m_pixelsPerUnit = static_cast<double>(travel) / span;
}

int CFaderCtrl::PosToPixel(int pos) const
{
    return m_marginTop + m_halfThumbHeight + static_cast<int>((pos - m_rangeMin) * m_pixelsPerUnit + 0.5);
}

int CFaderCtrl::PixelToPos(int y) const
{
    return static_cast<int>((y - m_marginTop - m_halfThumbHeight) * m_unitsPerPixel + 0.5) + m_rangeMin;
}

QSize CFaderCtrl::sizeHint() const { return QSize(m_channelWidth, m_channelHeight); }

void CFaderCtrl::paintEvent(QPaintEvent*)
{
    // Qt paints into a back buffer already; the whole control is drawn each time.
    QPainter p(this);
    if (!m_channelTransparent)
        p.fillRect(rect(), palette().window());
    if (m_hasChannel)
        p.drawImage(0, 0, m_channel);
    if (m_hasThumb && m_enabled) {
        const QImage& thumb = (m_hasActiveThumb && m_focused) ? m_activeThumb : m_thumb;
        p.drawImage(m_marginLeft, PosToPixel(m_pos) - m_halfThumbHeight, thumb);
    }
}

void CFaderCtrl::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_enabled)
        return;
    const bool hadFocus = hasFocus();
    setFocus(Qt::MouseFocusReason);
    const int y = static_cast<int>(event->position().y());
    const int thumbY = PosToPixel(m_pos);
    m_tracking = std::abs(y - thumbY) <= m_halfThumbHeight;
    m_mouseOffset = y - thumbY;
    // The first click only focuses; on a focused fader it acts at once.
    if (hadFocus)
        HandleMove(y, event->buttons());
    update();
}

void CFaderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    HandleMove(static_cast<int>(event->position().y()), event->buttons());
}

void CFaderCtrl::HandleMove(int y, Qt::MouseButtons buttons)
{
    if (!(buttons & (Qt::LeftButton | Qt::RightButton)) || !m_enabled || !m_focused)
        return;
    // The right button gives fine steps when holding beside the thumb.
    const int step = (buttons & Qt::RightButton) ? 1 : 10;
    const int thumbY = PosToPixel(m_pos);
    if (!m_tracking) {
        if (std::abs(y - thumbY) > m_halfThumbHeight) {
            SetPos(m_mouseOffset >= 0 ? m_pos + step : m_pos - step);
            emit faderMoving(m_id, m_pos);
        } else {
            m_tracking = true;
            m_mouseOffset = y - thumbY;
        }
        return;
    }
    const int low = m_marginTop + m_halfThumbHeight;
    const int high = m_channelHeight - m_marginBottom - m_halfThumbHeight;
    const int target = std::min(std::max(y - m_mouseOffset, low), high);
    if (target == thumbY)
        return;
    SetPos(PixelToPos(target));
    emit faderMoving(m_id, m_pos);
}

void CFaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_enabled)
        return;
    m_tracking = false;
    update();
    emit faderMoved(m_id, m_pos);
}

bool CFaderCtrl::WantsKey(const QKeyEvent* event)
{
    // Every key but Tab: Enter and Escape stay here instead of closing the dialog.
    return event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab;
}

bool CFaderCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && WantsKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CFaderCtrl::keyPressEvent(QKeyEvent* event)
{
    if (!WantsKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_enabled)
        return;
    int pos;
    switch (event->key()) {
    case Qt::Key_PageUp: pos = m_pos - m_pageSize; break;
    case Qt::Key_PageDown: pos = m_pos + m_pageSize; break;
    case Qt::Key_Home:
    case Qt::Key_End: pos = m_defaultPos; break;
    case Qt::Key_Left:
    case Qt::Key_Up: pos = m_pos - 1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: pos = m_pos + 1; break;
    default: return;
    }
    SetPos(pos);
    emit faderMoved(m_id, m_pos);
}

void CFaderCtrl::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // One notch is 120; up (positive) moves towards rangeMin, the top.
    SetPos(m_pos - event->angleDelta().y() / 120);
    emit faderMoved(m_id, m_pos);
}

void CFaderCtrl::focusInEvent(QFocusEvent* event)
{
    m_focused = true;
    update();
    QWidget::focusInEvent(event);
}

void CFaderCtrl::focusOutEvent(QFocusEvent* event)
{
    m_focused = false;
    update();
    QWidget::focusOutEvent(event);
}
