#pragma once
// The service tool's one window: names, status, on-times,
// four bar meters, software texts, the error log, the port list and the
// Connect / Save to File / Quit buttons. It owns the session with the unit
// and its poll timer, and draws whatever the session tells it to.
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <QPointer>

#include <map>

#include "comms/diag_session.h"
#include "controls/dialog_units.h"
#include "diag/core/trend.h"
#include "diag/core/watch_events.h"
#include "diag/diag_meters.h"
#include "diag/trend_plot_wnd.h"

class CMeterCtrl;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// Control ids of the window: Control(id) finds each widget, and its object
// name is the id in decimal.
enum DiagControlId {
    IDC_CONNECT = 1000,
    IDC_MODULATION_METER = 1001,
    IDC_LEVEL_METER_1 = 1002,
    IDC_LEVEL_METER_2 = 1003,
    IDC_TEMPERATURE_METER = 1004,
    IDC_MODULATION_TEXT = 1010,
    IDC_TEMPERATURE_TEXT = 1011,
    IDC_STATUS_LIST = 1013,
    IDC_UNIT_PRESET = 1024,
    IDC_PRESET_FILE = 1034,
    IDC_AMPLIFIER_NAME = 1035,
    IDC_STANDBY = 1036,
    IDC_LEVEL_REF_1 = 1037,
    IDC_LEVEL_REF_2 = 1038,
    IDC_CALIBRATION_1 = 1039,
    IDC_CALIBRATION_2 = 1040,
    IDC_GAIN_TRIM = 1042,
    IDC_SOFTWARE_A = 1043,
    IDC_SOFTWARE_B = 1044,
    IDC_PORT_LIST = 1045,
    IDC_TOTAL_ON_TIME = 1046,
    IDC_CURRENT_ON_TIME = 1047,
    IDC_POWER_CYCLES = 1048,
    IDC_MAX_TEMPERATURE = 1049,
    IDC_ERROR_LIST = 1051,
    IDC_SAVE_TO_FILE = 1063,
    IDC_TREND = 1064,
    IDC_ACKNOWLEDGE = 1065,
    IDC_QUIT = 2,
};

// Backgrounds of the value fields (black text) and of their two alarm
// states (white text).
inline constexpr QRgb kFieldBackground = 0xFFFFFF80;  // light yellow
inline constexpr QRgb kFaultBackground = 0xFFFF4040;  // status list with a fault
inline constexpr QRgb kPresetBackground = 0xFF4040FF; // the unit's current preset

class CKorvelDiagDlg : public QDialog, private IDiagView {
    Q_OBJECT
public:
    // link: the link to the unit, already holding its port.
    explicit CKorvelDiagDlg(SerialLink& link, QWidget* parent = nullptr);
    ~CKorvelDiagDlg() override;

    CDiagSession& Session() { return m_session; }
    QTimer& PollTimer() { return m_timer; }
    QWidget* Control(int id) const;
    CMeterCtrl* Meter(int id) const;

    // "Connect": the unit on the port chosen in the port list.
    void OnConnect();
    // One tick of the poll timer: the session's queries and the redraw.
    void PollTick();
    // "Save to File": asks for a file name, then SaveReportTo.
    void OnSaveToFile();
    // Writes the report; tells the user and returns false when it could not.
    bool SaveReportTo(const QString& path);
    void ShowAboutBox();

    // The watch's log folder, for the trend of the last 24 hours (empty: none).
    void SetLogFolder(const QString& folder) { m_logFolder = folder; }
    // "Trend": the plot of this session's temperatures and modulation.
    void OnTrend();
    CTrendPlotWnd* TrendWindow() const { return m_trendWnd; }
    // "Acknowledge": status flags seen since the last acknowledgement stay in
    // the status list, marked latched, until then.
    void OnAcknowledge();
    std::uint16_t LatchedFlags() const { return m_latches.LatchedFlags(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
#ifdef Q_OS_WIN
    // The About entry of the system menu.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void CreateControls();
    void CreateStatusGroups();
    void CreateMeterGroups();
    void CreateCommandGroup();
    void CreateErrorList();
    QGroupBox* AddGroup(const QString& title, int x, int y, int w, int h);
    void AddMeter(int id, int x, int y);
    QLabel* AddField(int id, int x, int y, int w, int h, Qt::Alignment align);
    QLabel* AddLabel(const QString& text, int x, int y, int w, int h, Qt::Alignment align = Qt::AlignLeft);
    void SetText(int id, const QString& text);
    const QImage& Background(MeterKind kind, CMeterCtrl* meter);

    // IDiagView
    void DrawLevelMeters() override;
    void DrawTemperatureMeter() override;
    void DrawModulationMeter() override;
    void ShowStatusList(const std::vector<std::string>& lines) override;
    void ShowOnTimes() override;
    void FillErrorList() override;
    void ShowUnitTexts() override;
    void ShowSoftwareTexts() override;

    CDiagSession m_session;
    QTimer m_timer;
    DialogBaseUnits m_units;
    std::map<int, QWidget*> m_controls;
    QListWidget* m_statusList = nullptr;
    QTreeWidget* m_errorList = nullptr;
    QComboBox* m_portList = nullptr;
    TrendHistory m_trend;
    UnitWatch m_latches;
    QString m_logFolder;
    QPointer<CTrendPlotWnd> m_trendWnd;
    // Built once, at the first drawing, from the control sizes of that moment.
    std::map<MeterKind, QImage> m_backgrounds;
};
