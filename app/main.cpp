// Korveler, the preset manager of the Korvel amplifier modules.
#include "app/korveler_app.h"
#include "app/main_frame.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZEV Electronics Applications"));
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
