/*
 * Builds and runs the editing page of one output. BuildControls places every widget in dialog
 * units, anchors it for resizing and wires its signals; OnInitDialog fills ranges and lists once,
 * OnSetActive refreshes and starts the meter timer, and OnKillActive stops it. Document values
 * reach the controls through RefreshControls and its helpers, which block the signals they would
 * otherwise trigger, while the handlers wired in ConnectControls send edits back. m_response
 * records which graph columns need recomputing, and m_graph holds the selected stage and band
 * visibility that the button looks share with the graph.
 */
#include "editing/output_page.h"

#include "document/preset_ranges.h"
#include "editing/output_page_common.h"

#include "controls/dialog_units.h"
#include "controls/display_palette.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "controls/track_bar.h"
#include "document/korveler_doc.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/graph_area.h"
#include "editing/meter_view.h"
#include "editing/page_images.h"
#include "editing/response_graph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Top of each PEQ row, in dialog units.
constexpr int kRowY[COutputPage::kRows] = {15, 28, 41, 54, 67};
// Fader position 0 stands for kOutputGainMin, so the fader spans 0 to this difference.
constexpr int kFaderRange = kOutputGainMax - kOutputGainMin;
// 0 dB, the fader's default position (the End key returns to it).
constexpr int kFaderUnity = kOutputGainUnity - kOutputGainMin;
// Control ids the faders' signals carry, one per output.
constexpr int kFaderFirstId = 1066;

// Object name of control `index` of a row or output strip: "freqButton2".
QString IndexedName(const char* name, int index) { return QString::fromLatin1(name) + QString::number(index); }

// Returns the widget it names, so creation, placement and naming fit one expression.
template <class W> W* Named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QFrame* MakeGroupFrame(QWidget* parent, const CDialogLayout& layout, int x, int y, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken); // etched
    // Decorations are part of the page's background for the mouse: moves,
    // clicks and the context menu over them reach the page.
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout.PlaceWidget(f, x, y, w, h);
    return f;
}

