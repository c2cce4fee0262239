#include "editing/output_page.h"

#include "controls/dialog_units.h"
#include "controls/display_palette.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "document/korveler_doc.h"
#include "document/program_values.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/editors.h"
#include "editing/meter_logic.h"
#include "editing/page_images.h"
#include "editing/response_graph.h"
#include "editing/unit_readings.h"
#include "editing/sheet_images.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kRowY[COutputPage::kRows] = {15, 28, 41, 54, 67};
constexpr int kMaxDelay = MaxDelaySum;
// Output gain index of the fader's top end (+12 dB); position 420 is 450 (-30 dB).
constexpr int kFaderGainOffset = 30;
constexpr int kFaderRange = 420;

constexpr int kCmdCopyChannel = 32777;
constexpr int kCmdPasteChannel = 32779;

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

QString Printf(const char* fmt, int v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return QString::fromUtf8(buf);
}

QFrame* MakeGroupFrame(QWidget* parent, const CDialogLayout& layout, int x, int y, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);  // etched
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

// A track bar with the keys of the platform the unit's software grew up on:
// Right/Down and Page Down move towards the larger value. Home and End are
// no step the page knows, so they change nothing; each wheel notch is one
// line step, forward being line up (towards the smaller value).
class CTrackBar : public QSlider {
public:
    explicit CTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: triggerAction(SliderSingleStepAdd); break;
        case Qt::Key_Left:
        case Qt::Key_Up: triggerAction(SliderSingleStepSub); break;
        case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); break;
        case Qt::Key_PageUp: triggerAction(SliderPageStepSub); break;
        case Qt::Key_Home:
        case Qt::Key_End: break;
        default: QSlider::keyPressEvent(event); return;
        }
        event->accept();
    }

    void wheelEvent(QWheelEvent* event) override
    {
        event->accept();
        // 120 is one notch; finer wheels add up to whole notches.
        m_wheelRest += event->angleDelta().y();
        for (; m_wheelRest >= kNotch; m_wheelRest -= kNotch)
            triggerAction(SliderSingleStepSub);
        for (; m_wheelRest <= -kNotch; m_wheelRest += kNotch)
            triggerAction(SliderSingleStepAdd);
    }

private:
    static constexpr int kNotch = 120;
    int m_wheelRest = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Graph area and meters

CGraphArea::CGraphArea(COutputPage* page, QWidget* parent) : QFrame(parent), m_page(page)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // The page handles the mouse over the graph.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

void CGraphArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_page->document)
        return;
    const CGraphImages& images = m_page->images.graph;
    if (!images.Ready())
        m_page->ComposeResponse();
    QPainter p(this);
    p.drawImage(ClientRect().topLeft(), images.GraphCanvas);
}

CMeterView::CMeterView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CMeterView::ShowImage(const QImage& image)
{
    m_image = image;
    update();
}

void CMeterView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_image.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_image);
}

// ---------------------------------------------------------------------------
// Construction and layout (dialog 147)

COutputPage::COutputPage(CSheetImages& sheetImages, CKorvelerDoc* doc, int output, QWidget* parent)
    : QWidget(parent), images(sheetImages), outputIndex(output), m_sheetDocument(doc)
{
    BuildControls();
    setMouseTracking(true);
    timer40.setTimerType(Qt::PreciseTimer);
    connect(&timer40, &QTimer::timeout, this, &COutputPage::TimerTick);
}

COutputPage::~COutputPage() = default;

