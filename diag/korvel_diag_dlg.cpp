/*
 * The service window: it lays out group boxes, value fields, four bar meters, a port drop-down
 * with command buttons and an error list in dialog units, then redraws them from the updates its
 * CDiagLink posts. Every control is kept in m_controls under its id, so Control, SetText and Meter
 * reach them without separate members. OnUpdate first copies the update's snapshot, port state,
 * link state and times into members, then redraws only the parts the update's redraw flags name. A
 * lost link blanks the meters and status instead of showing stale values. Connect disables its
 * button until an update with connectDone arrives, and meter backgrounds are built on first use
 * and cached per kind.
 */
#include "diag/korvel_diag_dlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStylePainter>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "base/unit_type.h"
#include "comms/port_name.h"
#include "comms/qt/serial_ports.h"
#include "comms/texts/link_texts.h"
#include "controls/dialog_units.h"
#include "diag/core/diag_report.h"
#include "diag/diag_about_dlg.h"
#include "diag/diag_icons.h"
#include "diag/network_port_dlg.h"
#include "diag/trend_plot_wnd.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
#ifdef Q_OS_WIN
// System-menu command of the About entry (below 0xF000, low 4 bits clear).
constexpr unsigned kAboutCommand = 0x0010;
#endif
// COM ports asked of ListSerialPorts; the list's shown index is clamped to 0..kPortCount - 1
// elsewhere, and index n stands for "COM n+1".
constexpr int kPortCount = 16;
constexpr int kNetworkPosition = kPortCount; // the list's "Network" entry
// Used as the window title and as the title of every warning box, so all of them read alike.
constexpr const char* kCaption = "Korvel Diagnostics V1.016";
const QChar kDegree(0x00B0);

// The unit's bytes taken one to one as Latin-1 characters; passing the size converts the whole
// string, including any zero bytes inside it.
QString FromUnit(const std::string& unitText)
{
    return QString::fromLatin1(unitText.data(), static_cast<qsizetype>(unitText.size()));
}
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Seconds through FormatHms with a pattern of three integer fields, the last two zero-padded to
// two digits.
QString HmsText(std::int32_t seconds) { return FromUtf8(FormatHms(" %i : %02i : %02i", seconds)); }

// Sign always shown, one decimal: -6.0 gives "-6.0dB" and 0 gives "+0.0dB".
QString DbText(float db) { return FromUtf8(FormatText("%+.1fdB", static_cast<double>(db))); }

// Both the window and base roles are set so labels (window roles) and list widgets (base roles)
// take the same colours; autoFillBackground is needed for a QLabel to paint its window colour at
// all.
void Colour(QWidget* w, QRgb background, QRgb text)
{
    QPalette pal = w->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        pal.setColor(role, QColor::fromRgba(background));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        pal.setColor(role, QColor::fromRgba(text));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The closed box keeps the size the dialog was laid out for and shows the
// port's name ("COM 1"); the open list, as wide as its longest entry, names
// the device behind each port, and so does the box's tool tip.
constexpr int kPortNameRole = Qt::UserRole + 1;

// The box's face is drawn with the entry's kPortNameRole text instead of its label, while the open
// list still shows the labels; an entry without that data would show an empty face.
class CPortList final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Same two steps a QComboBox paints itself with, only with currentText replaced.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = currentData(kPortNameRole).toString();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

struct Column {
    const char* title;
    Qt::Alignment align;
};
// One entry per column of the error list, used both for the header and for every row's alignment,
// so the two cannot drift apart.
constexpr Column kErrorColumns[] = {
    {"Error", Qt::AlignLeft},     {"Occurance", Qt::AlignHCenter},  {"SysTime", Qt::AlignRight},
    {"ErrTime", Qt::AlignRight},  {"PowCycle", Qt::AlignHCenter},   {"Temp.1", Qt::AlignHCenter},
    {"Temp.2", Qt::AlignHCenter}, {"Modulation", Qt::AlignHCenter}, {"UserLevel", Qt::AlignHCenter},
    {"Preset", Qt::AlignHCenter},
};
// Ten columns; CreateErrorList splits the width by this count.
constexpr int kErrorColumnCount = static_cast<int>(std::size(kErrorColumns));

// Scale labels beside a meter 160 dialog units tall at y 25: label k sits on
// the scale at fraction k / count from the top.
void PlaceScaleLabels(CKorvelDiagDlg* dlg, CDialogLayout& layout, const QStringList& texts, int x, int w,
                      double stepFraction, Qt::Alignment align)
{
    // Example for the level scale (step 6/48): label 1 lands at 25 + 160*6/48 - 4 = 41, its 8-unit
    // height centred on the scale point; label 0 ("Limit") sits at 21, centred on the top edge.
    for (int k = 0; k < texts.size(); ++k) {
        auto* label = new QLabel(texts[k], dlg);
        label->setAlignment(align | Qt::AlignVCenter);
        const int y = 25 + static_cast<int>(160.0 * k * stepFraction) - 4;
        layout.Place(label, x, y, w, 8);
    }
}
} // namespace

