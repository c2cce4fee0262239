// korvel-diagnostic: the service tool's window, or with --report a report
// written without any window:
//   korvel-diagnostic --port DEVICE --report OUT.txt
// and the watch and check command lines of diag/watch_command.h.
#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>

#include "comms/texts/link_texts.h"
#include "diag/diag_meters.h"
#include "diag/korvel_diag_app.h"
#include "diag/watch_command.h"

namespace {

// Exit status of every refused command line; Usage() returns it even when --help asked for it, so
// main returns 0 itself in that case.
constexpr int kExitUsage = 2;

// Asked for with --help, the usage is the output (standard output); after a
// refused line it goes to standard error with the refusal.
int Usage(std::FILE* to = stderr)
{
    std::fprintf(to, "usage: korvel-diagnostic [--reply-margin MS] [--port DEVICE --report OUT.txt]\n"
                     "       korvel-diagnostic --check --port PORT [--warn C] [--crit C]\n"
                     "       korvel-diagnostic --watch RACK.toml [--textfile-dir DIR] [--log-dir DIR] ...\n"
                     "  (no options)                 the service tool's window\n"
                     "  --port DEVICE --report OUT.txt\n"
                     "                               find the unit on DEVICE, read everything once and\n"
                     "                               write the diagnostic report to OUT.txt, no window\n"
                     "  --reply-margin MS            add MS (0 to 2000) to every reply time-out, for slow\n"
                     "                               adapters and far servers (window, --report,\n"
                     "                               --check and --watch)\n"
                     "  --check, --watch             one poll for a monitoring system; a rack watched\n"
                     "                               without a window (see the manual page)\n"
                     "Exit status: 0 done; 2 bad arguments, or no report from the unit;\n"
                     "3 the report file cannot be written.\n");
    return kExitUsage;
}

int UsageError(const std::string& text)
{
    std::fprintf(stderr, "korvel-diagnostic: %s\n", text.c_str());
    return Usage();
}

// Qt's own window options, which QApplication takes off the command line
// (also written with two dashes): how many values each one takes.
int QtOptionValues(std::string arg)
{
    // A two-dash spelling is cut to one dash on the copy, so --style and -style match the same
    // entry while argv stays as it was.
    if (arg.rfind("--", 0) == 0)
        arg.erase(0, 1);
    static const char* const kWithValue[] = {"-platform",
                                             "-platformpluginpath",
                                             "-platformtheme",
                                             "-plugin",
                                             "-qwindowgeometry",
                                             "-qwindowicon",
                                             "-qwindowtitle",
                                             "-session",
                                             "-display",
                                             "-geometry",
                                             "-title",
                                             "-icon",
                                             "-name",
                                             "-style",
                                             "-stylesheet"};
    static const char* const kAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    // These are matched by prefix and carry their value in the same word, so nothing after them is
    // skipped.
    static const char* const kJoined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};
    for (const char* o : kWithValue)
        if (arg == o)
            return 1;
    for (const char* o : kAlone)
        if (arg == o)
            return 0;
    for (const char* o : kJoined)
        if (arg.rfind(o, 0) == 0)
            return 0;
    // -1 means no Qt option, and main then refuses the word. For example, "-style" returns 1 and
    // its next word is skipped, while "-style=fusion" returns 0.
    return -1;
}

} // namespace

int main(int argc, char** argv, char** envp)
{
    // Runs before this parser and looks at the whole line, so any --check or --watch hands every
    // option, --port included, to the service command rules.
    if (IsServiceCommand(argc, argv))
        return RunServiceCommand(argc, argv, envp);
    std::string port;
    std::string report;
    bool headless = false;
    bool portGiven = false;
    std::optional<int> replyMargin;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Only says that another word exists, so in "--port --report" the word "--report" is taken
        // as the port name.
        const bool hasValue = i + 1 < argc;
        if (a == "--port" || a == "--report") {
            if (!hasValue)
                return UsageError(a + " needs a value");
            // For --report, headless is the flag its first occurrence set, so it doubles as the
            // "already given" mark.
            if (a == "--port" ? portGiven : headless)
                return UsageError(a + " given twice");
            if (a == "--port") {
                port = argv[++i];
                portGiven = true;
            } else {
                report = argv[++i];
                headless = true;
            }
        } else if (a == "--reply-margin") {
            if (replyMargin)
                return UsageError(a + " given twice");
            // The assignment inside the test stores the parsed optional. An unset result, from a
            // missing value, a non-number or one out of range, refuses with the range text, and
            // ++i then skips the value.
            if (!hasValue || !(replyMargin = ParseReplyMarginMs(argv[i + 1])))
                return UsageError(kReplyMarginRangeText);
            ++i;
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (const int values = QtOptionValues(a); values >= 0) {
            // Left in argv for QApplication.
            if (values > 0 && !hasValue)
                return UsageError(a + " needs a value");
            // Skips the option's value word; for example, "-platform offscreen" moves i past
            // "offscreen" so it is not refused as an unexpected argument.
            i += values;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option '" + a + "'");
        } else {
            return UsageError("unexpected argument '" + a + "'");
        }
    }

    // Either flag alone leads here, so the pairing test below refuses a lone --port or a lone
    // --report.
    if (headless || portGiven) {
        if (port.empty() || report.empty())
            return UsageError("--port DEVICE and --report OUT.txt go together");
        // No window and no display: a core application is enough for the port.
        QCoreApplication app(argc, argv);
        std::string error;
        // With no --reply-margin, no margin is added. A non-zero rc comes with its reason in
        // error, printed to standard error.
        const int rc = RunHeadlessReport(port, report, error, replyMargin.value_or(0));
        if (rc != 0)
            std::fprintf(stderr, "%s\n", error.c_str());
        return rc;
    }

    SendWindowPicturesOverTheSocket();
    QApplication app(argc, argv);
    // The margin goes on as the optional itself, unset when none was given, unlike the report
    // path's value_or(0).
    CKorvelDiagApp diag(QString(), replyMargin);
    // InitInstance, Run and ExitInstance must come in this order, and Run's result becomes the
    // exit status.
    diag.InitInstance();
    const int rc = diag.Run();
    diag.ExitInstance();
    return rc;
}