void COutputPage::BuildControls()
{
    CDialogLayout layout(this);
    layout.SetClientSize(635, 325);

    // Group frames first, so that they lie under their controls.
    MakeGroupFrame(this, layout, 7, 8, 177, 77);
    MakeGroupFrame(this, layout, 188, 8, 281, 77);
    MakeGroupFrame(this, layout, 473, 8, 97, 77);
    MakeGroupFrame(this, layout, 575, 8, 56, 77);
    MakeGroupFrame(this, layout, 532, 90, 48, 228);
    MakeGroupFrame(this, layout, 584, 90, 48, 228);

    // Crossover and delay.
    MakeLabel(this, layout, QStringLiteral("Delay"), 11, 18, 57, 12);
    delayEdit = layout.Place(new CFocusEdit(this), 72, 16, 108, 14);
    delayTrack = layout.Place(new CTrackBar(this), 72, 33, 108, 15);
    MakeLabel(this, layout, QStringLiteral("HighPass Filter"), 12, 52, 57, 12);
    highPassButton = layout.Place(new CStateButton(QString(), this), 72, 52, 108, 12);
    MakeLabel(this, layout, QStringLiteral("LowPass Filter"), 12, 69, 57, 12);
    lowPassButton = layout.Place(new CStateButton(QString(), this), 72, 69, 108, 12);

    // PEQ rows.
    bandScroll = layout.Place(new QScrollBar(Qt::Vertical, this), 196, 16, 11, 62);
    MakeLabel(this, layout, QStringLiteral("Frequency"), 250, 3, 40, 10);
    widthCaption = MakeLabel(this, layout, QStringLiteral("Q"), 295, 3, 40, 10);
    MakeLabel(this, layout, QStringLiteral("Gain"), 340, 3, 40, 10);
    MakeLabel(this, layout, QStringLiteral("Type"), 385, 3, 40, 10);
    for (int r = 0; r < kRows; ++r) {
        const int y = kRowY[r];
        rowNumber[r] = MakeLabel(this, layout, QString(), 214, y, 12, 12);
        showToggle[r] = layout.Place(new QToolButton(this), 230, y, 15, 12);
        showToggle[r]->setCheckable(true);
        freqButton[r] = layout.Place(new CStateButton(QString(), this), 250, y, 40, 12);
        widthButton[r] = layout.Place(new CStateButton(QString(), this), 295, y, 40, 12);
        gainButton[r] = layout.Place(new CStateButton(QString(), this), 340, y, 40, 12);
        typeButton[r] = layout.Place(new CStateButton(QString(), this), 385, y, 40, 12);
        flatBox[r] = layout.Place(new QCheckBox(QStringLiteral("Flat"), this), 430, y, 31, 12);
    }

    // Limiter.
    MakeLabel(this, layout, QStringLiteral("Limiter"), 499, 4, 40, 10);
    MakeLabel(this, layout, QStringLiteral("Level"), 479, 18, 34, 12);
    MakeLabel(this, layout, QStringLiteral("Attack"), 479, 41, 34, 12);
    MakeLabel(this, layout, QStringLiteral("Release"), 479, 64, 34, 12);
    levelList = layout.Place(new QComboBox(this), 515, 18, 48, 12);
    attackList = layout.Place(new QComboBox(this), 515, 41, 48, 12);
    releaseList = layout.Place(new QComboBox(this), 515, 64, 48, 12);

    // Temperature.
    MakeLabel(this, layout, QStringLiteral("Temperature"), 579, 4, 46, 10);
    tempValue = layout.Place(new QLabel(QStringLiteral("Temp C"), this), 583, 18, 40, 12);
    tempStatus = layout.Place(new QLabel(QStringLiteral("Temp Stat"), this), 579, 41, 47, 12);
    for (QLabel* l : {tempValue, tempStatus}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
    }

    graphArea = layout.Place(new CGraphArea(this, this), 7, 90, 519, 228);

    // Output strips, both outputs on every page.
    const int stripX[2] = {532, 584};
    const int faderX[2] = {536, 590};
    const int faderY[2] = {118, 116};
    for (int i = 0; i < 2; ++i) {
        const int x = stripX[i] + 5;
        MakeLabel(this, layout, i == 0 ? QStringLiteral("Output 1") : QStringLiteral("Output 2"), x, 90, 37, 12);
        gainEdit[i] = layout.Place(new CFocusEdit(this), x, 104, 38, 12);
        fader[i] = new CFaderCtrl(this, 1066 + i);
        const QRect fr = layout.ToPixels(faderX[i], faderY[i], 10, 10);
        fader[i]->move(fr.topLeft());
        meter[i] = layout.Place(new CMeterView(this), stripX[i] + 33, 136, 10, 143);
        muteButton[i] = layout.Place(new CStateButton(QStringLiteral("Mute"), this), x, 286, 38, 12);
        polarityButton[i] = layout.Place(new CStateButton(QString(), this), x, 302, 38, 12);
    }

    // Looks of the owner-drawn buttons, asked at every paint.
    const QColor systemText;  // invalid: the system button-text colour
    const ColorRef white = MakeRgb(255, 255, 255);
    for (CStateButton* b : {highPassButton, lowPassButton})
        b->SetLookProvider([=] { return StateLook(false, white, Qt::red, 127, systemText, false); });
    for (int r = 0; r < kRows; ++r) {
        for (CStateButton* b : {freqButton[r], widthButton[r], gainButton[r], typeButton[r]}) {
            b->SetLookProvider([this, r] { return ValueLook(r); });
            connect(b, &QPushButton::clicked, this, [this, r] { SelectBandRow(r); });
            connect(b, &CStateButton::doubleClicked, this, [this, r] { EditBand(firstBand + r); });
        }
        connect(flatBox[r], &QCheckBox::clicked, this, [this, r] { OnFlat(r); });
        connect(showToggle[r], &QToolButton::clicked, this, [this, r] { OnShowToggle(r); });
    }
    for (int i = 0; i < 2; ++i) {
        muteButton[i]->SetLookProvider([this, i] {
            const bool lit = document && document->GetMute(i);
            return StateLook(lit, MakeRgb(255, 0, 0), Qt::white, 64, QColor(168, 168, 168), true);
        });
        polarityButton[i]->SetLookProvider([this, i, systemText] {
            const bool lit = document && document->GetInvert(i);
            return StateLook(lit, MakeRgb(255, 225, 87), systemText, 48, Qt::white, true);
        });
        connect(muteButton[i], &QPushButton::clicked, this, [this, i] { OnMute(i); });
        connect(polarityButton[i], &QPushButton::clicked, this, [this, i] { OnPolarity(i); });
        connect(gainEdit[i], &QLineEdit::textEdited, this, [this, i] { gainEditDirty[i] = 1; });
        connect(gainEdit[i], &CFocusEdit::focusLost, this, [this, i] { ApplyGainEdit(i); });
        gainEdit[i]->installEventFilter(this);
        connect(fader[i], &CFaderCtrl::faderMoving, this, [this, i](int, int) { OnFader(i); });
        connect(fader[i], &CFaderCtrl::faderMoved, this, [this, i](int, int) { OnFader(i); });
    }
    connect(delayEdit, &QLineEdit::textEdited, this, [this] { delayEditDirty = 1; });
    connect(delayEdit, &CFocusEdit::focusLost, this, &COutputPage::ApplyDelayEdit);
    delayEdit->installEventFilter(this);
    connect(delayTrack, &QSlider::valueChanged, this, &COutputPage::OnDelayTrack);
    connect(bandScroll, &QScrollBar::valueChanged, this, &COutputPage::OnBandScroll);
    connect(levelList, &QComboBox::currentIndexChanged, this, &COutputPage::OnLevelList);
    // The attack and release follow the high-pass and are not chosen here:
    // any change is put back from the document.
    connect(attackList, &QComboBox::currentIndexChanged, this, [this] { RefreshControls(); });
    connect(releaseList, &QComboBox::currentIndexChanged, this, [this] { RefreshControls(); });
    // The pointer entering a control leaves the graph as surely as leaving
    // the page does.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_TransparentForMouseEvents))
            child->installEventFilter(this);
    connect(highPassButton, &QPushButton::clicked, this, [this] {
        graph.selectedStage = 1;
        EditCrossover(0);
    });
    connect(lowPassButton, &QPushButton::clicked, this, [this] {
        graph.selectedStage = 2;
        EditCrossover(1);
    });
}