// Delegates with a default-made DiagPortMaker.
CKorvelDiagDlg::CKorvelDiagDlg(SerialLink& link, QWidget* parent) : CKorvelDiagDlg(link, DiagPortMaker(), parent) {}

// m_link wraps the same SerialLink the app owns, so the port index and reply margin set through
// m_serialLink are the ones the link uses.
CKorvelDiagDlg::CKorvelDiagDlg(SerialLink& link, DiagPortMaker makePort, QWidget* parent)
    : QDialog(parent), m_serialLink(link), m_link(link, std::move(makePort))
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(MakeDiagIcon());
    // Controls must exist before the Updated connection and before polling starts: OnUpdate
    // reaches meters and fields through Control and Meter, which return null for anything not yet
    // made.
    CreateControls();
    connect(&m_link, &CDiagLink::Updated, this, &CKorvelDiagDlg::OnUpdate);

#ifdef Q_OS_WIN
    // Adds the About entry to the window's system menu; its command is handled in nativeEvent.
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand, L"&About Korvel Diagnostic...");
    }
#endif

    // Polling starts last, once the window can take every update.
    m_link.StartPolling();
}

// Updates still on their way find no window to draw into.
CKorvelDiagDlg::~CKorvelDiagDlg() { disconnect(&m_link, nullptr, this, nullptr); }

// Each Add helper makes its own CDialogLayout from m_units, so all controls share the units
// measured once in CreateControls.
QLabel* CKorvelDiagDlg::AddField(int id, int x, int y, int w, int h, Qt::Alignment align)
{
    CDialogLayout layout(this, m_units);
    auto* field = layout.Place(new QLabel(this), x, y, w, h);
    field->setObjectName(QString::number(id));
    field->setAlignment(align | Qt::AlignVCenter);
    // Fields are black on kFieldBackground until a redraw recolours them (unit preset, status
    // list).
    Colour(field, kFieldBackground, 0xFF000000);
    m_controls[id] = field;
    return field;
}

