#include "comms/windows/wait_wnd.h"

#include "controls/dialog_units.h"

#include <QCoreApplication>
#include <QLabel>

CWait::CWait(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please Wait"));
    setModal(false);
    // Closing it mid-run would not stop the run; the run closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CDialogLayout layout(this);
    layout.SetClientSize(186, 52);
    m_text = layout.Place(new QLabel(this), 7, 18, 172, 16);
    m_text->setObjectName(QString::number(kTextId));
    m_text->setAlignment(Qt::AlignCenter);
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
    show();
}

void CWait::SetText(const QString& text)
{
    m_text->setText(text);
    repaint();
    // Paint and window-system work only: the user's clicks and keys wait
    // until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString CWait::Text() const { return m_text->text(); }