// ---------------------------------------------------------------------------
// Initialisation and activation

void COutputPage::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    document = m_sheetDocument;
    firstBand = 0;
    pollTick = 500;
    temperature = kNoTemperature;

    for (int i = 0; i < 2; ++i) {
        fader[i]->SetChannelBitmap(MakeOutputFaderChannel(), true);
        fader[i]->SetThumbBitmap(MakeOutputFaderThumb(false), MakeOutputFaderThumb(true), true, MakeRgb(255, 0, 255));
        fader[i]->SetRange(0, kFaderRange);
        fader[i]->SetPos(0);
        fader[i]->SetMargin(23, 1, 0, 0);
        fader[i]->SetDefaultPos(120);
    }
    {
        const QSignalBlocker block(delayTrack);
        delayTrack->setRange(0, kMaxDelay);
        delayTrack->setPageStep(10);
        delayTrack->setSingleStep(1);
    }
    std::fill(std::begin(graph.bandVisible), std::end(graph.bandVisible), 1);

    bandScrollMax = peqBandsInUse - kRows;
    {
        const QSignalBlocker block(bandScroll);
        bandScroll->setRange(0, std::max(bandScrollMax, 0));
        bandScroll->setPageStep(1);
        bandScroll->setSingleStep(1);
    }
    bandScroll->setVisible(bandScrollMax >= 1);

    for (HandleRect& r : graph.handleRect)
        r = HandleRect{0.0f, 0.0f, 10.0f, 10.0f};
    meterValue[0] = meterValue[1] = 60;

    {
        const QSignalBlocker b1(levelList), b2(attackList), b3(releaseList);
        levelList->clear();
        for (int n = 0; n <= 20; ++n)
            levelList->addItem(Printf(" %+ddB", -n));
        attackList->clear();
        for (int a = 0; a < kAttackTextCount; ++a)
            attackList->addItem(Q(FormatAttack(a)));
        releaseList->clear();
        for (int m : {2, 4, 8, 16, 32})
            releaseList->addItem(Printf("Atk x%d", m));
    }
    for (CStateButton* b : polarityButton)
        b->setText(QStringLiteral("Ø 180°"));
    attackList->setEnabled(false);
    releaseList->setEnabled(false);
}

