#pragma once
// The trend plot: the connected unit's two temperatures and its modulation
// over this session, or over the last 24 hours from a watch's day logs when
// a log folder is set (Options, "Log Folder"). Qt Charts draws it.
#include <QDialog>
#include <QString>

#include "diag/core/trend.h"

class QChart;
class QComboBox;

class CTrendPlotWnd : public QDialog {
    Q_OBJECT
public:
    // session: the window's own points, read again at every Refresh.
    // logFolder: the watch's --log-dir (empty: the session only); unitName:
    // the amplifier's name, which picks the unit's folder when one matches.
    CTrendPlotWnd(const TrendHistory& session, const QString& logFolder, const QString& unitName,
                  QWidget* parent = nullptr);

    // Draws the chosen source again.
    void Refresh();
    QComboBox* SourceList() const { return m_source; }
    QChart* Chart() const { return m_chart; }

private:
    const TrendHistory& m_session;
    QString m_logFolder;
    QComboBox* m_source = nullptr;
    QChart* m_chart = nullptr;
};