// Labels are white on the palette's blue, centred in sunken boxes.
QLabel* MakeLabel(QWidget* parent, const CDialogLayout& layout, const QString& text, int x, int y, int w, int h)
{
    auto* l = new QLabel(text, parent);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The Panel shape, unlike the group frames' Box, keeps labels from growing in AnchorControls.
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setBrush(QPalette::Window, DisplayPalette().Brush(CDisplayPalette::kBlueBrush));
    pal.setColor(QPalette::WindowText, DisplayPalette().Colour(10));
    l->setPalette(pal);
    layout.PlaceWidget(l, x, y, w, h);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and layout, in dialog units

COutputPage::COutputPage(CSheetImages& sheetImages, CKorvelerDoc* doc, int output, DisplayOptions& display,
                         QWidget* parent)
    : QWidget(parent), m_images(sheetImages), m_display(display), m_sheetDocument(doc), m_outputIndex(output),
      m_meterTimer(new QTimer(this))
{
    BuildControls();
    // Mouse tracking makes Qt deliver pointer moves over the page with no button pressed.
    setMouseTracking(true);
    // 15 ms ticks: a coarse timer would let the meters stutter.
    m_meterTimer->setObjectName(QStringLiteral("meterTimer"));
    m_meterTimer->setTimerType(Qt::PreciseTimer);
    // The timer is only started in OnSetActive, at the period the poll schedule returns.
    connect(m_meterTimer, &QTimer::timeout, this, &COutputPage::PollTick);
}

COutputPage::~COutputPage() = default;

// The opening size is the current size less slack; m_anchors exists once BuildControls has run.
void COutputPage::KeepOpeningSize(QSize slack) { m_anchors->SetOpeningSize(size() - slack); }

void COutputPage::BuildControls()
{
    CDialogLayout layout(this);

    // Group frames first, so that they lie under their controls.
    MakeGroupFrame(this, layout, 7, 8, 177, 77);
    MakeGroupFrame(this, layout, 188, 8, 281, 77);
    MakeGroupFrame(this, layout, 473, 8, 97, 77);
    MakeGroupFrame(this, layout, 575, 8, 56, 77);
    // These two frames surround the output strips (x 532 and 584, as in BuildOutputStrips); as Box
    // frames right of the graph, they grow in height with it.
    MakeGroupFrame(this, layout, 532, 90, 48, 228);
    MakeGroupFrame(this, layout, 584, 90, 48, 228);

    BuildCrossoverAndDelay(layout);
    BuildBandRows(layout);
    BuildLimiterAndTemperature(layout);
    m_graphArea = Named(layout.Place(new CGraphArea(this), 7, 90, 519, 228), QStringLiteral("graphArea"));
    // The graph area asks the page for its canvas through this callback.
    m_graphArea->SetCanvasSource([this] { return GraphCanvas(); });
    BuildOutputStrips(layout);
    // AnchorControls and ConnectControls both walk the page's direct children, so they run after
    // every widget exists; a widget added later would get neither an anchor nor the event filter.
    AnchorControls(layout);
    SetButtonLooks();
    ConnectControls();
}

// The page as designed is its least size. Room beyond it goes to the graph:
// the controls above keep their places and sizes, the output strips move
// along the graph's right side, their frames as tall as the graph with mute
// and polarity at their foot.
void COutputPage::AnchorControls(const CDialogLayout& layout)
{
    // The least size is the designed 635 x 325 dialog units, converted to pixels.
    m_anchors = new CAnchorLayout(this, layout.ClientSize(635, 325));
    CAnchorLayout* anchors = m_anchors;
    const QRect graph = m_graphArea->geometry();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect r = child->geometry();
        // Controls above the graph's top, or not wholly right of it, keep place and size, even the
        // limiter and temperature boxes further right.
        unsigned how = kAnchorNone;
        if (child == m_graphArea)
            how = kAnchorGrowWidth | kAnchorGrowHeight;
        else if (r.left() > graph.right() && r.top() >= graph.top()) {
            // Right of the graph, mute and polarity also move down to stay at the frames' foot,
            // faders keep their size, Box frames grow with the graph's height, and labels, gain
            // edits and meters only move right.
            how = kAnchorMoveRight;
            if (child == m_muteButton[0] || child == m_muteButton[1] || child == m_polarityButton[0] ||
                child == m_polarityButton[1])
                how |= kAnchorMoveDown;
            else if (child == m_fader[0] || child == m_fader[1])
                how |= kAnchorKeepSize;
            else if (qobject_cast<QFrame*>(child) && static_cast<QFrame*>(child)->frameShape() == QFrame::Box)
                how |= kAnchorGrowHeight;
        }
        anchors->AddAnchored(child, how);
    }
}

void COutputPage::BuildCrossoverAndDelay(const CDialogLayout& layout)
{
    MakeLabel(this, layout, QStringLiteral("Delay"), 11, 18, 57, 12);
    m_delayEdit = Named(layout.Place(new CFocusEdit(this), 72, 16, 108, 14), QStringLiteral("delayEdit"));
    m_delayTrack = Named(layout.Place(new CTrackBar(this), 72, 33, 108, 15), QStringLiteral("delayTrack"));
    MakeLabel(this, layout, QStringLiteral("HighPass Filter"), 12, 52, 57, 12);
    m_highPassButton =
        Named(layout.Place(new CStateButton(QString(), this), 72, 52, 108, 12), QStringLiteral("highPassButton"));
    MakeLabel(this, layout, QStringLiteral("LowPass Filter"), 12, 69, 57, 12);
    m_lowPassButton =
        Named(layout.Place(new CStateButton(QString(), this), 72, 69, 108, 12), QStringLiteral("lowPassButton"));
}