QLabel* CKorvelDiagDlg::AddLabel(const QString& text, int x, int y, int w, int h, Qt::Alignment align)
{
    CDialogLayout layout(this, m_units);
    auto* label = layout.Place(new QLabel(text, this), x, y, w, h);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// The box is only a frame; it is not put in m_controls.
QGroupBox* CKorvelDiagDlg::AddGroup(const QString& title, int x, int y, int w, int h)
{
    CDialogLayout layout(this, m_units);
    auto* box = layout.Place(new QGroupBox(title, this), x, y, w, h);
    // Behind the fields it frames, so it never takes their clicks.
    box->lower();
    return box;
}

void CKorvelDiagDlg::AddMeter(int id, int x, int y)
{
    CDialogLayout layout(this, m_units);
    // 16 by 160 dialog units; the scale labels assume this 160-unit height starting at y 25.
    auto* m = layout.Place(new CMeterCtrl(id, this), x, y, 16, 160);
    m->setObjectName(QString::number(id));
    m_controls[id] = m;
}

void CKorvelDiagDlg::CreateControls()
{
    // The units are read from the first layout and kept in m_units before any helper runs, since
    // every helper needs them.
    CDialogLayout layout(this);
    m_units = layout.Units();
    layout.SetClientSize(550, 363);
    CreateStatusGroups();
    CreateMeterGroups();
    CreateCommandGroup();
    CreateErrorList();
}

void CKorvelDiagDlg::CreateStatusGroups()
{
    CDialogLayout layout(this, m_units);
    AddGroup(QStringLiteral("Amplifier Name"), 14, 10, 164, 58);
    AddField(IDC_AMPLIFIER_NAME, 20, 26, 150, 12, Qt::AlignLeft);
    AddLabel(QStringLiteral("Operating Mode:"), 20, 49, 88, 8);
    AddField(IDC_STANDBY, 112, 47, 58, 12, Qt::AlignLeft);

    AddGroup(QStringLiteral("Amplifier Status"), 14, 70, 164, 136);
    // The status list is only a display: no selection and no focus.
    m_statusList = layout.Place(new QListWidget(this), 28, 81, 135, 58);
    m_statusList->setObjectName(QString::number(IDC_STATUS_LIST));
    m_statusList->setSelectionMode(QAbstractItemView::NoSelection);
    m_statusList->setFocusPolicy(Qt::NoFocus);
    Colour(m_statusList, kFieldBackground, 0xFF000000);
    m_controls[IDC_STATUS_LIST] = m_statusList;
    AddLabel(QStringLiteral("Total On Time:"), 20, 144, 82, 8);
    AddField(IDC_TOTAL_ON_TIME, 104, 142, 50, 12, Qt::AlignRight);
    AddLabel(QStringLiteral("Current On Time:"), 20, 160, 82, 8);
    AddField(IDC_CURRENT_ON_TIME, 104, 158, 50, 12, Qt::AlignRight);
    AddLabel(QStringLiteral("Power Cycles:"), 20, 176, 82, 8);
    AddField(IDC_POWER_CYCLES, 104, 174, 42, 12, Qt::AlignHCenter);
    AddLabel(QStringLiteral("Max. Temperature:"), 20, 190, 82, 8);
    AddField(IDC_MAX_TEMPERATURE, 104, 188, 25, 12, Qt::AlignHCenter);

    AddGroup(QStringLiteral("Presets"), 14, 207, 164, 52);
    AddField(IDC_PRESET_FILE, 20, 219, 150, 12, Qt::AlignLeft);
    AddLabel(QStringLiteral("Unit Preset:"), 20, 239, 40, 8);
    AddField(IDC_UNIT_PRESET, 62, 237, 108, 12, Qt::AlignLeft);

    AddGroup(QStringLiteral("Amplifier Software Info"), 182, 207, 175, 52);
    AddField(IDC_SOFTWARE_A, 194, 219, 150, 12, Qt::AlignLeft);
    AddField(IDC_SOFTWARE_B, 194, 237, 150, 12, Qt::AlignLeft);
}

void CKorvelDiagDlg::CreateMeterGroups()
{
    CDialogLayout layout(this, m_units);
    // "&&" is a literal ampersand in a group title (a single "&" marks a shortcut).
    AddGroup(QStringLiteral("Audio Levels && Calibration"), 182, 10, 175, 196);
    AddMeter(IDC_LEVEL_METER_1, 217, 25);
    AddMeter(IDC_LEVEL_METER_2, 287, 25);
    AddField(IDC_LEVEL_REF_1, 233, 30, 30, 12, Qt::AlignHCenter);
    AddField(IDC_LEVEL_REF_2, 305, 30, 30, 12, Qt::AlignHCenter);
    AddField(IDC_CALIBRATION_1, 211, 188, 30, 12, Qt::AlignHCenter);
    AddField(IDC_CALIBRATION_2, 281, 188, 30, 12, Qt::AlignHCenter);
    AddLabel(QStringLiteral("Attenuation"), 309, 139, 42, 8, Qt::AlignHCenter);
    AddField(IDC_GAIN_TRIM, 317, 149, 25, 12, Qt::AlignHCenter);
    const QStringList levelLabels{QStringLiteral("Limit"), QStringLiteral("-6dB"),  QStringLiteral("-12dB"),
                                  QStringLiteral("-18dB"), QStringLiteral("-24dB"), QStringLiteral("-30dB"),
                                  QStringLiteral("-36dB"), QStringLiteral("-42dB")};
    // Eight labels, each 6 dB further down a 48 dB scale, to the left of each level meter (193 +
    // 22 = 215, just before the meter at 217).
    PlaceScaleLabels(this, layout, levelLabels, 193, 22, 6.0 / 48.0, Qt::AlignRight);
    PlaceScaleLabels(this, layout, levelLabels, 263, 22, 6.0 / 48.0, Qt::AlignRight);

    AddGroup(QStringLiteral("Modulation"), 361, 10, 85, 196);
    AddMeter(IDC_MODULATION_METER, 394, 25);
    QStringList percent;
    // Ten labels from 100% at the top to 10%, one tenth of the scale apart.
    for (int p = 100; p >= 10; p -= 10)
        percent << QStringLiteral("%1%").arg(p);
    PlaceScaleLabels(this, layout, percent, 412, 24, 0.1, Qt::AlignLeft);
    AddField(IDC_MODULATION_TEXT, 388, 188, 29, 12, Qt::AlignHCenter);

    AddGroup(QStringLiteral("Temperature"), 451, 10, 85, 196);
    AddMeter(IDC_TEMPERATURE_METER, 484, 25);
    QStringList degrees;
    for (int t = 90; t >= 10; t -= 10)
        degrees << QStringLiteral("%1C").arg(t);
    // The scale runs 0..100 C, so 90C is a tenth down from the top.
    for (int k = 0; k < degrees.size(); ++k) {
        auto* label = new QLabel(degrees[k], this);
        // 90C is k = 0: y = 25 + 16 - 4 = 37.
        layout.Place(label, 502, 25 + static_cast<int>(160.0 * (k + 1) * 0.1) - 4, 24, 8);
    }
    AddField(IDC_TEMPERATURE_TEXT, 480, 188, 25, 12, Qt::AlignHCenter);
}

void CKorvelDiagDlg::CreateCommandGroup()
{
    CDialogLayout layout(this, m_units);
    // Untitled frame around the command buttons.
    AddGroup(QString(), 361, 207, 175, 52);
    auto* quit = layout.Place(new QPushButton(QStringLiteral("Quit"), this), 367, 217, 50, 16);
    quit->setObjectName(QString::number(IDC_QUIT));
    // No button becomes default, so Enter in the dialog does not press Quit or Connect.
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    m_controls[IDC_QUIT] = quit;
    auto* connectButton = layout.Place(new QPushButton(QStringLiteral("Connect"), this), 426, 217, 50, 16);
    connectButton->setObjectName(QString::number(IDC_CONNECT));
    connectButton->setAutoDefault(false);
    connect(connectButton, &QPushButton::clicked, this, &CKorvelDiagDlg::OnConnect);
    m_controls[IDC_CONNECT] = connectButton;

    // The closed drop-down list is one line tall (14 dialog units); its open
    // list takes the height it needs.
    m_portList = layout.Place(new CPortList(this), 482, 218, 48, 14);
    m_portList->setObjectName(QString::number(IDC_PORT_LIST));
    // Each port entry carries three things: the label shown in the open list, the device as user
    // data (the tool tip) and "COM n" in kPortNameRole (the closed face).
    for (const SerialPortEntry& e : ListSerialPorts(kPortCount)) {
        m_portList->addItem(QString::fromStdString(e.label), QString::fromStdString(e.device));
        m_portList->setItemData(m_portList->count() - 1, QStringLiteral("COM %1").arg(e.index + 1), kPortNameRole);
    }
    // After the COM ports, a unit behind a network serial server.
    m_portList->addItem(QStringLiteral("Network"));
    // Its user data and label are set later by ShowNetworkEntry from the preferences.
    m_portList->setItemData(kNetworkPosition, QStringLiteral("Network"), kPortNameRole);
    // The open list grows to its longest entry (the box itself stays put).
    m_portList->view()->setMinimumWidth(m_portList->view()->sizeHintForColumn(0) +
                                        m_portList->view()->verticalScrollBar()->sizeHint().width());
    // Entries without a device (such as a Network entry with no server) clear the tool tip.
    const auto showDevice = [this] {
        const QString device = m_portList->currentData().toString();
        m_portList->setToolTip(device.isEmpty() ? QString() : device);
    };
    // currentIndexChanged fires on any change, including setCurrentIndex in code, so the tool tip
    // always follows.
    connect(m_portList, &QComboBox::currentIndexChanged, this, showDevice);
    // activated fires only for a user's pick, so the setCurrentIndex calls in SetPortPreferences
    // and OnPortPicked do not run OnPortPicked again.
    connect(m_portList, &QComboBox::activated, this, &CKorvelDiagDlg::OnPortPicked);
    // The stored index is clamped into the COM entries: 20 shows entry 15 ("COM 16"), -1 shows
    // entry 0.
    m_shownPort = std::clamp(m_serialLink.PortIndex(), 0, kPortCount - 1);
    m_portList->setCurrentIndex(m_shownPort);
    // Called directly because adding the first item already made entry 0 current, so selecting 0
    // again emits no change.
    showDevice();
    m_controls[IDC_PORT_LIST] = m_portList;

    auto* save = layout.Place(new QPushButton(QStringLiteral("Save to File"), this), 390, 239, 62, 14);
    save->setObjectName(QString::number(IDC_SAVE_TO_FILE));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &CKorvelDiagDlg::OnSaveToFile);
    m_controls[IDC_SAVE_TO_FILE] = save;

    auto* trend = layout.Place(new QPushButton(QStringLiteral("Trend"), this), 456, 239, 28, 14);
    trend->setObjectName(QString::number(IDC_TREND));
    trend->setAutoDefault(false);
    connect(trend, &QPushButton::clicked, this, &CKorvelDiagDlg::OnTrend);
    m_controls[IDC_TREND] = trend;
    auto* acknowledge = layout.Place(new QPushButton(QStringLiteral("Acknowledge"), this), 486, 239, 46, 14);
    acknowledge->setObjectName(QString::number(IDC_ACKNOWLEDGE));
    acknowledge->setAutoDefault(false);
    connect(acknowledge, &QPushButton::clicked, this, &CKorvelDiagDlg::OnAcknowledge);
    m_controls[IDC_ACKNOWLEDGE] = acknowledge;
}

