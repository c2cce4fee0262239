/*
 * A modal progress window that is shown from its constructor. The transfer feeds it text and
 * steps. Cancel only reports through onCancel and leaves the closing to the transfer.
 */
#include "controls/wait_wnd.h"

#include "controls/dialog_units.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

CWait::CWait(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please Wait"));
    setWindowModality(Qt::WindowModal);
    // Only Cancel ends a transfer early; the transfer closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CDialogLayout layout(this);
    layout.SetClientSize(186, 66);
    m_text = layout.Place(new QLabel(this), 7, 8, 172, 12);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setAlignment(Qt::AlignCenter);
    m_bar = layout.Place(new QProgressBar(this), 7, 24, 172, 12);
    m_bar->setObjectName(QStringLiteral("waitProgress"));
    m_bar->setRange(0, 0); // busy until the first step is known
    m_bar->setAlignment(Qt::AlignCenter);
    m_cancel = layout.Place(new QPushButton(QStringLiteral("Cancel"), this), 68, 45, 50, 14);
    m_cancel->setObjectName(QStringLiteral("waitCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CWait::reject);
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
    show();
}

CWait::~CWait()
{
    if (QWidget* owner = parentWidget(); owner && isVisible())
        owner->window()->activateWindow();
}

void CWait::SetText(const QString& text) { m_text->setText(text); }

QString CWait::Text() const { return m_text->text(); }

void CWait::SetProgress(int step, int steps, const QString& unit)
{
    m_bar->setRange(0, steps);
    m_bar->setValue(step);
    // %v is the value and %m the maximum, so step 12, steps 29 and unit "frames" read "12 of 29
    // frames".
    m_bar->setFormat(QStringLiteral("%v of %m ") + unit);
}

// Escape also reaches this handler. It never calls QDialog::reject, so the window does not close
// here.
void CWait::reject()
{
    // The window stays until the transfer has stopped and closes it.
    if (!m_cancel->isEnabled())
        return;
    // The button is disabled first, so a second click or Escape finds it off and returns above;
    // onCancel therefore runs once.
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("Cancelling\u2026"));
    if (onCancel)
        onCancel();
}