void COutputPage::BuildBandRows(const CDialogLayout& layout)
{
    m_bandScroll =
        Named(layout.Place(new QScrollBar(Qt::Vertical, this), 196, 16, 11, 62), QStringLiteral("bandScroll"));
    MakeLabel(this, layout, QStringLiteral("Frequency"), 250, 3, 40, 10);
    // Kept so OnSetActive can switch its caption between Q and BandWd.
    m_widthCaption =
        Named(MakeLabel(this, layout, QStringLiteral("Q"), 295, 3, 40, 10), QStringLiteral("widthCaption"));
    MakeLabel(this, layout, QStringLiteral("Gain"), 340, 3, 40, 10);
    MakeLabel(this, layout, QStringLiteral("Type"), 385, 3, 40, 10);
    for (int r = 0; r < kRows; ++r) {
        const int y = kRowY[r];
        // Each row's buttons share the row's y and are named by row, such as "gainButton3".
        auto button = [&](const char* name, int x) {
            return Named(layout.Place(new CStateButton(QString(), this), x, y, 40, 12), IndexedName(name, r));
        };
        m_rowNumber[r] = Named(MakeLabel(this, layout, QString(), 214, y, 12, 12), IndexedName("rowNumber", r));
        m_showToggle[r] = Named(layout.Place(new QToolButton(this), 230, y, 15, 12), IndexedName("showToggle", r));
        // Checkable: RefreshControls sets the check from the band's visibility on the graph.
        m_showToggle[r]->setCheckable(true);
        m_freqButton[r] = button("freqButton", 250);
        m_widthButton[r] = button("widthButton", 295);
        m_gainButton[r] = button("gainButton", 340);
        m_typeButton[r] = button("typeButton", 385);
        m_flatBox[r] =
            Named(layout.Place(new QCheckBox(QStringLiteral("Flat"), this), 430, y, 31, 12), IndexedName("flatBox", r));
    }
}

void COutputPage::BuildLimiterAndTemperature(const CDialogLayout& layout)
{
    MakeLabel(this, layout, QStringLiteral("Limiter"), 499, 4, 40, 10);
    MakeLabel(this, layout, QStringLiteral("Level"), 479, 18, 34, 12);
    MakeLabel(this, layout, QStringLiteral("Attack"), 479, 41, 34, 12);
    MakeLabel(this, layout, QStringLiteral("Release"), 479, 64, 34, 12);
    m_levelList = Named(layout.Place(new QComboBox(this), 515, 18, 48, 12), QStringLiteral("levelList"));
    m_attackList = Named(layout.Place(new QComboBox(this), 515, 41, 48, 12), QStringLiteral("attackList"));
    m_releaseList = Named(layout.Place(new QComboBox(this), 515, 64, 48, 12), QStringLiteral("releaseList"));

    MakeLabel(this, layout, QStringLiteral("Temperature"), 579, 4, 46, 10);
    m_tempValue =
        Named(layout.Place(new QLabel(QStringLiteral("Temp C"), this), 583, 18, 40, 12), QStringLiteral("tempValue"));
    m_tempStatus = Named(layout.Place(new QLabel(QStringLiteral("Temp Stat"), this), 579, 41, 47, 12),
                         QStringLiteral("tempStatus"));
    // Filled backgrounds make Qt paint the labels' palette Window brush behind the text.
    for (QLabel* l : {m_tempValue, m_tempStatus}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
    }
}

// Output strips: both outputs' gain, meter, mute and polarity on every page.
void COutputPage::BuildOutputStrips(const CDialogLayout& layout)
{
    const int stripX[2] = {532, 584};
    const int faderX[2] = {536, 590};
    const int faderY[2] = {118, 116};
    for (int i = 0; i < 2; ++i) {
        const int x = stripX[i] + 5;
        MakeLabel(this, layout, i == 0 ? QStringLiteral("Output 1") : QStringLiteral("Output 2"), x, 90, 37, 12);
        m_gainEdit[i] = Named(layout.Place(new CFocusEdit(this), x, 104, 38, 12), IndexedName("gainEdit", i));
        // The fader sizes itself to its bitmaps; only its corner is placed.
        m_fader[i] = Named(new CFaderCtrl(this, kFaderFirstId + i), IndexedName("fader", i));
        // The 10 x 10 size only serves the conversion; the fader keeps its own size.
        m_fader[i]->move(layout.ToPixels(faderX[i], faderY[i], 10, 10).topLeft());
        m_meter[i] = Named(layout.Place(new CMeterView(this), stripX[i] + 33, 136, 10, 143), IndexedName("meter", i));
        m_muteButton[i] = Named(layout.Place(new CStateButton(QStringLiteral("Mute"), this), x, 286, 38, 12),
                                IndexedName("muteButton", i));
        m_polarityButton[i] =
            Named(layout.Place(new CStateButton(QString(), this), x, 302, 38, 12), IndexedName("polarityButton", i));
    }
}

