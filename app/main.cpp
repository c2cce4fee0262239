// Korveler, the preset manager of the Korvel amplifier modules.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "controls/company_name.h"

#include <QApplication>

int main(int argc, char** argv)
{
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