void COutputPage::OnSetActive()
{
    OnInitDialog();
    ResetResponseColumns();
    RefreshControls();
    widthCaption->setText(showQ ? QStringLiteral("Q") : QStringLiteral("BandWd"));
    meterRefresh = true;
    timer40.start(kTimerFirstMs);
    DrawResponse();
}

void COutputPage::OnKillActive() { timer40.stop(); }

void COutputPage::ResetResponseColumns()
{
    ResponseTable& table = TheResponseTable();
    table.SetAllStates(ColumnState::Inactive);
    for (int c = 0; c <= peqBandsInUse + 1; ++c)
        table.SetState(c, ColumnState::Dirty);
    for (int k = 0; k < outputsShown; ++k) {
        if (k != outputIndex)
            table.SetState(ResponseTable::kColumnFirstOtherOutput + k, ColumnState::Dirty);
    }
}

void COutputPage::MarkColumnDirty(int column) { TheResponseTable().SetState(column, ColumnState::Dirty); }

int COutputPage::BandCount() const { return std::clamp(peqBandsInUse, 0, kGraphMaxBands); }

// ---------------------------------------------------------------------------
// Refreshing from the document

void COutputPage::RefreshButtonText(QWidget* button) { button->update(); }

void COutputPage::RefreshDelay()
{
    const int d = document->GetDelay(outputIndex);
    delayEdit->setText(Q(FormatDelay(d)));
    const QSignalBlocker block(delayTrack);
    delayTrack->setValue(d);
}

void COutputPage::RefreshOutputGain(int i)
{
    const int g = document->GetGain(i);
    fader[i]->SetPos(g - kFaderGainOffset);
    gainEdit[i]->setText(Q(FormatOutputGain(g)));
}

void COutputPage::RefreshControls()
{
    if (!document)
        return;
    const int ch = outputIndex;
    highPassButton->setText(Q(FormatFrequency(document->GetHighPassFreq(ch)) + "  " +
                              FormatSlope(document->GetHighPassType(ch))));
    lowPassButton->setText(Q(FormatFrequency(document->GetLowPassFreq(ch)) + "  " +
                             FormatSlope(document->GetLowPassType(ch))));
    RefreshDelay();
    RefreshBandRows();
    for (int i = 0; i < 2; ++i)
        RefreshOutputGain(i);
    for (int r = 0; r < kRows; ++r) {
        const int b = firstBand + r;
        rowNumber[r]->setText(Printf("%i", b + 1));
        showToggle[r]->setIcon(MakeBandMarkerIcon(b));
        showToggle[r]->setChecked(b < kGraphMaxBands && graph.bandVisible[b]);
    }
    {
        const QSignalBlocker b1(levelList), b2(attackList), b3(releaseList);
        levelList->setCurrentIndex(document->GetLimiterLevel(ch));
        attackList->setCurrentIndex(document->LimiterAttackIndex(ch));
        releaseList->setCurrentIndex(document->LimiterReleaseIndex(ch));
    }
    ShowTemperature();
}