// Looks of the owner-drawn buttons, asked at every paint, so they follow the
// selection and the document without being told.
void COutputPage::SetButtonLooks()
{
    const QColor systemText; // invalid: the system button-text colour
    const ColorRef white = MakeRgb(255, 255, 255);
    // The crossover buttons are never lit; their look is fixed.
    for (CStateButton* b : {m_highPassButton, m_lowPassButton})
        b->SetLookProvider([=] { return StateLook(false, white, Qt::red, 127, systemText, false); });
    for (int r = 0; r < kRows; ++r) {
        // Each value button asks ValueLook for its row at every paint.
        for (CStateButton* b : {m_freqButton[r], m_widthButton[r], m_gainButton[r], m_typeButton[r]})
            b->SetLookProvider([this, r] { return ValueLook(r); });
    }
    for (int i = 0; i < 2; ++i) {
        m_muteButton[i]->SetLookProvider([this, i] {
            // Before OnInitDialog m_document is null and both buttons draw unlit.
            const bool lit = m_document && m_document->GetMute(i);
            return StateLook(lit, MakeRgb(255, 0, 0), Qt::white, 64, QColor(168, 168, 168), true);
        });
        m_polarityButton[i]->SetLookProvider([this, i, systemText] {
            const bool lit = m_document && m_document->GetInvert(i);
            return StateLook(lit, MakeRgb(255, 225, 87), systemText, 48, Qt::white, true);
        });
    }
}

void COutputPage::ConnectControls()
{
    for (int r = 0; r < kRows; ++r) {
        for (CStateButton* b : {m_freqButton[r], m_widthButton[r], m_gainButton[r], m_typeButton[r]}) {
            // A click selects the row; a double click edits the band the row shows, m_firstBand +
            // r: with the list scrolled to 3, row 0 edits band 3.
            connect(b, &QPushButton::clicked, this, [this, r] { SelectBandRow(r); });
            connect(b, &CStateButton::doubleClicked, this, [this, r] { EditBand(m_firstBand + r); });
        }
        connect(m_flatBox[r], &QCheckBox::clicked, this, [this, r] { OnFlat(r); });
        connect(m_showToggle[r], &QToolButton::clicked, this, [this, r] { OnShowToggle(r); });
    }
    for (int i = 0; i < 2; ++i) {
        connect(m_muteButton[i], &QPushButton::clicked, this, [this, i] { OnMute(i); });
        connect(m_polarityButton[i], &QPushButton::clicked, this, [this, i] { OnPolarity(i); });
        // Typed text is applied when the focus leaves the edit (Enter moves it on).
        connect(m_gainEdit[i], &QLineEdit::textEdited, this, [this, i] { m_gainEditDirty[i] = true; });
        connect(m_gainEdit[i], &CFocusEdit::focusLost, this, [this, i] { ApplyGainEdit(i); });
        m_gainEdit[i]->installEventFilter(this);
        // Both the drag and the release run OnFader for this output.
        connect(m_fader[i], &CFaderCtrl::faderMoving, this, [this, i](int, int) { OnFader(i); });
        connect(m_fader[i], &CFaderCtrl::faderMoved, this, [this, i](int, int) { OnFader(i); });
    }
    connect(m_delayEdit, &QLineEdit::textEdited, this, [this] { m_delayEditDirty = true; });
    connect(m_delayEdit, &CFocusEdit::focusLost, this, &COutputPage::ApplyDelayEdit);
    m_delayEdit->installEventFilter(this);
    connect(m_delayTrack, &QSlider::valueChanged, this, &COutputPage::OnDelayTrack);
    connect(m_bandScroll, &QScrollBar::valueChanged, this, &COutputPage::OnBandScroll);
    connect(m_levelList, &QComboBox::currentIndexChanged, this, &COutputPage::OnLevelList);
    // The attack and release follow the high-pass and are not chosen here:
    // any change is put back from the document.
    connect(m_attackList, &QComboBox::currentIndexChanged, this, [this] { RefreshControls(); });
    connect(m_releaseList, &QComboBox::currentIndexChanged, this, [this] { RefreshControls(); });
    // The pointer entering a control leaves the graph as surely as leaving
    // the page does.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_TransparentForMouseEvents))
            child->installEventFilter(this);
    // The stage is set before EditCrossover runs: stage 1 for the high-pass, 2 for the low-pass,
    // the numbering the legend and ValueLook use.
    connect(m_highPassButton, &QPushButton::clicked, this, [this] {
        m_graph.selectedStage = 1;
        EditCrossover(0);
    });
    connect(m_lowPassButton, &QPushButton::clicked, this, [this] {
        m_graph.selectedStage = 2;
        EditCrossover(1);
    });
}