void CKorvelDiagDlg::OnTrend()
{
    // Made on first use with the amplifier name of that moment; later clicks show and raise the
    // same window.
    if (!m_trendWnd) {
        m_trendWnd = new CTrendPlotWnd(m_trend, m_logFolder, FromUtf8(UnitTextToUtf8(m_snapshot.amplifierName)), this);
        m_trendWnd->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_trendWnd->show();
    m_trendWnd->raise();
}

void CKorvelDiagDlg::OnAcknowledge()
{
    // After the latches are acknowledged the status list is redrawn at once instead of on the next
    // update; while the link is lost the lost text stays.
    m_latches.Acknowledge();
    if (m_state == DiagLinkState::Lost)
        ShowLost();
    else
        ShowStatusList(StatusLines(m_snapshot.statusFlags, m_portOpen));
}

void CKorvelDiagDlg::CreateErrorList()
{
    CDialogLayout layout(this, m_units);
    // Placed below the four group rows, across the window's width.
    m_errorList = layout.Place(new QTreeWidget(this), 15, 263, 519, 85);
    m_errorList->setObjectName(QString::number(IDC_ERROR_LIST));
    m_errorList->setRootIsDecorated(false);
    m_errorList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_errorList->setIconSize(QSize(20, 13));
    m_errorList->setColumnCount(kErrorColumnCount);
    QStringList titles;
    for (const Column& c : kErrorColumns)
        titles << QString::fromLatin1(c.title);
    m_errorList->setHeaderLabels(titles);
    // Ten equal columns, each a tenth of the list's width less its 5-pixel
    // frame, so every value sits under its heading; the last one does not
    // swallow the spare width.
    m_errorList->header()->setStretchLastSection(false);
    // Example: a list 1045 pixels wide gives u = 52 and columns 104 pixels each, 1040 in all.
    const int u = (m_errorList->width() - 5) / 20;
    for (int i = 0; i < kErrorColumnCount; ++i) {
        m_errorList->setColumnWidth(i, 2 * u);
        m_errorList->headerItem()->setTextAlignment(i, kErrorColumns[i].align | Qt::AlignVCenter);
    }
    m_controls[IDC_ERROR_LIST] = m_errorList;
}

QWidget* CKorvelDiagDlg::Control(int id) const
{
    // Unknown ids give null; SetText then does nothing and Meter also gives null for a control
    // that is not a meter.
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CMeterCtrl* CKorvelDiagDlg::Meter(int id) const { return qobject_cast<CMeterCtrl*>(Control(id)); }

void CKorvelDiagDlg::SetText(int id, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(Control(id)))
        label->setText(text);
}

void CKorvelDiagDlg::SetPortPreferences(PortPreferences* preferences)
{
    // A null pointer falls back to the dialog's own preferences, so m_preferences is never null
    // after this call.
    m_preferences = preferences ? preferences : &m_ownPreferences;
    // The stored choice decides the shown entry, replacing the index CreateCommandGroup showed.
    m_shownPort =
        m_preferences->useNetworkPort ? kNetworkPosition : std::clamp(m_serialLink.PortIndex(), 0, kPortCount - 1);
    m_portList->setCurrentIndex(m_shownPort);
    ShowNetworkEntry();
}

// The open list names the server behind "Network", as it names the device
// behind each COM port.
void CKorvelDiagDlg::ShowNetworkEntry()
{
    const QString server = QString::fromStdString(m_preferences->networkPort);
    m_portList->setItemText(kNetworkPosition,
                            server.isEmpty() ? QStringLiteral("Network") : QStringLiteral("Network  ") + server);
    m_portList->setItemData(kNetworkPosition, server);
    if (m_portList->currentIndex() == kNetworkPosition)
        m_portList->setToolTip(server);
}

// Cancelling the network dialog puts back the entry shown before; any other pick is kept. A COM
// pick only clears useNetworkPort: the link's port index changes only on Connect.
void CKorvelDiagDlg::OnPortPicked(int index)
{
    if (index == kNetworkPosition && !AskNetworkPort()) {
        m_portList->setCurrentIndex(m_shownPort);
        return;
    }
    m_preferences->useNetworkPort = index == kNetworkPosition;
    m_shownPort = index;
    ShowNetworkEntry();
}

// The dialog starts from the stored server and the link's current margin; on OK both are stored in
// the preferences and the margin is applied to the link at once, before any connect.
bool CKorvelDiagDlg::AskNetworkPort()
{
    CNetworkPortDlg dialog(this);
    dialog.m_networkPort = m_preferences->networkPort;
    dialog.m_replyMarginMs = m_serialLink.ReplyMarginMs();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_preferences->networkPort = dialog.m_networkPort;
    m_preferences->replyMarginMs = dialog.m_replyMarginMs;
    m_serialLink.SetReplyMarginMs(dialog.m_replyMarginMs);
    return true;
}

void CKorvelDiagDlg::OnConnect()
{
    // The "Network" entry: the serial server of the port preferences.
    if (m_portList->currentIndex() == kNetworkPosition) {
        ConnectTo(QString::fromStdString(m_preferences->networkPort));
        return;
    }
    // A listed port by its name ("COM n"); anything else as written.
    QString name = m_portList->currentData(kPortNameRole).toString();
    if (name.isEmpty())
        name = m_portList->currentText();
    ConnectTo(name);
}

void CKorvelDiagDlg::ConnectTo(const QString& portName)
{
    // A name that does not parse is shown with the reason, and nothing else changes: the button
    // stays enabled and the stored index is kept.
    const PortName name = ParsePortName(portName.toStdString());
    if (!name.Ok()) {
        QMessageBox::warning(
            this, QString::fromLatin1(kCaption),
            QStringLiteral("%1\n%2").arg(portName, QString::fromLatin1(PortNameErrorText(name.error))));
        return;
    }
    // The settings keep the index of a COM port; other names leave it be.
    int index = m_serialLink.PortIndex();
    // Example: "COM 3" stores index 2 in the link, which ExitInstance writes to the settings; a
    // network name passes the link's current index on unchanged.
    if (name.kind == PortKind::ComNumber) {
        index = name.comNumber - 1;
        m_serialLink.SetPortIndex(index);
    }
    // One connect at a time; the result brings the button back.
    Control(IDC_CONNECT)->setEnabled(false);
    m_link.Connect(name, index);
}

void CKorvelDiagDlg::FinishConnect(const DiagUpdate& update)
{
    // Every finished connect enables the button; only a port that failed to open gets a box, other
    // results show through the normal redraws.
    Control(IDC_CONNECT)->setEnabled(true);
    if (update.connectResult != IdentifyResult::PortFailure)
        return;
    // "Unit Not Found" alone would hide a port that never opened.
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kCaption), QString::fromLatin1(kCannotOpenPortText),
                    QMessageBox::Ok, this);
    // The port's own error as the detail under the fixed heading.
    box.setInformativeText(QString::fromStdString(PortErrorText(update.openError)));
    box.exec();
}

