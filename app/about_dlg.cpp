/*
 * Builds the modal About box, with the application icon at 32 pixels beside a label holding the
 * version string, and an OK button that accepts the dialog.
 */
#include "app/about_dlg.h"

#include "app/app_icons.h"
#include "korvel_version.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Korveler"));
    auto* icon = new QLabel(this);
    icon->setPixmap(MakeAppIcon().pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Korveler Version ") + QLatin1String(kKorvelVersion), this);
    // The object name lets code find this label by name, for example with findChild.
    text->setObjectName(QStringLiteral("aboutText"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(text, 1, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The size is fixed at the layout's preferred size, so the box cannot be resized.
    setFixedSize(sizeHint());
}
