/*
 * Edits one PEQ band of one output directly in the document in a modal dialog. Every handler
 * writes its value into the document, then calls Refresh, which reads the type, ranges and values
 * back and sets every control from them. The stored values therefore always decide what the
 * controls show, and text that cannot be parsed is replaced by the stored value. The controls are
 * built and connected in the constructor, while the fader's pictures and the type list are filled
 * on the first show. The text fields commit on losing focus, Enter only moves focus on, and
 * closing the dialog applies the field that still has focus. The Dn and Up buttons move the dialog
 * between bands 0 and maxBand.
 */
#include "editing/parametric_control.h"

#include "controls/bitmaps.h"
#include "controls/dialog_units.h"
#include "controls/display_palette.h"
#include "controls/fader_ctrl.h"
#include "controls/focus_edit.h"
#include "controls/read_only_combo.h"
#include "controls/scroll_actions.h"
#include "document/korveler_doc.h"
#include "dsp/scales.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>

namespace {

// The frequency bar's page step is one octave, so a click beside its thumb moves the frequency by
// 36 indices.
constexpr int kOctave = 36;    // frequency indices per octave
constexpr int kWidthPage = 10; // width indices per page step
// The gain fader runs 0..450 downwards: position 150 - g for a gain g in
// tenths of a dB, so +15.0 dB is at the top and -30.0 dB at the bottom.
constexpr int kFaderZeroDb = 150;
// The fader runs from position 0 to 450. For example, a gain of +6.0 dB (60) sits at 150 - 60 =
// 90, and -30.0 dB (-300) sits at 450.
constexpr int kFaderMax = 450;

// Types the list offers, in list order; the crossover types 3 and 4 are not.
constexpr int kListedTypes[] = {FilterPeq,           FilterLowShelf,        FilterHighShelf,       FilterAllPass,
                                FilterBandPass,      FilterNotch,           FilterPhase,           FilterVariQLowPass,
                                FilterVariQHighPass, FilterEllipticLowPass, FilterEllipticHighPass};

QString ToQ(const std::string& utf8) { return QString::fromStdString(utf8); }

// The upper bound is applied last, so it wins when lo > hi. For example, ClampTo(5, 10, 20) gives
// 10 and ClampTo(25, 10, 20) gives 20.
int ClampTo(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

// Without a document, Refresh and every value handler return at once, and the controls keep their
// built state.
CParametricControl::CParametricControl(QWidget* parent) : QDialog(parent) { BuildControls(); }

// The last band the Up button can reach is the document's number of bands in use, minus one.
CParametricControl::CParametricControl(CKorvelerDoc* doc, int outputIndex, int bandIndex, QWidget* parent, int showQ)
    : QDialog(parent), document(doc), output(outputIndex), band(bandIndex), m_showQ(showQ)
{
    if (doc)
        maxBand = doc->PeqBandsInUse() - 1;
    BuildControls();
}

// Without this, the CFocusEdit children could emit focusLost while they are destroyed, and that
// would call the edit handlers on a partly destroyed dialog.
CParametricControl::~CParametricControl()
{
    // The children outlive this part of the object; a focus change while they
    // are torn down must not reach the handlers here.
    for (QObject* child : children())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// Positions and sizes are in dialog units, which CDialogLayout turns into pixels.
void CParametricControl::BuildControls()
{
    setWindowTitle(QStringLiteral("PEQ filter settings"));
    setModal(true);
    CDialogLayout layout(this);
    layout.SetClientSize(270, 184);

    m_bandLabel = layout.Place(new QLabel(this), 10, 8, 48, 14);
    m_bandLabel->setAlignment(Qt::AlignCenter);
    m_bandLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_bandLabel->setAutoFillBackground(true);
    {
        // The band label stands out on white.
        QPalette pal = m_bandLabel->palette();
        pal.setBrush(QPalette::Window, DisplayPalette().Brush(10));
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
        m_bandLabel->setPalette(pal);
    }
    // Both buttons show arrow icons, and their tooltips carry the direction.
    m_down = layout.Place(new QPushButton(this), 66, 4, 24, 20);
    m_up = layout.Place(new QPushButton(this), 94, 4, 24, 20);
    m_down->setIcon(MakeDoubleArrowIcon(false));
    m_up->setIcon(MakeDoubleArrowIcon(true));
    for (QPushButton* b : {m_down, m_up})
        b->setIconSize(QSize(32, 32));
    m_down->setToolTip(QStringLiteral("Dn"));
    m_up->setToolTip(QStringLiteral("Up"));

    layout.Place(new QGroupBox(QStringLiteral("Frequency"), this), 7, 28, 182, 50);
    m_freqEdit = layout.Place(new CFocusEdit(this), 72, 40, 48, 14);
    m_freqEdit->setAlignment(Qt::AlignCenter);
    m_freqLow = layout.Place(new QLabel(QStringLiteral("Low"), this), 14, 43, 52, 8);
    m_freqLow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_freqHigh = layout.Place(new QLabel(QStringLiteral("High"), this), 128, 43, 54, 8);
    m_freqHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_freqBar = layout.Place(new QScrollBar(Qt::Horizontal, this), 14, 60, 168, 10);
    m_freqBar->setSingleStep(1);
    m_freqBar->setPageStep(kOctave);

    m_widthGroup = layout.Place(new QGroupBox(QStringLiteral("Q"), this), 7, 82, 182, 50);
    m_widthEdit = layout.Place(new CFocusEdit(this), 72, 94, 48, 14);
    m_widthEdit->setAlignment(Qt::AlignCenter);
    auto* widthLow = layout.Place(new QLabel(QStringLiteral("Low"), this), 14, 97, 30, 8);
    widthLow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* widthHigh = layout.Place(new QLabel(QStringLiteral("High"), this), 152, 97, 30, 8);
    widthHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_widthBar = layout.Place(new QScrollBar(Qt::Horizontal, this), 14, 114, 168, 10);
    m_widthBar->setSingleStep(1);
    // A page step on the width bar is ten width indices.
    m_widthBar->setPageStep(kWidthPage);
    // Left arrow means a line to the left, as on any horizontal bar (Qt
    // inverts a scroll bar's keys by default).
    m_freqBar->setInvertedControls(false);
    m_widthBar->setInvertedControls(false);

    m_typeList = layout.Place(new CReadOnlyCombo(this), 7, 138, 110, 14);
    m_flat = layout.Place(new QCheckBox(QStringLiteral("Flat"), this), 126, 139, 40, 12);
    m_typeHint = layout.Place(new QLabel(QStringLiteral("Set Filter Flat to Change"), this), 7, 156, 120, 8);

    layout.Place(new QGroupBox(QStringLiteral("Gain"), this), 196, 4, 67, 176);
    m_gainEdit = layout.Place(new CFocusEdit(this), 203, 16, 53, 14);
    m_gainEdit->setAlignment(Qt::AlignCenter);
    // The fader is only moved to a point converted from dialog units, not sized through the
    // layout.
    m_fader = new CFaderCtrl(this, kGainFaderId);
    m_fader->move(layout.ToPixels(208, 34, 0, 0).topLeft());
    m_setZero = layout.Place(new QPushButton(QStringLiteral("Set 0dB"), this), 203, 162, 53, 14);

    m_done = layout.Place(new QPushButton(QStringLiteral("Done"), this), 132, 166, 57, 14);
    ConnectControls();
}

void CParametricControl::ConnectControls()
{
    // The tab order runs from frequency to width to gain, then to the flat box and type, then to
    // the band buttons and Done.
    setTabOrder(m_freqEdit, m_freqBar);
    setTabOrder(m_freqBar, m_widthEdit);
    setTabOrder(m_widthEdit, m_widthBar);
    setTabOrder(m_widthBar, m_gainEdit);
    setTabOrder(m_gainEdit, m_fader);
    setTabOrder(m_fader, m_setZero);
    setTabOrder(m_setZero, m_flat);
    setTabOrder(m_flat, m_typeList);
    setTabOrder(m_typeList, m_down);
    setTabOrder(m_down, m_up);
    setTabOrder(m_up, m_done);

    // actionTriggered is emitted before the bar applies the step. The handlers can therefore set
    // the value from the document and then correct the thumb.
    connect(m_freqBar, &QScrollBar::actionTriggered, this, &CParametricControl::OnFreqBarAction);
    connect(m_widthBar, &QScrollBar::actionTriggered, this, &CParametricControl::OnWidthBarAction);
    // Both signals go to OnFader, so the gain follows the thumb during a drag as well as on
    // release.
    connect(m_fader, &CFaderCtrl::faderMoving, this, &CParametricControl::OnFader);
    connect(m_fader, &CFaderCtrl::faderMoved, this, &CParametricControl::OnFader);
    connect(m_setZero, &QPushButton::clicked, this, &CParametricControl::OnSetZero);
    connect(m_flat, &QCheckBox::clicked, this, &CParametricControl::OnFlat);
    connect(m_down, &QPushButton::clicked, this, [this] { OnStep(-1); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnStep(+1); });
    connect(m_done, &QPushButton::clicked, this, [this] { accept(); });
    // The typed values reach the document only when their field loses focus.
    connect(m_freqEdit, &CFocusEdit::focusLost, this, &CParametricControl::OnFreqEditDone);
    connect(m_widthEdit, &CFocusEdit::focusLost, this, &CParametricControl::OnWidthEditDone);
    connect(m_gainEdit, &CFocusEdit::focusLost, this, &CParametricControl::OnGainEditDone);
    // activated fires only for a choice the user makes, not for the setCurrentIndex calls in
    // Refresh.
    connect(m_typeList, &QComboBox::activated, this, &CParametricControl::OnTypeChosen);
}

// The flag keeps OnInitDialog to the first show, so hiding and showing again does not rebuild the
// type list.
void CParametricControl::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CParametricControl::OnInitDialog()
{
    m_fader->SetChannelBitmap(MakeFaderChannelBitmap(), true, CFaderCtrl::kSampleColour, 0, 0);
    m_fader->SetThumbBitmap(MakeFaderThumbBitmap(false), MakeFaderThumbBitmap(true), true, MakeRgb(255, 0, 255));
    m_fader->SetRange(0, kFaderMax);
    // Refresh, called below, places the thumb from the stored gain whenever there is a document.
    m_fader->SetPos(100);
    m_fader->SetMargin(23, 0, 0, 0);
    // The default position is 150, which is 0 dB.
    m_fader->SetDefaultPos(kFaderZeroDb);

    m_typeList->clear();
    // Each entry carries its type code as item data, and Refresh finds the current type's entry by
    // that data.
    for (int type : kListedTypes)
        m_typeList->addItem(ToQ(FormatFilterType(type)), type);
    Refresh();
    // The title is set once, here, from the showQ mode that the constructor was given.
    if (m_showQ == 0)
        m_widthGroup->setTitle(QStringLiteral("BandWd"));
}

// For example, with m_widthMax 120, a width index of 90 is drawn at 120 - 90 = 30. A phase band's
// index is used as the position directly.
int CParametricControl::WidthBarPosition(int width) const
{
    // Right is always "more": a larger phase angle, or a higher Q (narrower band).
    return m_filterType == FilterPhase ? width : m_widthMax - width;
}

// The ranges are read again on each call, because the band or its type may have changed since the
// last one.
void CParametricControl::Refresh()
{
    if (!document)
        return;
    m_filterType = document->GetPeqType(output, band);
    const ParameterRange freqRange = GetParameterRange(ParamFrequency, m_filterType);
    const ParameterRange widthRange = GetParameterRange(ParamWidth, m_filterType);
    const ParameterRange gainRange = GetParameterRange(ParamPeqGain, m_filterType);
    m_freqMin = freqRange.min;
    m_freqMax = freqRange.max;
    m_widthMin = widthRange.min;
    m_widthMax = widthRange.max;
    m_gainMin = gainRange.min;
    m_gainMax = gainRange.max;

    const int freq = document->GetPeqFreq(output, band);
    m_freqLow->setText(ToQ(FormatFrequency(m_freqMin)));
    m_freqHigh->setText(ToQ(FormatFrequency(m_freqMax)));
    // Signals stay blocked while the range and value change, so that setting the bar does not
    // reach the handlers.
    m_freqBar->blockSignals(true);
    m_freqBar->setRange(m_freqMin, m_freqMax);
    m_freqBar->setValue(freq);
    m_freqBar->blockSignals(false);
    m_freqEdit->setText(ToQ(FormatFrequency(freq)));

    const int width = document->GetPeqWidth(output, band);
    m_widthBar->blockSignals(true);
    // The bar always starts at 0 and spans as many positions as the type has width indices.
    m_widthBar->setRange(0, m_widthMax - m_widthMin);
    m_widthBar->setValue(WidthBarPosition(width));
    m_widthBar->blockSignals(false);
    m_widthEdit->setText(ToQ(FormatWidth(width, m_filterType, m_showQ)));
    // A type whose width range is a single value has a fixed width, so its bar and field are
    // disabled.
    const bool widthAdjustable = m_widthMin != m_widthMax;
    m_widthBar->setEnabled(widthAdjustable);
    m_widthEdit->setEnabled(widthAdjustable);

    const int gain = document->GetPeqGain(output, band);
    m_fader->SetPos(kFaderZeroDb - gain);
    // A gain range of 0 to 0 marks a type without gain, and its gain controls are all disabled.
    const bool hasGain = !(m_gainMin == 0 && m_gainMax == 0);
    m_fader->Enable(hasGain);
    m_gainEdit->setEnabled(hasGain);
    m_setZero->setEnabled(hasGain);
    m_gainEdit->setText(ToQ(FormatPeqGain(gain, m_filterType)));

    // The type can be changed only while the band is flat (bypassed). The hint is shown enabled
    // whenever it is not.
    const bool flat = document->GetPeqBypass(output, band) != 0;
    m_flat->setChecked(flat);
    m_typeList->setEnabled(flat);
    m_typeHint->setEnabled(!flat);

    setWindowTitle(QStringLiteral("PEQ %1 filter settings").arg(band + 1));
    m_bandLabel->setText(QStringLiteral("PEQ %1").arg(band + 1));

    // The buttons are disabled at the ends of the band range, so OnStep never leaves it.
    m_down->setEnabled(band > 0);
    m_up->setEnabled(band != maxBand);

    // A type with no list entry, such as crossover types 3 and 4, gets -1 from findData, and the
    // list keeps its previous entry.
    const int entry = m_typeList->findData(m_filterType);
    if (entry >= 0)
        m_typeList->setCurrentIndex(entry);
}

// ScrolledValue turns the bar action into a new index from the stored frequency, a line step of 1,
// a page step of one octave and the thumb position. An empty result means that the action changes
// nothing.
void CParametricControl::OnFreqBarAction(int action)
{
    if (!document)
        return;
    const std::optional<int> wanted = ScrolledValue(ScrollCodeOf(action), document->GetPeqFreq(output, band), 1,
                                                    kOctave, m_freqBar->sliderPosition());
    if (wanted) {
        document->SetPeqFreq(ClampScrolledIndex(*wanted, m_freqMin, m_freqMax), output, band);
        Refresh();
    }
    // The bar applies its own step after this; the stored value wins.
    m_freqBar->setSliderPosition(document->GetPeqFreq(output, band));
}

// A width edit follows the same sequence as a frequency edit: compute the wanted index, store it
// clamped, then set the thumb from the stored value.
void CParametricControl::OnWidthBarAction(int action)
{
    if (!document)
        return;
    const int width = document->GetPeqWidth(output, band);
    const ScrollCode code = ScrollCodeOf(action);
    const int thumb = m_widthBar->sliderPosition();
    // The bar runs from low to high Q, i.e. downwards through the width
    // index, except for the phase type whose index is the angle itself.
    const std::optional<int> wanted = m_filterType == FilterPhase
                                          ? ScrolledValue(code, width, 1, kWidthPage, thumb)
                                          : ScrolledValue(code, width, -1, -kWidthPage, m_widthMax - thumb);
    // For example, with m_widthMax 120, a thumb dragged to 30 is read as index 120 - 30 = 90. A
    // line step to the right subtracts 1 from the index, which gives a narrower band.
    if (wanted) {
        document->SetPeqWidth(ClampTo(*wanted, m_widthMin, m_widthMax), output, band);
        Refresh();
    }
    m_widthBar->setSliderPosition(WidthBarPosition(document->GetPeqWidth(output, band)));
}

// The position counts down from the type's highest gain, and negative positions count as 0. For a
// type whose highest gain is 150 (+15.0 dB), position 90 gives 150 - 90 = 60, which is +6.0 dB.
void CParametricControl::OnFader(int /*id*/, int pos)
{
    if (!document)
        return;
    const int p = std::max(pos, 0);
    // Positions below the type's lowest gain all give that lowest gain
    // (a shelf bottoms out at -15.0 dB from position 300 on).
    document->SetPeqGain(m_gainMax - std::min(p, m_gainMax - m_gainMin), output, band);
    Refresh();
}

// The gain is set to 0 without a range check. The button is disabled for types without gain, whose
// range is 0 to 0.
void CParametricControl::OnSetZero()
{
    if (!document)
        return;
    document->SetPeqGain(0, output, band);
    Refresh();
}

// The partial state is folded into unchecked, so the stored bypass is only ever 0 or 1.
void CParametricControl::OnFlat()
{
    if (!document)
        return;
    if (m_flat->checkState() == Qt::PartiallyChecked)
        m_flat->setCheckState(Qt::Unchecked);
    document->SetPeqBypass(m_flat->isChecked() ? 1 : 0, output, band);
    Refresh();
}

// OnStep needs no document, because Refresh returns early without one. At either end the band
// stays where it is.
void CParametricControl::OnStep(int delta)
{
    if (delta < 0 && band > 0)
        --band;
    else if (delta > 0 && band < maxBand)
        ++band;
    Refresh();
}

// Text that does not parse changes nothing. Refresh then writes the stored frequency back over the
// typed text.
void CParametricControl::OnFreqEditDone()
{
    if (!document)
        return;
    if (const std::optional<int> n = ParseFrequency(m_freqEdit->text().toStdString(), m_filterType))
        document->SetPeqFreq(ClampTo(*n, m_freqMin, m_freqMax), output, band);
    Refresh();
}

// The width text is read with the same showQ mode it was written in, so a Q or a bandwidth is
// parsed as the field shows it.
void CParametricControl::OnWidthEditDone()
{
    if (!document)
        return;
    if (const std::optional<int> w = ParseWidth(m_widthEdit->text().toStdString(), m_filterType, m_showQ))
        document->SetPeqWidth(ClampTo(*w, m_widthMin, m_widthMax), output, band);
    Refresh();
}

// The parsed gain is clamped to the band type's own gain range before it is stored.
void CParametricControl::OnGainEditDone()
{
    if (!document)
        return;
    if (const std::optional<int> g = ParsePeqGain(m_gainEdit->text().toStdString(), m_filterType))
        document->SetPeqGain(ClampTo(*g, m_gainMin, m_gainMax), output, band);
    Refresh();
}

// A type change is accepted only for a flat band and only when the chosen type differs from the
// stored one.
void CParametricControl::OnTypeChosen(int index)
{
    if (!document)
        return;
    const QVariant data = m_typeList->itemData(index);
    if (data.isValid()) {
        const int type = data.toInt();
        if (type != m_filterType && document->GetPeqBypass(output, band) != 0) {
            // The type and the values fitted to it are one step to undo.
            const CKorvelerDoc::EditScope edit(*document, document->CurrentKey(EditKind::PeqType, output, band));
            document->SetPeqType(type, output, band);
            // A fresh shelf or VariQ starts near Q 0.71, a fresh PEQ near Q 3.
            int width = document->GetPeqWidth(output, band);
            if (type == FilterLowShelf || type == FilterHighShelf || type == FilterVariQLowPass ||
                type == FilterVariQHighPass)
                width = 90;
            else if (type == FilterPeq)
                width = 65;
            // Values the new type cannot take (an elliptic's fixed width, a
            // shelf's narrower gain, a phase band's higher lowest frequency)
            // are brought into its range, so the unit never gets them.
            width = GetParameterRange(ParamWidth, type).Clamp(width);
            // Each value is written back only when it changed, which keeps edits that have no
            // effect out of the undo step.
            if (width != document->GetPeqWidth(output, band))
                document->SetPeqWidth(width, output, band);
            const int freq = document->GetPeqFreq(output, band);
            const int freqInRange = GetParameterRange(ParamFrequency, type).Clamp(freq);
            if (freqInRange != freq)
                document->SetPeqFreq(freqInRange, output, band);
            // A type without gain ignores the stored gain; it is kept for a
            // later change back.
            const ParameterRange gainRange = GetParameterRange(ParamPeqGain, type);
            const int gain = document->GetPeqGain(output, band);
            // A type without gain (range 0 to 0) would clamp the gain to 0, so its stored gain is
            // left alone.
            if (!(gainRange.min == 0 && gainRange.max == 0) && gainRange.Clamp(gain) != gain)
                document->SetPeqGain(gainRange.Clamp(gain), output, band);
        }
    }
    // After a refused choice, this puts the list back to the stored type.
    Refresh();
}

// Enter is handled here before QDialog's own handling sees it. Leaving the field then applies its
// text through focusLost.
void CParametricControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter applies the field by moving on; the dialog stays open.
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept and reject both end here. Only the field with focus can still hold text that has not been
// applied, because the other fields applied theirs when they lost focus.
void CParametricControl::done(int result)
{
    // Text typed and closed with Escape is still applied, as leaving the
    // field would have applied it.
    if (m_freqEdit->hasFocus())
        OnFreqEditDone();
    else if (m_widthEdit->hasFocus())
        OnWidthEditDone();
    else if (m_gainEdit->hasFocus())
        OnGainEditDone();
    QDialog::done(result);
}
