/*
 * Builds the About dialog at fixed positions through CDialogLayout: the program icon drawn at 32
 * pixels, the name and version label, and an OK button that is the default and accepts the dialog.
 */
#include "diag/diag_about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "controls/dialog_units.h"
#include "diag/diag_icons.h"

CDiagAboutDlg::CDiagAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Korvel Diagnostic"));
    CDialogLayout layout(this);
    layout.SetClientSize(217, 55);
    auto* icon = layout.Place(new QLabel(this), 11, 17, 20, 20);
    icon->setPixmap(MakeDiagIcon().pixmap(32, 32));
    layout.Place(new QLabel(QStringLiteral("Korvel Diagnostic Version 1.0"), this), 40, 10, 119, 8);
    auto* ok = layout.Place(new QPushButton(QStringLiteral("OK"), this), 178, 7, 32, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
