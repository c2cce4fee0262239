// Korveler, the preset manager of the Korvel amplifier modules.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "controls/company_name.h"
#include "korvel_version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

void PrintHelp()
{
    std::fputs("usage: korveler [Qt-options] [FILE.kvx]\n"
               "       korveler --print FILE.kvx\n"
               "       korveler --print-to-pdf OUT.pdf FILE.kvx\n"
               "The preset manager: opens FILE.kvx, or the document open last.\n"
               "  --print FILE.kvx                 print its settings report on the default printer and exit\n"
               "  --print-to-pdf OUT.pdf FILE.kvx  write the report page as a PDF file and exit\n"
               "  --help                           this text\n"
               "  --version                        the program's version\n",
               stdout);
}

// Only the first word counts, as for the print options.
bool FirstWordIs(int argc, char** argv, const char* word) { return argc > 1 && std::strcmp(argv[1], word) == 0; }

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is asked for: they work on a console.
    if (FirstWordIs(argc, argv, "--help") || FirstWordIs(argc, argv, "-h")) {
        PrintHelp();
        return 0;
    }
    if (FirstWordIs(argc, argv, "--version")) {
        std::printf("korveler %s\n", kKorvelVersion);
        return 0;
    }
    // Printing opens no window, so it needs no display either: without a
    // platform chosen, it runs on the off-screen one.
    const bool headless = FirstWordIs(argc, argv, "--print") || FirstWordIs(argc, argv, "/p") ||
                          FirstWordIs(argc, argv, "--print-to-pdf");
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(kCompanyName));
    QApplication::setApplicationName(QStringLiteral("Korveler"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korveler"));
    QApplication::setDesktopFileName(QStringLiteral("korveler"));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (CKorvelerApp::IsHeadlessPrint(args))
        return CKorvelerApp::RunHeadlessPrint(args);

    CKorvelerApp app;
    if (!app.InitInstance(args))
        return 1;
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
