#include "comms/windows/recall_presets.h"

#include "comms/link_worker.h"
#include "comms/transfers.h"
#include "comms/windows/preset_text.h"
#include "controls/colour_helpers.h"
#include "controls/dialog_units.h"

#include <QLabel>
#include <QPainter>

namespace {

const ColorRef kRecallBlue = MakeRgb(0, 0, 255);
// Half lightness, the "off" shade of every owner-drawn state button.
constexpr int kDimFactor = 64;

} // namespace

CRecallButton::CRecallButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

void CRecallButton::SetSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CRecallButton::paintEvent(QPaintEvent*)
{
    const bool lit = IsLit();
    const ColorRef fill = lit ? kRecallBlue : ShadeColor(kDimFactor, kRecallBlue);
    QColor text = lit ? QColor(Qt::white) : palette().color(QPalette::Disabled, QPalette::WindowText);
    if (!isEnabled())
        text = palette().color(QPalette::Disabled, QPalette::WindowText);

    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, ToQColor(fill));
    DrawBevel(p, r, fill, !lit);
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, this->text());
    // Tab and the arrow keys move between the buttons; Space recalls.
    if (hasFocus())
        DrawFocusFrame(p, rect(), text);
}

CRecallPresets::CRecallPresets(CKorvelerDoc& doc, SerialLink& link, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_link(link)
{
    CDialogLayout layout(this);
    layout.SetClientSize(242, 204);
    // Two columns of five, positions 0..4 on the left.
    for (int i = 0; i < kPositions; ++i) {
        const int column = i / 5;
        const int row = i % 5;
        auto* button = layout.Place(new CRecallButton(this), 14 + column * 116, 14 + row * 38, 98, 26);
        button->setObjectName(QString::number(kFirstButtonId + i));
        // Each click counts, the second click of a double click included.
        connect(button, &QPushButton::clicked, this, [this, i] { OnRecall(i); });
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    // Under the buttons: what the unit said to the last recall.
    m_outcome = layout.Place(new QLabel(this), 14, 193, 214, 9);
    m_outcome->setObjectName(QStringLiteral("recallOutcome"));
    SetButtonTexts();
}

void CRecallPresets::SetButtonTexts()
{
    for (int i = 0; i < kPositions; ++i) {
        CRecallButton* button = m_buttons[static_cast<std::size_t>(i)];
        button->setText(PresetItemText(m_doc, i));
        button->SetSelected(i == m_lastRecalled);
    }
}

void CRecallPresets::OnRecall(int position)
{
    if (position < 0 || position >= kPositions)
        return;
    m_lastRecalled = position;
    SetButtonTexts();
    // The exchange blocks the thread; show the new selection before it.
    for (CRecallButton* button : m_buttons)
        button->repaint();
    LinkHold hold(m_link);
    const TransferResult r = RecallUnitPreset(m_link, m_doc, position + 1);
    // A connect that failed has said why in its own message.
    const QString unitPreset = QStringLiteral("Unit preset %1").arg(position + 1);
    if (!r.connected)
        m_outcome->setText(unitPreset + QStringLiteral(" not recalled: no connection."));
    else if (r.framesAcked == 1)
        m_outcome->setText(unitPreset + QStringLiteral(" recalled: the unit acknowledged."));
    else
        m_outcome->setText(unitPreset + QStringLiteral(" not recalled: the unit did not acknowledge."));
}

QString CRecallPresets::OutcomeText() const { return m_outcome->text(); }
