#pragma once
// CFaderCtrl: a vertical fader drawn from images, a channel (track) and a
// thumb with a second thumb image shown while the control has the keyboard
// focus. The position grows downwards: rangeMin sits at the top of the travel.
//
// Input: Page Up/Down step by the page size, Home and End jump to the default
// position, the arrows step by one, the wheel steps one per notch (also while
// disabled), a click beside the thumb of a focused fader steps 10 (1 with the
// right button), the thumb can be dragged. Enable(false) hides the thumb and
// ignores buttons and keys and takes no focus. The fader keeps every key but
// Tab, so Enter and Escape on it neither close nor accept its dialog.
#include "controls/colour_helpers.h"

#include <QImage>
#include <QWidget>

class CFaderCtrl : public QWidget {
    Q_OBJECT
public:
    // "Take the transparent colour from the image pixel at (sampleX, sampleY)".
    static constexpr ColorRef kSampleColour = 0xFF000000u;

    explicit CFaderCtrl(QWidget* parent = nullptr, int id = 0);

    // The identifier sent with both signals, so one handler can serve several faders.
    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }

    // A null image removes the channel and returns true. Otherwise the control
    // takes the image's size (without moving) and the travel is recomputed.
    bool SetChannelBitmap(const QImage& channel, bool transparent = false, ColorRef transparentColour = kSampleColour,
                          int sampleX = 0, int sampleY = 0);
    // A null thumb removes the thumb. activeThumb may be null (no focus image).
    bool SetThumbBitmap(const QImage& thumb, const QImage& activeThumb, bool transparent = false,
                        ColorRef transparentColour = kSampleColour, int sampleX = 0, int sampleY = 0);

    void SetRange(int min, int max, bool redraw = true);
    void SetRangeMin(int min, bool redraw = false);
    void SetRangeMax(int max, bool redraw = false);
    int GetRangeMin() const { return m_rangeMin; }
    int GetRangeMax() const { return m_rangeMax; }
    // Clamps to the range and repaints; sends no notification.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    void SetPageSize(int pageSize) { m_pageSize = pageSize; }
    int GetPageSize() const { return m_pageSize; }
    void SetMargin(int left, int top, int right, int bottom);
    // Returns the previous default position.
    int SetDefaultPos(int pos);
    int GetDefaultPos() const { return m_defaultPos; }
    // The fader's own enable state: the widget stays enabled so the wheel still works.
    void Enable(bool enable);
    bool IsFaderEnabled() const { return m_enabled; }

    // y of the thumb centre for a position, and back (client pixels).
    int PosToPixel(int pos) const;
    int PixelToPos(int y) const;

    QSize sizeHint() const override;

signals:
    // Every position change while the thumb is dragged or stepped by a held
    // button: the value follows the thumb as it moves.
    void faderMoving(int id, int pos);
    // A completed move: a button released, a key that moves the thumb, a wheel step.
    void faderMoved(int id, int pos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static bool WantsKey(const QKeyEvent* event);
    void RecalcScale();
    void HandleMove(int y, Qt::MouseButtons buttons);

    int m_id = 0;
    int m_rangeMax = 100;
    int m_rangeMin = 0;
    int m_pos = 0;
    int m_pageSize = 10;
    int m_defaultPos = 50;
    int m_channelWidth = 100;
    int m_channelHeight = 100;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_halfThumbWidth = 0;
    int m_halfThumbHeight = 0;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;
    double m_unitsPerPixel = 0.0;
    double m_pixelsPerUnit = 0.0;
    bool m_hasChannel = false;
    bool m_hasThumb = false;
    bool m_hasActiveThumb = false;
    bool m_channelTransparent = false;
    bool m_thumbTransparent = false;
    bool m_focused = false;
    bool m_enabled = true;
    bool m_tracking = false;
    int m_mouseOffset = 0;
    // Transparency is carried in the images' alpha channel (the mask).
    QImage m_channel;
    QImage m_thumb;
    QImage m_activeThumb;
};