void CKorvelDiagDlg::PollTick() { m_link.PollNow(); }

// The snapshot and state are copied before drawing because every Show and Draw helper reads the
// members, not the update.
void CKorvelDiagDlg::OnUpdate(const DiagUpdatePtr& update)
{
    const DiagUpdate& u = *update;
    m_snapshot = u.snapshot;
    m_portOpen = u.portOpen;
    m_state = u.state;
    m_valuesAt = u.valuesAt;
    m_lostAt = u.lostAt;
    const DiagRedraw& r = u.redraw;
    // What the unit said of itself stays in view; its live values do not.
    if (r.softwareTexts)
        ShowSoftwareTexts();
    if (r.unitTexts)
        ShowUnitTexts();
    if (r.errorList)
        FillErrorList();
    if (r.onTimes)
        ShowOnTimes();
    // While lost, ShowLost runs only on the update that changed the state, so the blanked meters
    // and lost text are not redrawn each tick, and live values are not drawn over them.
    if (m_state == DiagLinkState::Lost) {
        if (u.stateChanged)
            ShowLost();
    } else {
        if (r.temperature)
            DrawTemperatureMeter();
        if (r.modulation)
            DrawModulationMeter();
        if (r.statusList)
            ShowStatusList(u.statusLines);
        if (r.levels)
            DrawLevelMeters(u.meterLevels);
    }
    // The tick that read the status and the modulation (and the
    // temperatures with them, on the first one): the moment for the trend
    // and the latches.
    if (u.statusRead) {
        // Latches see each status reading, so a flag that clears between ticks is still caught
        // when it was read as set.
        m_latches.OnReading(ReadingFromSnapshot(m_snapshot));
        // The plot is built afresh only for a point the history kept (one
        // in five seconds), not for each of the three readings a second.
        const bool kept = m_trend.Add({QDateTime::currentSecsSinceEpoch(), m_snapshot.temperatures[0],
                                       m_snapshot.temperatures[1], m_snapshot.modulation});
        if (kept && m_trendWnd && m_trendWnd->isVisible() && m_trendWnd->SourceList()->currentIndex() == 0)
            m_trendWnd->Refresh();
    }
    // Last, so the window already shows the new readings when the modal box of FinishConnect
    // opens.
    if (u.connectDone)
        FinishConnect(u);
}