void COutputPage::RefreshBandRows()
{
    if (!document)
        return;
    const int ch = outputIndex;
    for (int r = 0; r < kRows; ++r) {
        const int b = firstBand + r;
        const int type = document->GetPeqType(ch, b);
        freqButton[r]->setText(Q(FormatFrequency(document->GetPeqFreq(ch, b))));
        widthButton[r]->setText(Q(FormatWidth(document->GetPeqWidth(ch, b), type, showQ)));
        gainButton[r]->setText(Q(FormatPeqGain(document->GetPeqGain(ch, b), type)));
        flatBox[r]->setChecked(document->GetPeqBypass(ch, b) != 0);
        typeButton[r]->setText(Q(FormatFilterType(type, true)));
        for (QWidget* w : {static_cast<QWidget*>(freqButton[r]), static_cast<QWidget*>(widthButton[r]),
                           static_cast<QWidget*>(gainButton[r]), static_cast<QWidget*>(typeButton[r]),
                           static_cast<QWidget*>(flatBox[r])}) {
            w->setEnabled(true);
            w->update();  // the highlight follows selectedStage
        }
    }
}

ButtonLook COutputPage::ValueLook(int row) const
{
    const int s = graph.selectedStage > 2 ? graph.selectedStage - firstBand : graph.selectedStage;
    return StateLook(s == row + 3, MakeRgb(255, 255, 255), Qt::red, 127, QColor(), false);
}

// ---------------------------------------------------------------------------
// Band rows

void COutputPage::SelectBandRow(int row)
{
    graph.selectedStage = firstBand + row + 3;
    RefreshBandRows();
    DrawResponse();
}

void COutputPage::EditBand(int band)
{
    if (!document)
        return;
    RunBandEditor(*document, outputIndex, band, peqBandsInUse - 1, this);
    ResponseTable& table = TheResponseTable();
    for (int c = ResponseTable::kColumnFirstBand; c < ResponseTable::kColumns; ++c) {
        if (table.State(c) != ColumnState::Inactive)
            table.SetState(c, ColumnState::Dirty);
    }
    RefreshBandRows();
    DrawResponse();
}

void COutputPage::EditCrossover(int which)
{
    if (!document)
        return;
    RunCrossoverEditor(*document, outputIndex, which == 1, this);
    MarkColumnDirty(ResponseTable::kColumnHighPass);
    MarkColumnDirty(ResponseTable::kColumnLowPass);
    RefreshControls();
    DrawResponse();
}

void COutputPage::OnFlat(int row)
{
    const int b = firstBand + row;
    document->SetPeqBypass(flatBox[row]->isChecked() ? 1 : 0, outputIndex, b);
    MarkColumnDirty(ResponseTable::kColumnFirstBand + b);
    DrawResponse();
}

void COutputPage::OnShowToggle(int row)
{
    const int b = firstBand + row;
    if (b < kGraphMaxBands)
        graph.bandVisible[b] = showToggle[row]->isChecked() ? 1 : 0;
    DrawResponse();
}

void COutputPage::OnBandScroll(int value)
{
    firstBand = std::clamp(value, 0, std::max(bandScrollMax, 0));
    {
        const QSignalBlocker block(bandScroll);
        bandScroll->setValue(firstBand);
    }
    RefreshControls();
}

void COutputPage::EnsureSelectedBandVisible()
{
    if (graph.hoverCode < 30 || graph.selectedStage < 3)
        return;
    const int b = graph.selectedStage - 3;
    int fb = firstBand;
    if (b < firstBand)
        fb = b;
    else if (b >= firstBand + kRows)
        fb = b - (kRows - 1);
    if (fb == firstBand)
        return;
    firstBand = fb;
    {
        const QSignalBlocker block(bandScroll);
        bandScroll->setValue(firstBand);
    }
    RefreshControls();
}

// ---------------------------------------------------------------------------
// Gain, mute, polarity, delay, limiter

void COutputPage::OnFader(int i)
{
    document->SetGain(fader[i]->GetPos() + kFaderGainOffset, i);
    RefreshOutputGain(i);
}

