// COutputPage: what the user's edits do - band rows, crossover, gain, delay,
// limiter, mute, polarity and the copy and paste of a channel. Each edit
// stores through a document setter and shows the stored value again.
#include "editing/output_page.h"
#include "editing/output_page_common.h"

#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "document/korveler_doc.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/display_options.h"
#include "editing/editors.h"
#include "editing/graph_area.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace {

// Command ids the context menu's actions carry.
constexpr int kCmdCopyChannel = 32777;
constexpr int kCmdPasteChannel = 32779;
constexpr int kCmdShowRealised = 32790;
constexpr int kCmdShowPhase = 32791;
constexpr int kCmdShowSum = 32792;

} // namespace

// ---------------------------------------------------------------------------
// Band rows and crossover

void COutputPage::SelectBandRow(int row)
{
    m_graph.selectedStage = m_firstBand + row + 3;
    RefreshBandRows();
    DrawResponse();
}

void COutputPage::EditBand(int band)
{
    if (!m_document)
        return;
    RunBandEditor(*m_document, m_outputIndex, band, m_display.showQ, this);
    // The editor steps through every band in use, so any of them may have changed.
    ResponseTable& table = m_response;
    for (int c = ResponseTable::kColumnFirstBand; c < ResponseTable::kColumns; ++c) {
        if (table.State(c) != ColumnState::Inactive)
            table.SetState(c, ColumnState::Dirty);
    }
    RefreshBandRows();
    DrawResponse();
}

void COutputPage::EditCrossover(int which)
{
    if (!m_document)
        return;
    RunCrossoverEditor(*m_document, m_outputIndex, which == 1, this);
    MarkColumnDirty(ResponseTable::kColumnHighPass);
    MarkColumnDirty(ResponseTable::kColumnLowPass);
    RefreshControls();
    DrawResponse();
}

void COutputPage::OnFlat(int row)
{
    const int b = m_firstBand + row;
    m_document->SetPeqBypass(m_flatBox[row]->isChecked() ? 1 : 0, m_outputIndex, b);
    MarkColumnDirty(ResponseTable::kColumnFirstBand + b);
    DrawResponse();
}

void COutputPage::OnShowToggle(int row)
{
    const int b = m_firstBand + row;
    if (b < kGraphMaxBands)
        m_graph.bandVisible[b] = m_showToggle[row]->isChecked() ? 1 : 0;
    DrawResponse();
}

void COutputPage::OnBandScroll(int value)
{
    m_firstBand = std::clamp(value, 0, std::max(m_bandScrollMax, 0));
    {
        const QSignalBlocker block(m_bandScroll);
        m_bandScroll->setValue(m_firstBand);
    }
    RefreshControls();
}

// A drag on a band handle scrolls the rows so that the band's row shows.
void COutputPage::EnsureSelectedBandVisible()
{
    if (m_graph.hoverCode < 30 || m_graph.selectedStage < 3)
        return;
    const int b = m_graph.selectedStage - 3;
    int fb = m_firstBand;
    if (b < m_firstBand)
        fb = b;
    else if (b >= m_firstBand + kRows)
        fb = b - (kRows - 1);
    if (fb == m_firstBand)
        return;
    m_firstBand = fb;
    {
        const QSignalBlocker block(m_bandScroll);
        m_bandScroll->setValue(m_firstBand);
    }
    RefreshControls();
}

// ---------------------------------------------------------------------------
// Gain, mute, polarity, delay, limiter

void COutputPage::OnFader(int i)
{
    m_document->SetGain(m_fader[i]->GetPos() + kFaderGainOffset, i);
    RefreshOutputGain(i);
}

void COutputPage::ApplyGainEdit(int i)
{
    if (!m_gainEditDirty[i])
        return;
    m_gainEditDirty[i] = false;
    // Text that is no number leaves the gain as it was; the edit shows it again.
    if (const auto gain = ParseOutputGain(m_gainEdit[i]->text().toStdString()))
        m_document->SetGain(*gain, i);
    RefreshOutputGain(i);
}

void COutputPage::ApplyDelayEdit()
{
    if (!m_delayEditDirty)
        return;
    m_delayEditDirty = false;
    // The document holds the two outputs' sum within MaxDelaySum.
    if (const auto delay = ParseDelay(m_delayEdit->text().toStdString(), MaxDelaySum))
        m_document->SetDelay(*delay, m_outputIndex);
    RefreshDelay();
}