void CKorvelDiagDlg::ShowLost()
{
    // The time of loss as local HH:mm:ss, filled into the lost text.
    const QString at = QDateTime::fromSecsSinceEpoch(m_lostAt).toString(QStringLiteral("HH:mm:ss"));
    m_statusList->clear();
    m_statusList->addItem(QString::fromLatin1(kConnectionLostText).arg(at));
    Colour(m_statusList, kFaultBackground, 0xFFFFFFFF);
    // Readings of a unit that does not answer would pass for live ones.
    const QImage& level = Background(MeterKind::Level, Meter(IDC_LEVEL_METER_1));
    Meter(IDC_LEVEL_METER_1)->SetImage(DrawBlankMeterImage(level));
    Meter(IDC_LEVEL_METER_2)->SetImage(DrawBlankMeterImage(level));
    for (const auto& [id, kind] : {std::pair{IDC_MODULATION_METER, MeterKind::Modulation},
                                   std::pair{IDC_TEMPERATURE_METER, MeterKind::Temperature}})
        Meter(id)->SetImage(DrawBlankMeterImage(Background(kind, Meter(id))));
    const QString none = QString::fromLatin1(kNoValueText);
    // Temperature, modulation and operating mode show kNoValueText rather than their last values.
    for (int id : {IDC_TEMPERATURE_TEXT, IDC_MODULATION_TEXT, IDC_STANDBY})
        SetText(id, none);
}

// Built once per kind from the size of the meter asked for first and kept; later calls return the
// same picture whatever meter is passed.
const QImage& CKorvelDiagDlg::Background(MeterKind kind, CMeterCtrl* meter)
{
    auto it = m_backgrounds.find(kind);
    if (it == m_backgrounds.end())
        it = m_backgrounds.emplace(kind, BuildMeterBackground(kind, meter->ClientSize())).first;
    return it->second;
}

