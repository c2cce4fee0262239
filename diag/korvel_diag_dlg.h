#pragma once
// The service tool's one window: names, status, on-times,
// four bar meters, software texts, the error log, the port list and the
// Connect / Save to File / Quit buttons. It owns the link to the unit
// (CDiagLink), whose poll runs on the link's thread, and draws what each
// step's update tells it to, from the copy of the unit data it carries.
//
// A unit that stops answering is shown as lost ("Connection lost at
// HH:MM:SS", the live values blanked as "---") until the link finds it
// again by itself; a report saved meanwhile says so.
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <QPointer>

#include <array>
#include <ctime>
#include <map>

#include "controls/dialog_units.h"
#include "controls/port_preferences.h"
#include "diag/core/diag_session.h"
#include "diag/core/trend.h"
#include "diag/core/watch_events.h"
#include "diag/diag_link.h"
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

// The status list's line while the unit does not answer; %1 is the time.
inline constexpr const char* kConnectionLostText = "Connection lost at %1";
// What a live value shows while the unit does not answer.
inline constexpr const char* kNoValueText = "---";

class CKorvelDiagDlg : public QDialog {
    Q_OBJECT
public:
    // The program's window: the poll on a link thread, every connect on a
    // port made by makePort from its name.
    CKorvelDiagDlg(SerialLink& link, DiagPortMaker makePort, QWidget* parent = nullptr);
    // The link's own port, every exchange on the window's thread as it is
    // asked for, the poll driven by PollTimer() (tests on a scripted port).
    explicit CKorvelDiagDlg(SerialLink& link, QWidget* parent = nullptr);
    ~CKorvelDiagDlg() override;

    // The timer of the poll without a link thread.
    QTimer& PollTimer() { return m_link.InlineTimer(); }
    QWidget* Control(int id) const;
    CMeterCtrl* Meter(int id) const;
    // The unit data last shown, and how the connection stands.
    const UnitSnapshot& Snapshot() const { return m_snapshot; }
    DiagLinkState LinkState() const { return m_state; }

    // "Connect": the unit on the port chosen in the port list (its last
    // entry, "Network", is the serial server of the port preferences).
    void OnConnect();
    // The port choices the window edits and keeps up to date (the program
    // writes them back at exit); without a call, a set of its own. Selects
    // the port they choose in the list.
    void SetPortPreferences(PortPreferences* preferences);
    // The list's "Network" entry picked: the "Network Port" dialog, preset
    // to the preferences; false when it was cancelled.
    bool AskNetworkPort();
    // "Connect" on a port by name: a device, "COM n", rfc2217://HOST:PORT
    // or socket://HOST:PORT.
    void ConnectTo(const QString& portName);
    // One poll tick now.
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
    void OnPortPicked(int index);
    void ShowNetworkEntry();
    QGroupBox* AddGroup(const QString& title, int x, int y, int w, int h);
    void AddMeter(int id, int x, int y);
    QLabel* AddField(int id, int x, int y, int w, int h, Qt::Alignment align);
    QLabel* AddLabel(const QString& text, int x, int y, int w, int h, Qt::Alignment align = Qt::AlignLeft);
    void SetText(int id, const QString& text);
    const QImage& Background(MeterKind kind, CMeterCtrl* meter);

    // What a step of the link brought.
    void OnUpdate(const DiagUpdatePtr& update);
    void FinishConnect(const DiagUpdate& update);
    void ShowLost();
    // levels: dB below the top of each meter.
    void DrawLevelMeters(const std::array<float, 2>& levels);
    void DrawTemperatureMeter();
    void DrawModulationMeter();
    void ShowStatusList(const std::vector<std::string>& lines);
    void ShowOnTimes();
    void FillErrorList();
    void ShowUnitTexts();
    void ShowSoftwareTexts();

    // The link the window's link thread drives: the reply margin is set on it.
    SerialLink& m_serialLink;
    CDiagLink m_link;
    UnitSnapshot m_snapshot;
    bool m_portOpen = false;
    DiagLinkState m_state = DiagLinkState::NotConnected;
    std::time_t m_valuesAt = 0;
    std::time_t m_lostAt = 0;
    DialogBaseUnits m_units;
    std::map<int, QWidget*> m_controls;
    QListWidget* m_statusList = nullptr;
    QTreeWidget* m_errorList = nullptr;
    QComboBox* m_portList = nullptr;
    PortPreferences m_ownPreferences;
    PortPreferences* m_preferences = &m_ownPreferences;
    int m_shownPort = 0; // the list position before the "Network" entry was picked
    TrendHistory m_trend;
    UnitWatch m_latches;
    QString m_logFolder;
    QPointer<CTrendPlotWnd> m_trendWnd;
    // Built once, at the first drawing, from the control sizes of that moment.
    std::map<MeterKind, QImage> m_backgrounds;
};