// ---------------------------------------------------------------------------
// Initialisation and activation

void COutputPage::OnInitDialog()
{
    // Pages are initialised once; OnSetActive calls this at every activation.
    if (m_initialised)
        return;
    m_initialised = true;
    // The document is only taken from the sheet here, so m_document stays null until the first
    // activation.
    m_document = m_sheetDocument;
    if (m_document)
        m_bands.emplace(*m_document, m_outputIndex);
    m_firstBand = 0;
    // Reset makes the next poll tick read the temperature, and kNoTemperature shows no reading
    // until it comes.
    m_poll.Reset();
    m_temperature = kNoTemperature;

    InitFaders();
    {
        // Blocked so that setting the range, which can move the value, does not run OnDelayTrack.
        const QSignalBlocker block(m_delayTrack);
        m_delayTrack->setRange(0, MaxDelaySum);
        m_delayTrack->setPageStep(10);
        m_delayTrack->setSingleStep(1);
    }
    // Every band starts visible on the graph.
    std::fill(std::begin(m_graph.bandVisible), std::end(m_graph.bandVisible), 1);

    // With 8 bands in use and 5 rows the scroll runs 0 to 3; with fewer bands than rows the value
    // is negative, the range stays 0 to 0 and the bar is hidden.
    m_bandScrollMax = m_document->PeqBandsInUse() - kRows;
    {
        const QSignalBlocker block(m_bandScroll);
        m_bandScroll->setRange(0, std::max(m_bandScrollMax, 0));
        m_bandScroll->setPageStep(1);
        m_bandScroll->setSingleStep(1);
    }
    m_bandScroll->setVisible(m_bandScrollMax >= 1);

    // Handle rects start as 10 x 10 at the origin.
    for (HandleRect& r : m_graph.handleRect)
        r = HandleRect{0.0f, 0.0f, 10.0f, 10.0f};
    m_meterValue[0] = m_meterValue[1] = 60;

    InitLists();
    for (CStateButton* b : m_polarityButton)
        b->setText(QStringLiteral("Ø 180°"));
    // Disabled, as these lists only show values that follow the high-pass.
    m_attackList->setEnabled(false);
    m_releaseList->setEnabled(false);
}

void COutputPage::InitFaders()
{
    for (CFaderCtrl* f : m_fader) {
        f->SetChannelBitmap(MakeOutputFaderChannel(), true);
        f->SetThumbBitmap(MakeOutputFaderThumb(false), MakeOutputFaderThumb(true), true, MakeRgb(255, 0, 255));
        f->SetRange(0, kFaderRange);
        f->SetPos(0);
        f->SetMargin(23, 1, 0, 0);
        f->SetDefaultPos(kFaderUnity);
    }
}

void COutputPage::InitLists()
{
    // Blocked so that filling the lists runs neither OnLevelList nor RefreshControls.
    const QSignalBlocker b1(m_levelList), b2(m_attackList), b3(m_releaseList);
    // Limiter thresholds 0 to -20 dB below full scale.
    m_levelList->clear();
    // Index n is a threshold of -n dB, so list indices match GetLimiterLevel: index 3 reads "
    // -3dB".
    for (int n = 0; n <= 20; ++n)
        m_levelList->addItem(PageText(" %+ddB", -n));
    m_attackList->clear();
    for (int a = 0; a < kAttackTextCount; ++a)
        m_attackList->addItem(PageText(FormatAttack(a)));
    m_releaseList->clear();
    for (int m : {2, 4, 8, 16, 32})
        m_releaseList->addItem(PageText("Atk x%d", m));
}

void COutputPage::OnSetActive()
{
    OnInitDialog();
    ResetResponseColumns();
    RefreshControls();
    // The caption follows the display option at each activation, as the width texts do through
    // FormatWidth.
    m_widthCaption->setText(m_display.showQ ? QStringLiteral("Q") : QStringLiteral("BandWd"));
    // Start arms a meter refresh and returns the first period.
    m_meterTimer->start(m_poll.Start());
    DrawResponse();
}

// An inactive page stops polling the unit.
void COutputPage::OnKillActive() { m_meterTimer->stop(); }