void CKorvelDiagDlg::DrawLevelMeters(const std::array<float, 2>& levels)
{
    const bool blanked = MetersBlanked(m_snapshot.statusFlags);
    // Both level meters share the background of the first.
    const QImage& background = Background(MeterKind::Level, Meter(IDC_LEVEL_METER_1));
    // The rows of the scale the cover counts in come from the inner rectangle, not the whole
    // picture.
    const int H = MeterInnerRect(background.size()).height();
    // SetCover changes only the rows between the old cover and the new one, which keeps many
    // redraws a second cheap.
    Meter(IDC_LEVEL_METER_1)->SetCover(background, LevelCoverRows(H, levels[0], blanked));
    Meter(IDC_LEVEL_METER_2)->SetCover(background, LevelCoverRows(H, levels[1], blanked));
}

void CKorvelDiagDlg::DrawTemperatureMeter()
{
    const UnitSnapshot& s = m_snapshot;
    // The hotter of the two sensors drives the meter and the text.
    const float hotter = std::max(s.temperatures[0], s.temperatures[1]);
    CMeterCtrl* meter = Meter(IDC_TEMPERATURE_METER);
    meter->SetImage(DrawTemperatureMeterImage(Background(MeterKind::Temperature, meter), hotter));

    // The cast truncates: 45.9 shows as 45 followed by the degree sign and C.
    SetText(IDC_TEMPERATURE_TEXT, QStringLiteral("%1%2C").arg(static_cast<int>(hotter)).arg(kDegree));
    // This redraw also refreshes operating mode, references, calibrations, gain trim and preset.
    SetText(IDC_STANDBY, s.standbyFlag != 0 ? QStringLiteral(" Standby") : QStringLiteral(" Normal"));
    SetText(IDC_LEVEL_REF_1, DbText(s.levelReference[0]));
    SetText(IDC_LEVEL_REF_2, DbText(s.levelReference[1]));
    SetText(IDC_CALIBRATION_1, DbText(s.calibration[0]));
    SetText(IDC_CALIBRATION_2, DbText(s.calibration[1]));
    // The unit counts its trim from 40 = no attenuation.
    SetText(IDC_GAIN_TRIM, FromUtf8(FormatText("%+idB", s.gainTrim - 40)));

    // Presets 1..10 name a memory; 0 and anything above show nothing.
    QWidget* preset = Control(IDC_UNIT_PRESET);
    // Example: preset 3 shows presetNames[2] in white on kPresetBackground; an unnamed preset goes
    // back to black on the field colour.
    const bool named = s.unitPreset >= 1 && s.unitPreset <= kUnitPresetCount;
    SetText(IDC_UNIT_PRESET, named ? FromUnit(s.presetNames[static_cast<std::size_t>(s.unitPreset - 1)]) : QString());
    if (named)
        Colour(preset, kPresetBackground, 0xFFFFFFFF);
    else
        Colour(preset, kFieldBackground, 0xFF000000);
}

void CKorvelDiagDlg::DrawModulationMeter()
{
    const UnitSnapshot& s = m_snapshot;
    CMeterCtrl* meter = Meter(IDC_MODULATION_METER);
    meter->SetImage(
        DrawModulationMeterImage(Background(MeterKind::Modulation, meter), s.modulation, MetersBlanked(s.statusFlags)));
    // Truncated like the temperature: 99.7 shows "99%".
    SetText(IDC_MODULATION_TEXT, QStringLiteral("%1%").arg(static_cast<int>(s.modulation)));
}

void CKorvelDiagDlg::ShowStatusList(const std::vector<std::string>& lines)
{
    m_statusList->clear();
    for (const std::string& line : lines)
        m_statusList->addItem(FromUtf8(line));
    // Flags that were set and have gone stay until acknowledged.
    const std::uint16_t gone = m_latches.LatchedFlags() & ~m_snapshot.statusFlags;
    for (int bit = 0; bit < kWatchedFlagCount; ++bit)
        if ((gone >> bit) & 1u)
            m_statusList->addItem(FromUtf8(kStatusFlagTexts[static_cast<std::size_t>(bit)]) +
                                  QStringLiteral(" (latched)"));
    // The fault colour stays while any flag is set now or any latched flag waits for Acknowledge.
    if (m_snapshot.statusFlags != 0 || gone != 0)
        Colour(m_statusList, kFaultBackground, 0xFFFFFFFF);
    else
        Colour(m_statusList, kFieldBackground, 0xFF000000);
}

