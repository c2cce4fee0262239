/*
 * Shows a Qt Charts line plot of two temperatures and the modulation. The data come either from
 * the window's own TrendHistory or from one unit's day logs under a log folder. The constructor
 * fills the source list with "This session", whose data is empty, then one entry per subfolder
 * that carries the folder name. Refresh runs at start and on each change of selection, rebuilding
 * all series and axes from the chosen source. The session history is held by reference, so it must
 * outlive this window.
 */
#include "diag/trend_plot_wnd.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <ctime>

#include "diag/core/prom_text.h"

namespace {

// Both the span read from the day logs and the width of their time axis.
constexpr std::int64_t kDaySeconds = 24 * 3600;

QLineSeries* Series(const QString& name, QColor colour)
{
    auto* s = new QLineSeries;
    s->setName(name);
    QPen pen(colour);
    pen.setWidthF(1.5);
    s->setPen(pen);
    return s;
}

} // namespace

CTrendPlotWnd::CTrendPlotWnd(const TrendHistory& session, const QString& logFolder, const QString& unitName,
                             QWidget* parent)
    : QDialog(parent), m_session(session), m_logFolder(logFolder)
{
    setWindowTitle(QStringLiteral("Trend"));
    auto* layout = new QVBoxLayout(this);
    m_source = new QComboBox(this);
    m_source->addItem(QStringLiteral("This session"), QString());
    if (!logFolder.isEmpty()) {
        // The watch names each unit's folder after its name in the rack file.
        const QString wanted = QString::fromStdString(FileSafeNames({unitName.trimmed().toStdString()}).front());
        for (const QString& unit : QDir(logFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            m_source->addItem(QStringLiteral("Last 24 hours: %1").arg(unit), unit);
            if (unit == wanted)
                m_source->setCurrentIndex(m_source->count() - 1);
        }
    }
    layout->addWidget(m_source);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(m_chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(640, 360);
    layout->addWidget(view);
    // Connected only after the list is filled, so the setCurrentIndex above cannot call Refresh
    // while m_chart is still null.
    connect(m_source, &QComboBox::currentIndexChanged, this, &CTrendPlotWnd::Refresh);
    Refresh();
}

void CTrendPlotWnd::Refresh()
{
    const QString unit = m_source->currentData().toString();
    const std::vector<TrendPoint> points =
        unit.isEmpty()
            ? m_session.Points()
            : ReadDayLogTrend(QDir(m_logFolder).filePath(unit).toStdString(), std::time(nullptr), kDaySeconds);
    // Everything is cleared first, or each refresh would stack another set of lines and axes on
    // the chart.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis);

    QLineSeries* t1 = Series(QStringLiteral("Temperature 1 (\u00B0C)"), QColor(220, 40, 40));
    QLineSeries* t2 = Series(QStringLiteral("Temperature 2 (\u00B0C)"), QColor(240, 150, 0));
    QLineSeries* mod = Series(QStringLiteral("Modulation (%)"), QColor(0, 120, 220));
    for (const TrendPoint& p : points) {
        // Seconds since the epoch become milliseconds, the unit QDateTimeAxis places its x values
        // in.
        const qreal ms = static_cast<qreal>(p.time) * 1000.0;
        t1->append(ms, p.temperature1);
        t2->append(ms, p.temperature2);
        mod->append(ms, p.modulation);
    }
    auto* time = new QDateTimeAxis;
    time->setFormat(unit.isEmpty() ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM. HH:mm"));
    time->setTitleText(QStringLiteral("Time"));
    const std::int64_t now = std::time(nullptr);
    // The session range runs from the first point to the last and is at least 60 s wide; for
    // example, one point at 1000 gives 1000 to 1060. With no points it is the last minute, and day
    // logs always show now minus 86400 to now.
    const std::int64_t first = points.empty() ? now - 60 : points.front().time;
    const std::int64_t last = points.empty() ? now : std::max(points.back().time, first + 60);
    time->setRange(QDateTime::fromSecsSinceEpoch(unit.isEmpty() ? first : now - kDaySeconds),
                   QDateTime::fromSecsSinceEpoch(unit.isEmpty() ? last : now));
    auto* degrees = new QValueAxis;
    // Both value axes use a fixed 0 to 100 scale that is not fitted to the readings.
    degrees->setRange(0, 100);
    degrees->setTitleText(QStringLiteral("\u00B0C"));
    auto* percent = new QValueAxis;
    percent->setRange(0, 100);
    percent->setTitleText(QStringLiteral("%"));
    m_chart->addAxis(time, Qt::AlignBottom);
    m_chart->addAxis(degrees, Qt::AlignLeft);
    m_chart->addAxis(percent, Qt::AlignRight);
    for (QLineSeries* s : {t1, t2, mod}) {
        m_chart->addSeries(s);
        s->attachAxis(time);
        // Modulation goes on the right-hand percent axis; both temperatures share the left-hand
        // degrees axis.
        s->attachAxis(s == mod ? percent : degrees);
    }
    m_chart->setTitle(points.empty() ? QStringLiteral("No readings yet") : QString());
}