void COutputPage::ApplyGainEdit(int i)
{
    if (!gainEditDirty[i])
        return;
    gainEditDirty[i] = 0;
    if (const auto v = ParseLeadingNumber(gainEdit[i]->text().toStdString())) {
        // Far-out numbers are held to a range where the index arithmetic
        // cannot overflow; both ends clamp anyway.
        const double db = std::clamp(*v, -1000.0, 1000.0);
        int index = db <= -30.1 ? 450 : 150 - static_cast<int>(10.0 * db);
        index = std::max(index, kFaderGainOffset);
        document->SetGain(index, i);
    }
    RefreshOutputGain(i);
}

void COutputPage::ApplyDelayEdit()
{
    if (!delayEditDirty)
        return;
    delayEditDirty = 0;
    if (const auto v = ParseLeadingNumber(delayEdit->text().toStdString())) {
        // Milliseconds to 1/96 ms steps, rounded.
        double x = *v * 96.0 + 0.5;
        x = std::clamp(x, 0.0, static_cast<double>(kMaxDelay));
        document->SetDelay(static_cast<int>(x), outputIndex);
    }
    RefreshDelay();
}

void COutputPage::OnDelayTrack(int value)
{
    document->SetDelay(std::max(value, 0), outputIndex);
    RefreshDelay();
}

void COutputPage::OnLevelList(int index)
{
    if (index >= 0)
        document->SetLimiterLevel(index, outputIndex);
    RefreshControls();
}

void COutputPage::OnMute(int i)
{
    document->SetMute(document->GetMute(i) ? 0 : 1, i);
    muteButton[i]->update();
}

void COutputPage::OnPolarity(int i)
{
    document->SetInvert(document->GetInvert(i) ? 0 : 1, i);
    polarityButton[i]->update();
}

bool COutputPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        LeaveGraph();
    const int gainIndex = watched == gainEdit[0] ? 0 : (watched == gainEdit[1] ? 1 : -1);
    const bool isDelay = watched == delayEdit;
    if ((gainIndex >= 0 || isDelay) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Moving the focus applies the typed value.
            if (isDelay)
                delayTrack->setFocus(Qt::TabFocusReason);
            else
                fader[gainIndex]->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Context menu: copy and paste of this output's channel

QMenu* COutputPage::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    const int n = outputIndex + 1;
    QAction* copy = menu->addAction(Printf("Copy Channel %i", n));
    copy->setData(kCmdCopyChannel);
    connect(copy, &QAction::triggered, this, &COutputPage::OnCopyChannel);
    QAction* paste = nullptr;
    if (channelClipFull) {
        paste = menu->addAction(Printf("Paste to Channel %i", n));
        paste->setData(kCmdPasteChannel);
        connect(paste, &QAction::triggered, this, &COutputPage::OnPasteChannel);
    } else {
        paste = menu->addAction(QStringLiteral("Paste Preset"));
        paste->setEnabled(false);
    }
    return menu;
}

void COutputPage::OnCopyChannel() { document->CopyChannel(outputIndex); }

void COutputPage::OnPasteChannel()
{
    document->PasteChannel(outputIndex);
    ResetResponseColumns();
    for (int i = 0; i < 2; ++i) {
        muteButton[i]->update();
        polarityButton[i]->update();
    }
    RefreshControls();
    DrawResponse();
}

// ---------------------------------------------------------------------------
// Graph

BandValues COutputPage::Band(int band) const
{
    BandValues v;
    v.freq = document->GetPeqFreq(outputIndex, band);
    v.gain = document->GetPeqGain(outputIndex, band);
    v.width = document->GetPeqWidth(outputIndex, band);
    v.type = document->GetPeqType(outputIndex, band);
    return v;
}

BandRanges COutputPage::Ranges(int filterType) const
{
    const ParameterRange f = GetParameterRange(ParamFrequency, filterType);
    const ParameterRange g = GetParameterRange(ParamPeqGain, filterType);
    const ParameterRange w = GetParameterRange(ParamWidth, filterType);
    return BandRanges{f.min, f.max, g.min, g.max, w.min, w.max};
}

void COutputPage::StoreFreqGain(int freq, int gain, int band) { document->SetPeqFreqGain(freq, gain, outputIndex, band); }

void COutputPage::StoreWidth(int width, int band) { document->SetPeqWidth(width, outputIndex, band); }