// Repeats OnSetActive's refresh without touching the timer or the initialisation.
void COutputPage::ShowDocumentValues()
{
    ResetResponseColumns();
    RefreshControls();
    // Mute and polarity looks are asked at paint, so a repaint is all they need.
    for (int i = 0; i < 2; ++i) {
        m_muteButton[i]->update();
        m_polarityButton[i]->update();
    }
    DrawResponse();
}

// Every column of this output's stages and the other outputs' sums is
// recomputed at the next drawing; columns of bands not in use stay out.
void COutputPage::ResetResponseColumns()
{
    ResponseTable& table = m_response;
    // Columns 0 and 1 belong to the high-pass and low-pass (stage s is column s - 1) and bands
    // follow from column 2; with 4 bands in use columns 0 to 5 become Dirty.
    table.SetAllStates(ColumnState::Inactive);
    for (int c = 0; c <= m_document->PeqBandsInUse() + 1; ++c)
        table.SetState(c, ColumnState::Dirty);
    // This output's own column among the other-output sums stays Inactive.
    for (int k = 0; k < kOutputsShown; ++k) {
        if (k != m_outputIndex)
            table.SetState(ResponseTable::kColumnFirstOtherOutput + k, ColumnState::Dirty);
    }
}

void COutputPage::MarkColumnDirty(int column) { m_response.SetState(column, ColumnState::Dirty); }

int COutputPage::BandCount() const
{
    // Clamped to 0..kGraphMaxBands; 0 without a document.
    return m_document ? std::clamp(m_document->PeqBandsInUse(), 0, kGraphMaxBands) : 0;
}

// ---------------------------------------------------------------------------
// Refreshing from the document

void COutputPage::RefreshDelay()
{
    const int d = m_document->GetDelay(m_outputIndex);
    m_delayEdit->setText(PageText(FormatDelay(d)));
    // Blocked so that showing the value does not run OnDelayTrack and write it back.
    const QSignalBlocker block(m_delayTrack);
    m_delayTrack->setValue(d);
}

void COutputPage::RefreshOutputGain(int i)
{
    const int g = m_document->GetGain(i);
    m_fader[i]->SetPos(g - kFaderGainOffset);
    m_gainEdit[i]->setText(PageText(FormatOutputGain(g)));
}

void COutputPage::RefreshControls()
{
    if (!m_document)
        return;
    RefreshCrossover();
    RefreshDelay();
    RefreshBandRows();
    // Both outputs' gains are refreshed, since every page shows both strips.
    for (int i = 0; i < 2; ++i)
        RefreshOutputGain(i);
    for (int r = 0; r < kRows; ++r) {
        // Row r shows band m_firstBand + r, numbered from 1 on screen.
        const int b = m_firstBand + r;
        m_rowNumber[r]->setText(PageText("%i", b + 1));
        m_showToggle[r]->setIcon(MakeBandMarkerIcon(b));
        // Bands past kGraphMaxBands have no visibility slot and show unchecked.
        m_showToggle[r]->setChecked(b < kGraphMaxBands && m_graph.bandVisible[b]);
    }
    ShowTemperature();
}

// The crossover buttons and the limiter lists, whose attack follows the
// high-pass frequency.
void COutputPage::RefreshCrossover()
{
    if (!m_document)
        return;
    const int ch = m_outputIndex;
    m_highPassButton->setText(PageText(FormatFrequency(m_document->GetHighPassFreq(ch)) + "  " +
                                       FormatSlope(m_document->GetHighPassType(ch))));
    m_lowPassButton->setText(
        PageText(FormatFrequency(m_document->GetLowPassFreq(ch)) + "  " + FormatSlope(m_document->GetLowPassType(ch))));
    // Without these blockers setCurrentIndex would run OnLevelList, and the attack and release
    // lists would call RefreshControls again from within it.
    const QSignalBlocker b1(m_levelList), b2(m_attackList), b3(m_releaseList);
    m_levelList->setCurrentIndex(m_document->GetLimiterLevel(ch));
    m_attackList->setCurrentIndex(m_document->LimiterAttackIndex(ch));
    m_releaseList->setCurrentIndex(m_document->LimiterReleaseIndex(ch));
}

