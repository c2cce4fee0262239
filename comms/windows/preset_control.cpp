#include "comms/windows/preset_control.h"

#include "comms/serial_link.h"
#include "comms/windows/recall_presets.h"
#include "comms/windows/store_presets.h"
#include "controls/dialog_units.h"

#include <QPushButton>
#include <QTabWidget>

CPresetControl::CPresetControl(CKorvelerDoc& doc, SerialLink& link, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Preset Controller"));
    setModal(true);
    setFont(DialogFont(8, this));
    const DialogBaseUnits units = BaseUnitsOfFont(font());

    m_tabs = new QTabWidget(this);
    m_store = new CStorePresets(doc, link);
    m_recall = new CRecallPresets(doc, link);
    m_tabs->addTab(m_store, QStringLiteral("Send Presets to Unit"));
    m_tabs->addTab(m_recall, QStringLiteral("Recall Unit Presets"));
    const int margin = DluToPixelsX(7, units);
    m_tabs->move(margin, margin);
    // The pages have fixed sizes in dialog units, which the tab control's
    // minimum takes in (a page without a layout has no size hint).
    m_tabs->resize(m_tabs->minimumSizeHint());

    // A property sheet puts OK and Cancel at the bottom right, flush with the
    // tab control. Cancel is hidden here (nothing can be undone) and OK moves
    // right by half its distance to the tab control's right edge.
    const QSize button = DluSizeToPixels(50, 14, units);
    const int gap = DluToPixelsX(4, units);
    const int tabRight = m_tabs->geometry().right();
    const int okLeft = tabRight + 1 - 2 * button.width() - gap;
    const int buttonTop = m_tabs->geometry().bottom() + 1 + DluToPixelsY(7, units);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setGeometry(okLeft + (tabRight - okLeft) / 2, buttonTop, button.width(), button.height());
    setFixedSize(tabRight + 1 + margin, buttonTop + button.height() + margin);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void RunPresetController(CKorvelerDoc& doc, SerialLink& link, QWidget* parent)
{
    CPresetControl sheet(doc, link, parent);
    sheet.exec();
}