void COutputPage::ComposeResponse()
{
    if (!document)
        return;
    const QRect client = graphArea->ClientRect();
    images.BuildGraphBackground(client.height(), client.width());
    RecomputeDirtyColumns(*document, outputIndex);
    GraphDrawInput input;
    input.selectedStage = graph.selectedStage;
    input.bandCount = BandCount();
    ComposeGraph(images.graph, graph, *this, input);
}

void COutputPage::DrawResponse()
{
    ComposeResponse();
    graphArea->update();
}

QPointF COutputPage::ToGraph(const QPointF& pagePoint) const
{
    return pagePoint - QPointF(graphArea->pos()) - QPointF(graphArea->ClientRect().topLeft());
}

bool COutputPage::InsideGraph(const QPointF& g) const
{
    const QRect client = graphArea->ClientRect();
    return g.x() >= 0 && g.y() >= 0 && g.x() < client.width() && g.y() < client.height();
}

void COutputPage::HandleGraphEffects(unsigned fx)
{
    const int b = graph.SelectedBand();
    if (fx & GraphFocusGraph)
        graphArea->setFocus(Qt::MouseFocusReason);
    if (fx & GraphEnsureVisible)
        EnsureSelectedBandVisible();
    if (fx & GraphRefreshRows)
        RefreshBandRows();
    if (b >= 0 && (fx & (GraphFreqText | GraphGainText | GraphWidthText))) {
        const int row = b - firstBand;
        if (row >= 0 && row < kRows) {
            const int type = document->GetPeqType(outputIndex, b);
            if (fx & GraphFreqText)
                freqButton[row]->setText(Q(FormatFrequency(document->GetPeqFreq(outputIndex, b))));
            if (fx & GraphGainText)
                gainButton[row]->setText(Q(FormatPeqGain(document->GetPeqGain(outputIndex, b), type)));
            if (fx & GraphWidthText)
                widthButton[row]->setText(Q(FormatWidth(document->GetPeqWidth(outputIndex, b), type, showQ)));
        }
    }
    if (b >= 0 && (fx & GraphBandDirty))
        MarkColumnDirty(ResponseTable::kColumnFirstBand + b);
    if (fx & GraphRedraw)
        DrawResponse();
    if (fx & GraphUpdateCursor)
        ApplyCursor();
}

void COutputPage::ApplyCursor()
{
    switch (graph.Cursor()) {
    case GraphCursor::Arrow: unsetCursor(); break;
    case GraphCursor::Move:
    case GraphCursor::DragMove: setCursor(Qt::SizeAllCursor); break;
    case GraphCursor::Vertical:
    case GraphCursor::DragVertical: setCursor(Qt::SizeVerCursor); break;
    case GraphCursor::Horizontal:
    case GraphCursor::DragHorizontal: setCursor(Qt::SizeHorCursor); break;
    }
}

void COutputPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!document)
        return QWidget::mouseMoveEvent(event);
    const QPointF g = ToGraph(event->position());
    GraphKeys keys;
    keys.shift = event->modifiers() & Qt::ShiftModifier;
    keys.ctrl = event->modifiers() & Qt::ControlModifier;
    keys.leftDown = event->buttons() & Qt::LeftButton;
    keys.rightDown = event->buttons() & Qt::RightButton;
    const unsigned fx = graph.MouseMove(static_cast<float>(g.x()), static_cast<float>(g.y()), InsideGraph(g), keys,
                                        *this, BandCount());
    HandleGraphEffects(fx | GraphUpdateCursor);
    QWidget::mouseMoveEvent(event);
}

void COutputPage::LeaveGraph()
{
    // As a move outside the graph area does; a running drag keeps the mouse.
    if (graph.hoverCode > 0 && graph.hoverCode < kDragOffset) {
        graph.hoverCode = 0;
        graph.modifierMode = 0;
        ApplyCursor();
    }
}

void COutputPage::leaveEvent(QEvent* event)
{
    LeaveGraph();
    QWidget::leaveEvent(event);
}