void CKorvelDiagDlg::ShowOnTimes()
{
    const UnitSnapshot& s = m_snapshot;
    SetText(IDC_TOTAL_ON_TIME, HmsText(static_cast<std::int32_t>(s.totalOnTime)));
    // CurrentOnTime computes the figure from the snapshot, not a field shown as is.
    SetText(IDC_CURRENT_ON_TIME, HmsText(CurrentOnTime(s)));
    SetText(IDC_POWER_CYCLES, QStringLiteral(" %1 Cycles").arg(s.powerCycles));
    SetText(IDC_MAX_TEMPERATURE, QStringLiteral(" %1%2C").arg(s.maxTemperature).arg(kDegree));
}

void CKorvelDiagDlg::FillErrorList()
{
    // Rebuilt whole on each redraw; an empty order leaves a single row with kNoErrorsText and the
    // mark.
    m_errorList->clear();
    const QIcon mark(MakeErrorMark());
    const UnitSnapshot& s = m_snapshot;
    // Slot indices into errorLog in the order they are shown.
    const std::vector<int> order = ErrorLogOrder(s.errorLog);
    if (order.empty()) {
        auto* row = new QTreeWidgetItem(m_errorList, QStringList{QString::fromLatin1(kNoErrorsText)});
        row->setIcon(0, mark);
        return;
    }
    for (int slot : order) {
        const ErrorRecord& e = s.errorLog[static_cast<std::size_t>(slot)];
        const QStringList texts{
            QStringLiteral("Error %1").arg(e.code),
            QString::number(e.occurrences),
            HmsText(static_cast<std::int32_t>(e.systemTime)),
            HmsText(static_cast<std::int32_t>(e.errorTime)),
            QString::number(e.powerCycles),
            QStringLiteral("%1%2C").arg(e.temperature1).arg(kDegree),
            QStringLiteral("%1%2C").arg(e.temperature2).arg(kDegree),
            QStringLiteral("%1%").arg(ModulationPercent(e.modulation)),
            QStringLiteral("%1dB").arg(ErrorLevelDb(e.level)),
            QString::number(e.preset),
        };
        auto* row = new QTreeWidgetItem(m_errorList, texts);
        row->setIcon(0, mark);
        // Rows take each column's alignment from kErrorColumns, matching the header.
        for (int i = 0; i < kErrorColumnCount; ++i)
            row->setTextAlignment(i, kErrorColumns[i].align | Qt::AlignVCenter);
    }
}

void CKorvelDiagDlg::ShowUnitTexts()
{
    const UnitSnapshot& s = m_snapshot;
    SetText(IDC_PRESET_FILE, FromUnit(s.presetFileName));
    SetText(IDC_AMPLIFIER_NAME, FromUnit(s.amplifierName));
}

void CKorvelDiagDlg::ShowSoftwareTexts()
{
    const UnitSnapshot& s = m_snapshot;
    SetText(IDC_SOFTWARE_A, FromUnit(s.softwareDataA));
    SetText(IDC_SOFTWARE_B, FromUnit(s.softwareDataB));
}

void CKorvelDiagDlg::OnSaveToFile()
{
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("Text (*.txt)"));
    dialog.selectFile(QString::fromLatin1(kReportFileName));
    // A cancelled dialog or no selected file saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    // The dialog asks before replacing a file; a new one is confirmed too.
    if (!QFileInfo::exists(path)) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Save As"),
            QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?").arg(QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    SaveReportTo(path);
}

bool CKorvelDiagDlg::SaveReportTo(const QString& path)
{
    // When the link is lost, the report carries the time of the last values and the time of loss,
    // so its readings are not taken for current ones.
    std::optional<ReportSilence> silence;
    if (m_state == DiagLinkState::Lost)
        silence = ReportSilence{FormatReportTimeStamp(m_valuesAt), FormatReportTimeStamp(m_lostAt)};
    // The report is stamped with the time of saving.
    const std::string report = BuildDiagReport(m_snapshot, m_portOpen, FormatReportTimeStamp(std::time(nullptr)),
                                               silence ? &*silence : nullptr);
    const SaveResult saved = SaveDiagReport(path.toStdString(), report);
    if (saved.Ok())
        return true;
    // A report that silently failed would be sent to service as if it existed.
    QMessageBox::warning(this, QString::fromLatin1(kCaption),
                         QStringLiteral("Failed to save the report to\n%1\n%2.")
                             .arg(QDir::toNativeSeparators(path), QString::fromStdString(SaveFailureText(saved))));
    return false;
}

void CKorvelDiagDlg::ShowAboutBox()
{
    CDiagAboutDlg about(this);
    about.exec();
}

#ifdef Q_OS_WIN
bool CKorvelDiagDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const MSG* msg = static_cast<const MSG*>(message);
    // The low four bits of a system command's wParam belong to the system, so they are masked off
    // before comparing with kAboutCommand.
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand) {
        ShowAboutBox();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

void CKorvelDiagDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The About entry also where there is no system menu to hold it.
    QMenu menu(this);
    // A right-click anywhere in the dialog offers the same About box.
    menu.addAction(QStringLiteral("&About Korvel Diagnostic..."), this, &CKorvelDiagDlg::ShowAboutBox);
    menu.exec(event->globalPos());
}
