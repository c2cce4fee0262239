/*
 * A modal dialog that edits one crossover stage, high-pass or low-pass, of one channel: a text
 * field and a scroll bar set the frequency index, a list sets the slope, and two exclusive buttons
 * switch between the stages. Each handler writes its change into the document at once and then
 * calls Refresh, which reads the stored values back and redraws the controls. OnInitDialog fills
 * the slope list once, on the first show. Without a document, Refresh and the handlers return
 * early and nothing is stored.
 */
#include "editing/filter_slope.h"

#include "controls/dialog_units.h"
#include "controls/focus_edit.h"
#include "controls/scroll_actions.h"
#include "document/korveler_doc.h"
#include "dsp/scales.h"
#include "editing/slope_list_box.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

namespace {

// Used as the bar's page step and as the page size given to ScrolledValue, so a page moves one
// octave.
constexpr int kOctave = 36; // frequency indices per octave

QString ToQ(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace

// With no document the dialog still builds and fills its list, but Refresh and every handler
// return early.
CFilterSlope::CFilterSlope(QWidget* parent) : QDialog(parent) { BuildControls(); }

CFilterSlope::CFilterSlope(CKorvelerDoc* doc, int channelIndex, bool editLowPass, QWidget* parent)
    : QDialog(parent), document(doc), channel(channelIndex), lowPass(editLowPass)
{
    BuildControls();
}

CFilterSlope::~CFilterSlope()
{
    // The children outlive this part of the object; a focus change while they
    // are torn down must not reach the handlers here.
    for (QObject* child : children())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void CFilterSlope::BuildControls()
{
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(true);
    CDialogLayout layout(this);
    layout.SetClientSize(310, 135);

    auto* etched = layout.Place(new QFrame(this), 7, 7, 296, 121);
    etched->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* freqGroup = layout.Place(new QGroupBox(QStringLiteral("Frequency"), this), 14, 14, 174, 81);
    auto* slopeGroup = layout.Place(new QGroupBox(QStringLiteral("Slope"), this), 194, 15, 99, 81);
    (void)freqGroup;
    (void)slopeGroup;

    m_freqEdit = layout.Place(new CFocusEdit(this), 77, 32, 45, 15);
    m_freqEdit->setAlignment(Qt::AlignCenter);

    m_lowText = layout.Place(new QLabel(QStringLiteral("Low"), this), 21, 49, 35, 8);
    m_lowText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_highText = layout.Place(new QLabel(QStringLiteral("High"), this), 149, 49, 31, 8);
    m_highText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* barFrame = layout.Place(new QFrame(this), 21, 60, 159, 16);
    barFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_freqBar = layout.Place(new QScrollBar(Qt::Horizontal, this), 23, 63, 155, 10);
    m_freqBar->setSingleStep(1);
    m_freqBar->setPageStep(kOctave);
    // Left arrow means a line to the left, as on any horizontal bar (Qt
    // inverts a scroll bar's keys by default).
    m_freqBar->setInvertedControls(false);

    m_slopeList = layout.Place(new CSlopeListBox(this), 203, 29, 80, 63);

    m_highPassButton = layout.Place(new QPushButton(QStringLiteral("High Pass"), this), 35, 103, 63, 14);
    m_lowPassButton = layout.Place(new QPushButton(QStringLiteral("Low Pass"), this), 98, 103, 63, 14);
    // autoDefault is off so that Enter goes to Done, the default button, rather than to whichever
    // stage button has focus.
    for (QPushButton* b : {m_highPassButton, m_lowPassButton}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
    }
    m_stageGroup = new QButtonGroup(this);
    m_stageGroup->setExclusive(true);
    // Id 0 is the high-pass stage and id 1 the low-pass stage; Refresh and OnStageClicked rely on
    // this mapping.
    m_stageGroup->addButton(m_highPassButton, 0);
    m_stageGroup->addButton(m_lowPassButton, 1);

    m_doneButton = layout.Place(new QPushButton(QStringLiteral("Done"), this), 243, 103, 50, 14);
    m_doneButton->setDefault(true);

    // Tab order: from the default button through the fields.
    setTabOrder(m_doneButton, m_freqEdit);
    setTabOrder(m_freqEdit, m_slopeList);
    setTabOrder(m_slopeList, m_highPassButton);
    setTabOrder(m_highPassButton, m_lowPassButton);
    setTabOrder(m_lowPassButton, m_freqBar);

    connect(m_freqBar, &QScrollBar::actionTriggered, this, &CFilterSlope::OnFreqBarAction);
    connect(m_freqEdit, &CFocusEdit::focusLost, this, &CFilterSlope::OnFreqEditDone);
    connect(m_slopeList, &CSlopeListBox::selectionChangedByUser, this, &CFilterSlope::OnSlopeSelected);
    // A double-click closes the dialog; the single click before it has already stored the slope.
    connect(m_slopeList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(m_stageGroup, &QButtonGroup::idClicked, this, &CFilterSlope::OnStageClicked);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { accept(); });
}

void CFilterSlope::showEvent(QShowEvent* event)
{
    // The flag makes the list fill and the first full refresh happen only once, even if the dialog
    // is shown again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CFilterSlope::OnInitDialog()
{
    m_slopeList->DeleteAllItems();
    m_slopeList->SetItemHeightOverride(0);
    // Adds types 0..6 in enum order, each with its SlopeType as user data. The later inserts then
    // give the rows 6dB, Bessel 12, Butterworth 12, Link/Riley 12, Bessel 18, and so on.
    for (int s = SlopeBessel12; s <= SlopeLinkRiley24; ++s)
        m_slopeList->AddItem(ToQ(FormatSlope(s)), s, 1, CSlopeListBox::kSystemWindowColour, 0,
                             CSlopeListBox::kFormatVCentre);
    // The 6 dB slope heads the list and the 12 dB Linkwitz-Riley joins the
    // other 12 dB slopes; the 48 dB slopes are not offered for crossovers.
    m_slopeList->InsertItem(ToQ(FormatSlope(SlopeFirstOrder6)), 0, SlopeFirstOrder6, 1,
                            CSlopeListBox::kSystemWindowColour, 0, CSlopeListBox::kFormatVCentre);
    // Row 3 is counted after the 6 dB entry has taken row 0, so this entry lands directly after
    // the two other 12 dB slopes.
    m_slopeList->InsertItem(ToQ(FormatSlope(SlopeLinkRiley12)), 3, SlopeLinkRiley12, 1,
                            CSlopeListBox::kSystemWindowColour, 0, CSlopeListBox::kFormatVCentre);
    Refresh(true);
}

int CFilterSlope::CurrentFrequency() const
{
    if (!document)
        return 0;
    return lowPass ? document->GetLowPassFreq(channel) : document->GetHighPassFreq(channel);
}

void CFilterSlope::Refresh(bool full)
{
    if (!document)
        return;
    // setChecked does not emit idClicked, so checking the button here does not call back into
    // OnStageClicked.
    m_stageGroup->button(lowPass ? 1 : 0)->setChecked(true);
    int slope;
    if (lowPass) {
        setWindowTitle(QStringLiteral("Set Lowpass Filter"));
        const ParameterRange range = GetParameterRange(ParamFrequency, FilterLowPass);
        // Each stage is kept from crossing the other. For example, with the high-pass at 200 the
        // low-pass may only take 200..433, and the high-pass is likewise capped at the low-pass
        // index.
        m_freqMin = std::max(range.min, document->GetHighPassFreq(channel));
        m_freqMax = range.max;
        slope = document->GetLowPassType(channel);
    } else {
        setWindowTitle(QStringLiteral("Set Highpass Filter"));
        const ParameterRange range = GetParameterRange(ParamFrequency, FilterHighPass);
        m_freqMin = range.min;
        m_freqMax = std::min(range.max, document->GetLowPassFreq(channel));
        slope = document->GetHighPassType(channel);
    }
    const int freq = CurrentFrequency();
    // Signals are blocked while the range and value change, so this update from the document emits
    // nothing from the bar.
    m_freqBar->blockSignals(true);
    m_freqBar->setRange(m_freqMin, m_freqMax);
    m_freqBar->setValue(freq);
    m_freqBar->blockSignals(false);
    m_freqEdit->setText(ToQ(FormatFrequency(freq)));
    // The Low and High labels show the current limits, which move whenever the other stage's
    // frequency moves.
    m_lowText->setText(ToQ(FormatFrequency(m_freqMin)));
    m_highText->setText(ToQ(FormatFrequency(m_freqMax)));
    // Only a full refresh reselects the slope, looked up by its SlopeType rather than by its row.
    if (full)
        m_slopeList->SelectByUserData(slope);
}

void CFilterSlope::StoreFrequency(int index)
{
    // Callers check the document before calling; this method does not.
    if (lowPass)
        document->SetLowPassFreq(index, channel);
    else
        document->SetHighPassFreq(index, channel);
}

void CFilterSlope::OnFreqBarAction(int action)
{
    if (!document)
        return;
    // An empty result means the action changes nothing; otherwise the new index comes from the
    // stored frequency, a line step of 1 and a one-octave page.
    const std::optional<int> wanted =
        ScrolledValue(ScrollCodeOf(action), CurrentFrequency(), 1, kOctave, m_freqBar->sliderPosition());
    if (wanted) {
        // The index is clamped to the limits Refresh set, so a scroll never pushes this stage past
        // the other one.
        StoreFrequency(ClampScrolledIndex(*wanted, m_freqMin, m_freqMax));
        Refresh(false);
    }
    // The bar applies its own idea of the step after this; the stored value
    // wins (and the codes we do not act on leave the bar where it was).
    m_freqBar->setSliderPosition(CurrentFrequency());
}

void CFilterSlope::OnFreqEditDone()
{
    if (!document)
        return;
    const FilterType type = lowPass ? FilterLowPass : FilterHighPass;
    const std::optional<int> parsed = ParseFrequency(m_freqEdit->text().toStdString(), type);
    if (!parsed)
        return; // not a number: keep the stored value and leave the text for correcting
    // ParseFrequency clamps only to the filter type's range; this further clamp keeps the stage
    // within the other stage's frequency.
    StoreFrequency(std::min(std::max(*parsed, m_freqMin), m_freqMax));
    Refresh(false);
}

void CFilterSlope::OnSlopeSelected(int row)
{
    const CSlopeListBox::ItemRecord* record = m_slopeList->GetItemRecord(row);
    if (!document || !record)
        return;
    // The user data is the SlopeType given in OnInitDialog, so the row order has no effect on what
    // is stored.
    if (lowPass)
        document->SetLowPassType(record->userData, channel);
    else
        document->SetHighPassType(record->userData, channel);
}

void CFilterSlope::OnStageClicked(int id)
{
    // Switching the stage keeps the same channel. The full refresh then swaps the title, limits,
    // frequency and selected slope to those of the other stage.
    lowPass = (id == 1);
    Refresh(true);
}

void CFilterSlope::done(int result)
{
    // A frequency typed and closed with Enter or Escape is still applied, as
    // leaving the field would have applied it.
    if (m_freqEdit->hasFocus())
        OnFreqEditDone();
    QDialog::done(result);
}