void COutputPage::mousePressEvent(QMouseEvent* event)
{
    // A press a control did not want (a right click on a button, a check box,
    // a list or the track bar) comes on to the page; it is not the page's.
    if (!document || childAt(event->position().toPoint()))
        return QWidget::mousePressEvent(event);
    const QPointF gf = ToGraph(event->position());
    const QPoint g = gf.toPoint();
    if (graph.hoverCode < kDragOffset) {
        // What lies under the press itself counts, whatever the last move saw
        // (the modifier mode stays the one the moves set).
        const int modifierMode = graph.modifierMode;
        graph.MouseMove(static_cast<float>(gf.x()), static_cast<float>(gf.y()), InsideGraph(gf), GraphKeys{}, *this,
                        BandCount());
        graph.modifierMode = modifierMode;
    }
    unsigned fx = GraphDefault;
    if (event->button() == Qt::LeftButton)
        fx = graph.LeftDown(g.x(), g.y(), *this);
    else if (event->button() == Qt::RightButton)
        fx = graph.RightDown(g.x(), g.y(), *this);
    HandleGraphEffects(fx);
    if (fx & GraphContextMenu) {
        QMenu* menu = BuildContextMenu();
        menu->exec(event->globalPosition().toPoint());
        delete menu;
        return;
    }
    QWidget::mousePressEvent(event);
}

void COutputPage::mouseReleaseEvent(QMouseEvent* event)
{
    unsigned fx = GraphDefault;
    if (event->button() == Qt::LeftButton)
        fx = graph.LeftUp();
    else if (event->button() == Qt::RightButton)
        fx = graph.RightUp();
    HandleGraphEffects(fx);
    QWidget::mouseReleaseEvent(event);
}

void COutputPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click starts no second drag and opens no
    // second menu.
    event->accept();
}

void COutputPage::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel turns a width; a tilt or horizontal wheel has no
    // vertical part.
    if (document && event->angleDelta().y() != 0)
        HandleGraphEffects(graph.Wheel(event->angleDelta().y(), *this));
    QWidget::wheelEvent(event);
}

void COutputPage::paintEvent(QPaintEvent* event)
{
    // The meters are redrawn at the next tick after any repaint.
    meterRefresh = true;
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------
// Meters and temperature

bool COutputPage::PollLevels()
{
    if (!m_readings)
        return false;
    const auto reading = m_readings->ReadLevels();
    if (!reading || !document)
        return false;
    for (int i = 0; i < 2; ++i)
        meterValue[i] = MeterValueFromRaw(reading->raw[i], document->GetLimiterLevel(i));
    return true;
}

void COutputPage::PollTemperature()
{
    if (!m_readings)
        return;
    const auto reading = m_readings->ReadTemperatures();
    if (!reading)
        return;
    temperature = std::max(reading->celsius[0], reading->celsius[1]);
    ShowTemperature();
}

void COutputPage::ShowTemperature()
{
    tempValue->setText(Q(TemperatureValueText(temperature)));
    tempStatus->setText(Q(TemperatureStatusText(temperature)));
    const CDisplayPalette& dp = DisplayPalette();
    for (QLabel* l : {tempValue, tempStatus}) {
        QPalette pal = l->palette();
        pal.setBrush(QPalette::Window, dp.Brush(TemperatureBrushIndex(temperature)));
        pal.setColor(QPalette::WindowText, dp.Colour(TemperatureTextColorIndex(temperature)));
        l->setPalette(pal);
    }
}

void COutputPage::DrawMeters()
{
    images.BuildMeterBackground(meter[0]->height(), meter[0]->width());
    const MeterGeometry g{images.meterLeft, images.meterTop, images.meterWidth, images.meterHeight,
                          images.meterPixelsPerDb};
    for (int i = 0; i < 2; ++i) {
        QPainter p(&images.MeterCanvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, images.MeterBackground);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const float h = g.ShadeHeight(meterValue[i]);
        if (h > 0.0f) {
            p.fillRect(QRect(static_cast<int>(g.left), static_cast<int>(g.top), static_cast<int>(g.width),
                             static_cast<int>(h)),
                       QColor(0, 0, 0, 128));
        }
        p.end();
        meter[i]->ShowImage(images.MeterCanvas);
    }
}

void COutputPage::TimerTick()
{
    if (PollLevels() || meterRefresh)
        DrawMeters();
    if (pollTick > 200) {
        PollTemperature();
        pollTick = 0;
    }
    pollTick += 1;
    if (meterRefresh) {
        timer40.stop();
        meterRefresh = false;
        timer40.start(kTimerMs);
    }
}