void COutputPage::OnDelayTrack(int value)
{
    m_document->SetDelay(std::max(value, 0), m_outputIndex);
    RefreshDelay();
}

void COutputPage::OnLevelList(int index)
{
    if (index >= 0)
        m_document->SetLimiterLevel(index, m_outputIndex);
    RefreshControls();
}

void COutputPage::OnMute(int i)
{
    m_document->SetMute(m_document->GetMute(i) ? 0 : 1, i);
    m_muteButton[i]->update();
}

void COutputPage::OnPolarity(int i)
{
    m_document->SetInvert(m_document->GetInvert(i) ? 0 : 1, i);
    m_polarityButton[i]->update();
}

bool COutputPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        LeaveGraph();
    if (event->type() == QEvent::KeyPress && OpenBandFromKey(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    const int gainIndex = watched == m_gainEdit[0] ? 0 : (watched == m_gainEdit[1] ? 1 : -1);
    const bool isDelay = watched == m_delayEdit;
    if ((gainIndex >= 0 || isDelay) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Moving the focus applies the typed value; Enter does not close
            // the sheet.
            if (isDelay)
                m_delayTrack->setFocus(Qt::TabFocusReason);
            else
                m_fader[gainIndex]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Enter or Space on a band's value button does from the keyboard what a
// double click does: the row is selected and the band's PEQ editor opens.
// Enter would otherwise close the sheet through its default button, and
// Space would only select the row.
bool COutputPage::OpenBandFromKey(QObject* watched, const QKeyEvent& key)
{
    const int k = key.key();
    if ((k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space) || key.isAutoRepeat() ||
        (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    for (int r = 0; r < kRows; ++r) {
        for (CStateButton* b : {m_freqButton[r], m_widthButton[r], m_gainButton[r], m_typeButton[r]}) {
            if (watched != b)
                continue;
            SelectBandRow(r);
            EditBand(m_firstBand + r);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Context menu: copy and paste of this output's channel, and the graph's
// optional views

QMenu* COutputPage::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    const int n = m_outputIndex + 1;
    QAction* copy = menu->addAction(PageText("Copy Channel %i", n));
    copy->setData(kCmdCopyChannel);
    connect(copy, &QAction::triggered, this, &COutputPage::OnCopyChannel);
    QAction* paste = nullptr;
    if (m_document->ChannelClipFull()) {
        paste = menu->addAction(PageText("Paste to Channel %i", n));
        paste->setData(kCmdPasteChannel);
        connect(paste, &QAction::triggered, this, &COutputPage::OnPasteChannel);
    } else {
        // Nothing copied yet: the entry shows, greyed.
        paste = menu->addAction(QStringLiteral("Paste Preset"));
        paste->setEnabled(false);
    }
    menu->addSeparator();
    struct ViewEntry {
        const char* text;
        int command;
        bool GraphViews::*view;
    };
    static constexpr ViewEntry kViews[] = {
        {"Show Realised Response", kCmdShowRealised, &GraphViews::realised},
        {"Show Phase", kCmdShowPhase, &GraphViews::phase},
        {"Show Sum of Outputs", kCmdShowSum, &GraphViews::sum},
    };
    for (const ViewEntry& v : kViews) {
        QAction* a = menu->addAction(QString::fromLatin1(v.text));
        a->setData(v.command);
        a->setCheckable(true);
        a->setChecked(m_display.views.*v.view);
        connect(a, &QAction::toggled, this, [this, view = v.view](bool on) { OnGraphView(view, on); });
    }
    AddMeasurementActions(*menu);
    return menu;
}

void COutputPage::OnGraphView(bool GraphViews::*view, bool on)
{
    m_display.views.*view = on;
    if (m_display.viewsChanged)
        m_display.viewsChanged();
    DrawResponse();
}

void COutputPage::OnCopyChannel() { m_document->CopyChannel(m_outputIndex); }

void COutputPage::OnPasteChannel()
{
    m_document->PasteChannel(m_outputIndex);
    ResetResponseColumns();
    for (int i = 0; i < 2; ++i) {
        m_muteButton[i]->update();
        m_polarityButton[i]->update();
    }
    RefreshControls();
    DrawResponse();
}
