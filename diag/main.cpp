// korvel-diagnostic: the service tool's window, or with --report a report
// written without any window:
//   korvel-diagnostic --port DEVICE --report OUT.txt
#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "diag/korvel_diag_app.h"

namespace {
int Usage()
{
    std::fprintf(stderr, "usage: korvel-diagnostic [--port DEVICE --report OUT.txt]\n");
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string port;
    std::string report;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            port = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0 && hasValue) {
            report = argv[++i];
            headless = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        } else if (std::strcmp(argv[i], "--port") == 0 || std::strcmp(argv[i], "--report") == 0) {
            return Usage();
        }
        // Anything else is left to Qt (-platform, -style, ...).
    }

    if (headless || !port.empty()) {
        if (port.empty() || report.empty())
            return Usage();
        // No window and no display: a core application is enough for the port.
        QCoreApplication app(argc, argv);
        std::string error;
        const int rc = RunHeadlessReport(port, report, error);
        if (rc != 0)
            std::fprintf(stderr, "%s\n", error.c_str());
        return rc;
    }

    QApplication app(argc, argv);
    CKorvelDiagApp diag;
    diag.InitInstance();
    const int rc = diag.Run();
    diag.ExitInstance();
    return rc;
}
