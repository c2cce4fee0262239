// Korveler, the preset manager of the Korvel amplifier modules.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "controls/company_name.h"
#include "korvel_version.h"

#include <QApplication>

#include "comms/serial_link.h"
#include "comms/texts/link_texts.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

void PrintHelp()
{
    std::fputs("usage: korveler [Qt-options] [--reply-margin MS] [FILE.kvx]\n"
               "       korveler --print FILE.kvx\n"
               "       korveler --print-to-pdf OUT.pdf FILE.kvx\n"
               "The preset manager: opens FILE.kvx, or the document open last.\n"
               "  --print FILE.kvx                 print its settings report on the default printer and exit\n"
               "  --print-to-pdf OUT.pdf FILE.kvx  write the report page as a PDF file and exit\n"
               "  --reply-margin MS                add MS (0 to 2000) to every reply time-out of the unit\n"
               "                                   link in this run, for slow adapters and far servers\n"
               "  --help                           this text\n"
               "  --version                        the program's version\n",
               stdout);
}

// Takes "--reply-margin MS" out of argv (so that Qt and the document path
// never see it). The refusal of a line that gives it wrongly, or "".
std::string TakeReplyMargin(std::vector<char*>& args, std::optional<int>& margin)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--reply-margin") != 0)
            continue;
        if (margin)
            return "--reply-margin given twice";
        if (i + 1 >= args.size() || !(margin = ParseReplyMarginMs(args[i + 1])))
            return kReplyMarginRangeText;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return {};
}

// Only the first word counts, as for the print options.
bool FirstWordIs(int argc, char** argv, const char* word) { return argc > 1 && std::strcmp(argv[1], word) == 0; }

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> kept(argv, argv + argc);
    std::optional<int> replyMargin;
    if (const std::string refused = TakeReplyMargin(kept, replyMargin); !refused.empty()) {
        std::fprintf(stderr, "korveler: %s\n", refused.c_str());
        return 2;
    }
    argc = static_cast<int>(kept.size());
    kept.push_back(nullptr);
    argv = kept.data();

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

    KorvelerAppOptions options;
    options.replyMarginMs = replyMargin;
    CKorvelerApp app(options);
    if (!app.InitInstance(args))
        return 1;
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
