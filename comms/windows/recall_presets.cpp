/*
 * Implements the recall page. Ten CRecallButtons sit in two columns; a click marks its position as
 * the lit one and refreshes every caption. It then either starts a recall job on the link or
 * queues the position behind the running one. StartRecall shows a wait window and runs RunRecall
 * through m_job. RecallDone receives the result, writes the outcome line and starts the next
 * queued position, so recalls go out one at a time in click order.
 */
#include "comms/windows/recall_presets.h"

#include "comms/texts/telling_link.h"
#include "comms/transfer_jobs.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "comms/windows/preset_text.h"
#include "controls/colour_helpers.h"
#include "controls/dialog_units.h"
#include "controls/wait_wnd.h"
#include "document/korveler_doc.h"

#include <QLabel>
#include <QPainter>

namespace {

const ColorRef kRecallBlue = MakeRgb(0, 0, 255);
// Half lightness, the "off" shade of every owner-drawn state button.
constexpr int kDimFactor = 64;

} // namespace

// With auto-default off, focusing a recall button does not make it the page's default.
CRecallButton::CRecallButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

void CRecallButton::SetSelected(bool selected)
{
    m_selected = selected;
    update();
}

void CRecallButton::paintEvent(QPaintEvent*)
{
    // IsLit includes isDown, so a button held by the mouse already looks lit before the click is
    // handled.
    const bool lit = IsLit();
    const ColorRef fill = lit ? kRecallBlue : ShadeColor(kDimFactor, kRecallBlue);
    QColor text = lit ? QColor(Qt::white) : palette().color(QPalette::Disabled, QPalette::WindowText);
    // A disabled button overrides even the white text of the lit state.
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
        // Position 7 gives column 1 and row 2, placed at (130, 90) in dialog units.
        const int column = i / 5;
        const int row = i % 5;
        auto* button = layout.Place(new CRecallButton(this), 14 + column * 116, 14 + row * 38, 98, 26);
        // Object names are the numeric ids 1100 to 1109.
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

CRecallPresets::~CRecallPresets() = default;

void CRecallPresets::SetButtonTexts()
{
    for (int i = 0; i < kPositions; ++i) {
        CRecallButton* button = m_buttons[static_cast<std::size_t>(i)];
        button->setText(PresetItemText(m_doc, i));
        // Only the button of m_lastRecalled stays selected; every other button is cleared.
        button->SetSelected(i == m_lastRecalled);
    }
}

void CRecallPresets::OnRecall(int position)
{
    // An out-of-range position changes neither the lit button nor the queue.
    if (position < 0 || position >= kPositions)
        return;
    // The lit button changes at click time, even when the recall itself is only queued.
    m_lastRecalled = position;
    SetButtonTexts();
    if (m_job.Running())
        m_waiting.push_back(position);
    else
        StartRecall(position);
}

void CRecallPresets::StartRecall(int position)
{
    auto run = std::make_shared<RecallRun>();
    // The unit counts presets from 1, so position 0 is sent as 1 and the wait text says "Recalling
    // unit preset 1".
    const FrameBody body = RecallPresetBody(position + 1);
    m_wait = std::make_unique<CWait>(this);
    m_wait->SetText(QStringLiteral("Recalling unit preset %1").arg(position + 1));
    // Cancel drops the queued clicks as well as the running job, so nothing follows it.
    m_wait->onCancel = [this] {
        m_waiting.clear();
        m_job.Cancel();
    };
    m_link.SetUnitType(m_doc.UnitType()); // the identify of a connect goes out as the document's type
    // Both lambdas hold the same RecallRun, so the completion handler reads what the job body
    // stored in it.
    m_job.Start([run, body](SerialLink& link, LinkJobContext& context) { *run = RunRecall(link, body, context); }, {},
                [this, run, position](bool ran) { RecallDone(position, *run, ran); });
}

void CRecallPresets::RecallDone(int position, const RecallRun& run, bool ran)
{
    // The wait window closes before any message or the next recall.
    m_wait.reset();
    if (run.connected)
        NoteReportedUnitType(m_link, m_doc);
    // A connect that failed says why in its own message.
    if (run.failure != IdentifyResult::Ok)
        TellConnectFailure(m_link, run.failure);
    const QString unitPreset = QStringLiteral("Unit preset %1").arg(position + 1);
    // A job that did not run and a cancelled run both give the "cancelled" text.
    if (!ran || run.cancelled)
        m_outcome->setText(unitPreset + QStringLiteral(" not recalled: cancelled."));
    else if (!run.connected)
        m_outcome->setText(unitPreset + QStringLiteral(" not recalled: no connection."));
    else if (run.acked)
        m_outcome->setText(unitPreset + QStringLiteral(" recalled: the unit acknowledged."));
    else
        m_outcome->setText(unitPreset + QStringLiteral(" not recalled: the unit did not acknowledge."));
    // The oldest queued position goes next, and its completion repeats this step until the queue
    // is empty.
    if (!m_waiting.empty()) {
        const int next = m_waiting.front();
        m_waiting.pop_front();
        StartRecall(next);
    }
}

QString CRecallPresets::OutcomeText() const { return m_outcome->text(); }
