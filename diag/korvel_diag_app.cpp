#include "diag/korvel_diag_app.h"

#include <QSettings>

#include <ctime>

#include "base/unit_type.h"
#include "comms/port_name.h"
#include "comms/qt/port_factory.h"
#include "comms/texts/link_texts.h"
#include "controls/program_settings.h"
#include "diag/core/diag_report.h"
#include "diag/core/diag_session.h"
#include "diag/korvel_diag_dlg.h"

namespace {
const QString kProgram = QStringLiteral("Korvel Diagnostic");
const QString kComPortKey = QStringLiteral("Remote/COM No");
// The stored index when none was kept yet.
constexpr int kDefaultComPort = 1;
} // namespace

CKorvelDiagApp::CKorvelDiagApp(const QString& settingsFile, std::optional<int> replyMarginMs)
    : m_settings(OpenProgramSettings(kProgram, settingsFile)), m_replyMarginMs(replyMarginMs)
{
}

CKorvelDiagApp::~CKorvelDiagApp() = default;

void CKorvelDiagApp::InitInstance()
{
    ResetDiagnosticLinkValues(m_link);
    m_link.SetPortIndex(m_settings->value(kComPortKey, kDefaultComPort).toInt());
    m_portPreferences = ReadPortPreferences(*m_settings);
    ApplyPortPreferences(m_portPreferences, m_link);
    if (m_replyMarginMs)
        m_link.SetReplyMarginMs(*m_replyMarginMs);
}

int CKorvelDiagApp::Run()
{
    // Every connect makes its port by name on the window's link thread.
    CKorvelDiagDlg dlg(m_link, [](const PortName& name) { return MakeBytePort(name); });
    dlg.SetPortPreferences(&m_portPreferences);
    // A watch's --log-dir, for the trend of the last 24 hours.
    dlg.SetLogFolder(m_settings->value(QStringLiteral("Options/Log Folder")).toString());
    dlg.exec();
    return 0;
}

void CKorvelDiagApp::ExitInstance()
{
    m_settings->setValue(kComPortKey, m_link.PortIndex());
    WritePortPreferences(*m_settings, m_portPreferences);
    m_settings->sync();
}

int RunHeadlessReport(const std::string& device, const std::string& outPath, std::string& error, int replyMarginMs)
{
    // Polling a unit takes seconds; a report that cannot be written is known before.
    if (const SaveResult writable = CheckSaveTarget(outPath); !writable.Ok()) {
        error = "Cannot write the report to " + outPath + ": " + SaveFailureText(writable) + ".";
        return 3;
    }
    const PortName name = ParsePortName(device);
    if (!name.Ok()) {
        error = "--port: " + std::string(PortNameErrorText(name.error)) + ".";
        return 1;
    }
    const std::unique_ptr<IBytePort> port = MakeBytePort(name);
    SerialLink link;
    link.SetPort(port.get());
    ResetDiagnosticLinkValues(link);
    link.SetReplyMarginMs(replyMarginMs);
    CDiagSession session(link);
    if (const ReadEverythingResult read = session.ReadEverything(0); !read.Ok()) {
        error = ReadEverythingText(read);
        link.ClosePort();
        return 1; // as korvel-cli: 1 for a unit that fails, 2 only for a bad command line
    }
    const std::string report =
        BuildDiagReport(session.Snapshot(), session.PortOpen(), FormatReportTimeStamp(std::time(nullptr)));
    link.ClosePort();
    if (const SaveResult saved = SaveDiagReport(outPath, report); !saved.Ok()) {
        error = "Cannot write the report to " + outPath + ": " + SaveFailureText(saved) + ".";
        return 3;
    }
    return 0;
}
