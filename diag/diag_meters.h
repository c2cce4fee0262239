#pragma once
// The four bar meters of the service window: a background picture per meter
// kind (black frame, base colour, warning bands, dark-grey grid), built once
// from the control's size, and the value shown by covering part of a copy of
// it with translucent black. Pictures are 32-bit ARGB.
#include <QFrame>
#include <QImage>

enum class MeterKind { Level, Modulation, Temperature };

// Inner rectangle of a meter picture of size w x h: at (2, 3), w - 4 by h - 6.
QRect MeterInnerRect(QSize size);

QImage BuildMeterBackground(MeterKind kind, QSize size);

// The rows of a level meter's scale, scaleHeight pixels tall, covered from
// its top for levelMeter (dB below the top of a scale 48 dB tall); blanked
// covers it all.
int LevelCoverRows(int scaleHeight, float levelMeter, bool blanked);
// levelMeter: dB below the top of the scale (48 dB tall); blanked covers it all.
QImage DrawLevelMeterImage(const QImage& background, float levelMeter, bool blanked);
// modulation: percent, shown from the bottom; blanked covers it all.
QImage DrawModulationMeterImage(const QImage& background, float modulation, bool blanked);
// temperature: degrees C on a 0..100 scale, left visible as a wedge pointing at it.
QImage DrawTemperatureMeterImage(const QImage& background, float temperature);
// Any meter with nothing to show: the whole scale covered.
QImage DrawBlankMeterImage(const QImage& background);

// Called before the application object is made. On X11 the window's
// pictures then go to the server over its socket rather than through shared
// memory. With shared memory, Qt may not paint into an area the server may
// still be reading: every redraw of the same rows of a level meter (many
// a second) first waits for a round trip to the server and wakes Qt's X
// event thread, which costs far more than sending the few thousand pixels
// that changed. Elsewhere (Wayland, another platform) it changes nothing.
void SendWindowPicturesOverTheSocket();

// The sunken static a meter is drawn into. It keeps the last picture and
// shows it again when the window is uncovered.
class CMeterCtrl : public QFrame {
    Q_OBJECT
public:
    CMeterCtrl(int id, QWidget* parent);
    int Id() const { return m_id; }
    // Size of the picture: the client area inside the sunken edge.
    QSize ClientSize() const { return contentsRect().size(); }
    void SetImage(const QImage& image);
    // The picture a copy of background with rows of its scale covered from
    // the top (what DrawLevelMeterImage draws). After the first, a reading
    // changes and repaints only the rows between the old cover's edge and
    // the new one, and one that covers as many rows changes nothing: the
    // level meters take a reading up to 66 times a second.
    void SetCover(const QImage& background, int rows);
    const QImage& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_id;
    QImage m_image;
    // Rows covered in m_image over the background m_coverBackground (its
    // cacheKey); -1: the picture came from SetImage.
    int m_coverRows = -1;
    qint64 m_coverBackground = 0;
};