void COutputPage::RefreshBandRows()
{
    if (!m_document)
        return;
    const int ch = m_outputIndex;
    for (int r = 0; r < kRows; ++r) {
        const int b = m_firstBand + r;
        const int type = m_document->GetPeqType(ch, b);
        m_freqButton[r]->setText(PageText(FormatFrequency(m_document->GetPeqFreq(ch, b))));
        m_widthButton[r]->setText(PageText(FormatWidth(m_document->GetPeqWidth(ch, b), type, m_display.showQ)));
        m_gainButton[r]->setText(PageText(FormatPeqGain(m_document->GetPeqGain(ch, b), type)));
        // Flat is checked for any non-zero bypass value.
        m_flatBox[r]->setChecked(m_document->GetPeqBypass(ch, b) != 0);
        m_typeButton[r]->setText(PageText(FormatFilterType(type, true)));
        for (QWidget* w : {static_cast<QWidget*>(m_freqButton[r]), static_cast<QWidget*>(m_widthButton[r]),
                           static_cast<QWidget*>(m_gainButton[r]), static_cast<QWidget*>(m_typeButton[r]),
                           static_cast<QWidget*>(m_flatBox[r])}) {
            w->setEnabled(true);
            w->update(); // the highlight follows the selected stage
        }
    }
    // Runs after the texts are set, since setText drops any "! " mark.
    MarkOutOfRange();
}

// A document read as it is may hold values the unit is never sent; each such
// field shows a "!" before its text and says in its tool tip that the unit
// gets the nearest legal value. The marks go with the next edit of the field.
void COutputPage::MarkOutOfRange()
{
    const QString tip = QStringLiteral("Out of range in the document: the unit is sent the nearest legal value.");
    const auto mark = [&tip](QWidget* w, bool bad) {
        // Buttons, the Flat boxes included, get a "! " prefix; edits get red text instead.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Checking the prefix first keeps repeated refreshes from stacking marks, and removal
            // cuts exactly the two characters added.
            const bool marked = button->text().startsWith(QLatin1String("! "));
            if (bad && !marked)
                button->setText(QStringLiteral("! ") + button->text());
            else if (!bad && marked)
                button->setText(button->text().mid(2));
        } else {
            w->setStyleSheet(bad ? QStringLiteral("color: red") : QString());
        }
        // The tool tip is cleared as well when a field is back in range.
        w->setToolTip(bad ? tip : QString());
    };
    // Only the current preset's record is checked.
    const std::vector<OutOfRangeField> found = FindOutOfRange(m_document->GetPresetRecord(m_document->currentPreset));
    // Fields not tied to a band are looked up with band -1.
    const auto has = [&found](int output, int band, std::initializer_list<PresetField> fields) {
        for (const OutOfRangeField& f : found)
            for (const PresetField field : fields)
                if (f.output == output && f.band == band && f.field == field)
                    return true;
        return false;
    };
    const int ch = m_outputIndex;
    mark(m_highPassButton, has(ch, -1, {PresetField::HighPassFreq, PresetField::HighPassSlope}));
    mark(m_lowPassButton, has(ch, -1, {PresetField::LowPassFreq, PresetField::LowPassSlope}));
    mark(m_delayEdit, has(ch, -1, {PresetField::Delay}));
    // Gain and mute are checked for both outputs, since both strips are on every page; mute is
    // marked from the Flags field.
    for (int i = 0; i < 2; ++i) {
        mark(m_gainEdit[i], has(i, -1, {PresetField::Gain}));
        mark(m_muteButton[i], has(i, -1, {PresetField::Flags}));
    }
    for (int r = 0; r < kRows; ++r) {
        const int b = m_firstBand + r;
        mark(m_freqButton[r], has(ch, b, {PresetField::BandFreq}));
        mark(m_widthButton[r], has(ch, b, {PresetField::BandWidth}));
        mark(m_gainButton[r], has(ch, b, {PresetField::BandGain}));
        mark(m_typeButton[r], has(ch, b, {PresetField::BandType}));
        mark(m_flatBox[r], has(ch, b, {PresetField::BandBypass}));
    }
}

// The value buttons of the selected band's row are lit.
ButtonLook COutputPage::ValueLook(int row) const
{
    // Band stages start at 3, so stage 3 is band 0: with m_firstBand 2 and stage 6 (band 3), s is
    // 4 and row 1 lights. Stages 1 and 2 keep s below 3 and light no row.
    const int s = m_graph.selectedStage > 2 ? m_graph.selectedStage - m_firstBand : m_graph.selectedStage;
    return StateLook(s == row + 3, MakeRgb(255, 255, 255), Qt::red, 127, QColor(), false);
}
