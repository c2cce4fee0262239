/*
 * Runs the dialog that fits one output's PEQ bands to a target curve, working only on its own
 * copies of the output's values and curves. BuildControls lays out the range, target, band, kind,
 * boost and Q controls, sets their starting values and wires their signals. OnTargetKind enables
 * just the controls of the chosen target, and OnChooseTargetFile loads a new target into the
 * copied curves. OnFit builds Options(), calls FitPeq and keeps the result in m_result, which the
 * opener reads after accept. Apply is enabled only by a successful fit, and every settings change
 * disables it again, so Apply can only accept a fit made with the controls as they stand.
 */
#include "editing/fit_peq_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These values are the combo box's item indices in the order the items are added in BuildControls;
// reordering the items breaks the mapping.
enum TargetKind { kTargetFlat = 0, kTargetTilt = 1, kTargetFile = 2 };

// Range and decimals are set before the value because QDoubleSpinBox clamps and rounds setValue to
// them; with the default 0..99.99 range a starting value of 24000 would be cut to 99.99.
QDoubleSpinBox* Spin(const char* name, double lo, double hi, double value, int decimals, const char* suffix)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setValue(value);
    s->setSuffix(QString::fromLatin1(suffix));
    return s;
}

QCheckBox* Box(const QString& text, const char* name, bool checked)
{
    auto* b = new QCheckBox(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    return b;
}

// Values from 1000 up are shown in kHz with two decimals, the rest in Hz with one: 2500 gives
// "2.50 kHz", 440 gives "440.0 Hz".
QString Hz(double hz)
{
    return hz >= 1000.0 ? QString::number(hz / 1000.0, 'f', 2) + " kHz" : QString::number(hz, 'f', 1) + " Hz";
}

} // namespace

// The output and curves are copied, so nothing the dialog does reaches the caller's data until the
// caller reads the results.
CFitPeqDialog::CFitPeqDialog(const OutputPathParams& output, const OutputCurves& curves, int outputIndex,
                             QWidget* parent)
    : QDialog(parent), m_output(output), m_curves(curves)
{
    setObjectName(QStringLiteral("fitPeqDialog"));
    // outputIndex counts from zero; the title shows it from one.
    setWindowTitle(QStringLiteral("Fit PEQ to Target - Output %1").arg(outputIndex + 1));
    BuildControls(outputIndex);
}

void CFitPeqDialog::BuildControls(int /*outputIndex*/)
{
    double from, to;
    // The starting range comes from the output's crossover; a value outside 10..24000 Hz is
    // clamped by the spin boxes below.
    DefaultFitRange(m_output.filters.crossover, from, to);
    auto* form = new QFormLayout;
    m_from = Spin("fromEdit", 10.0, 24000.0, from, 1, " Hz");
    m_to = Spin("toEdit", 10.0, 24000.0, to, 1, " Hz");
    auto* range = new QHBoxLayout;
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("to")));
    range->addWidget(m_to);
    form->addRow(QStringLiteral("Range:"), range);

    m_targetKind = new QComboBox;
    m_targetKind->setObjectName(QStringLiteral("targetList"));
    m_targetKind->addItems({QStringLiteral("Flat"), QStringLiteral("Tilt"), QStringLiteral("Target File")});
    // The remembered tilt is the starting value, clamped to the spin box's ±3 dB/oct.
    m_tilt = Spin("tiltEdit", -3.0, 3.0, m_curves.files.tiltDbPerOctave, 2, " dB/oct");
    m_targetFile = new QPushButton(QStringLiteral("Choose..."));
    m_targetFile->setObjectName(QStringLiteral("targetFileButton"));
    m_targetName = new QLabel(QFileInfo(QString::fromStdString(m_curves.files.target)).fileName());
    auto* target = new QHBoxLayout;
    target->addWidget(m_targetKind);
    target->addWidget(m_tilt);
    target->addWidget(m_targetFile);
    target->addWidget(m_targetName, 1);
    form->addRow(QStringLiteral("Target:"), target);

    const std::array<bool, kUnitBands> change = DefaultBandsToChange(m_output.filters);
    auto* bands = new QHBoxLayout;
    for (int b = 0; b < kUnitBands; ++b) {
        // The empty name is replaced on the next line by a one-based name such as "bandBox1".
        m_bands[static_cast<std::size_t>(b)] = Box(QString::number(b + 1), "", change[static_cast<std::size_t>(b)]);
        m_bands[static_cast<std::size_t>(b)]->setObjectName(QStringLiteral("bandBox%1").arg(b + 1));
        bands->addWidget(m_bands[static_cast<std::size_t>(b)]);
    }
    form->addRow(QStringLiteral("Bands:"), bands);
    auto* kinds = new QHBoxLayout;
    m_peak = Box(QStringLiteral("Peak"), "peakBox", true);
    m_lowShelf = Box(QStringLiteral("Low Shelf"), "lowShelfBox", true);
    m_highShelf = Box(QStringLiteral("High Shelf"), "highShelfBox", true);
    kinds->addWidget(m_peak);
    kinds->addWidget(m_lowShelf);
    kinds->addWidget(m_highShelf);
    form->addRow(QStringLiteral("Kinds:"), kinds);
    m_maxBoost = Spin("maxBoostEdit", 0.0, 15.0, 6.0, 1, " dB");
    form->addRow(QStringLiteral("Largest boost:"), m_maxBoost);
    m_minQ = Spin("minQEdit", 0.25, 128.0, 0.5, 2, "");
    m_maxQ = Spin("maxQEdit", 0.25, 128.0, 10.0, 2, "");
    auto* q = new QHBoxLayout;
    q->addWidget(m_minQ);
    q->addWidget(new QLabel(QStringLiteral("to")));
    q->addWidget(m_maxQ);
    form->addRow(QStringLiteral("Q:"), q);

    m_resultText = new QLabel(QStringLiteral("Press Fit to fit the bands."));
    m_resultText->setObjectName(QStringLiteral("resultText"));
    m_resultText->setWordWrap(true);
    auto* buttons = new QDialogButtonBox;
    // Fit has the action role, so pressing it does not close the dialog; Apply has the accept role
    // and so emits accepted, which closes it through accept.
    m_fitButton = buttons->addButton(QStringLiteral("Fit"), QDialogButtonBox::ActionRole);
    m_fitButton->setObjectName(QStringLiteral("fitButton"));
    m_applyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setEnabled(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_resultText);
    layout->addWidget(buttons);

    // A remembered target file wins, then a non-zero tilt, else flat: tilt 0.5 with no file starts
    // on Tilt.
    const int kind = !m_curves.files.target.empty()
                         ? kTargetFile
                         : (m_curves.files.tiltDbPerOctave != 0.0 ? kTargetTilt : kTargetFlat);
    // The index is set before the signals are connected, so no slot runs; OnTargetKind is called
    // directly to set the enabled states, and the stale handler does not fire during construction.
    m_targetKind->setCurrentIndex(kind);
    OnTargetKind(kind);
    connect(m_targetKind, &QComboBox::currentIndexChanged, this, &CFitPeqDialog::OnTargetKind);
    connect(m_targetFile, &QPushButton::clicked, this, &CFitPeqDialog::OnChooseTargetFile);
    connect(m_fitButton, &QPushButton::clicked, this, &CFitPeqDialog::OnFit);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any change of the settings asks for a new fit before Apply.
    const auto stale = [this] { m_applyButton->setEnabled(false); };
    for (QDoubleSpinBox* s : {m_from, m_to, m_tilt, m_maxBoost, m_minQ, m_maxQ})
        connect(s, &QDoubleSpinBox::valueChanged, this, stale);
    for (QCheckBox* b : m_bands)
        connect(b, &QCheckBox::toggled, this, stale);
    for (QCheckBox* b : {m_peak, m_lowShelf, m_highShelf})
        connect(b, &QCheckBox::toggled, this, stale);
    connect(m_targetKind, &QComboBox::currentIndexChanged, this, stale);
}

void CFitPeqDialog::OnTargetKind(int index)
{
    m_tilt->setEnabled(index == kTargetTilt);
    m_targetFile->setEnabled(index == kTargetFile);
    m_targetName->setEnabled(index == kTargetFile);
}

void CFitPeqDialog::OnChooseTargetFile()
{
    // A cancelled file dialog returns an empty path and leaves everything as it was.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Target Curve"), QString(),
                                                      QStringLiteral("Curves (*.txt *.frd *.csv);;All Files (*)"));
    if (path.isEmpty())
        return;
    // Only the target path changes in this copy, and the loaded curves are applied only on
    // success, so a failed load keeps the previous target and shows the loader's error instead.
    OutputCurveFiles files = m_curves.files;
    files.target = path.toStdString();
    const OutputCurves loaded = LoadOutputCurves(files);
    if (!loaded.error.isEmpty()) {
        m_resultText->setText(loaded.error);
        return;
    }
    // Only the target curve is taken from the load; the measured curve kept by the dialog stays as
    // it was.
    m_curves.target = loaded.target;
    m_curves.files.target = files.target;
    m_targetName->setText(QFileInfo(path).fileName());
    // A new target makes any earlier fit stale.
    m_applyButton->setEnabled(false);
}

PeqFitOptions CFitPeqDialog::Options() const
{
    PeqFitOptions o;
    o.fromHz = m_from->value();
    o.toHz = m_to->value();
    for (std::size_t b = 0; b < m_bands.size(); ++b)
        o.mayChange[b] = m_bands[b]->isChecked();
    o.allowPeak = m_peak->isChecked();
    o.allowLowShelf = m_lowShelf->isChecked();
    o.allowHighShelf = m_highShelf->isChecked();
    o.maxBoostDb = m_maxBoost->value();
    // Q limits are ordered here, so min 12 and max 2 give the range 2..12; the frequency range is
    // passed as entered.
    o.minQ = std::min(m_minQ->value(), m_maxQ->value());
    o.maxQ = std::max(m_minQ->value(), m_maxQ->value());
    return o;
}

void CFitPeqDialog::OnFit()
{
    // Disabling first means each early return below leaves no earlier fit that Apply could accept.
    m_applyButton->setEnabled(false);
    const int kind = m_targetKind->currentIndex();
    if (kind == kTargetFile && m_curves.files.target.empty()) {
        m_resultText->setText(QStringLiteral("Choose a target file first."));
        return;
    }
    // For Flat or Tilt the file path is dropped, so CurveFiles reports no file; the tilt is kept
    // only when Tilt is chosen.
    if (kind != kTargetFile)
        m_curves.files.target.clear();
    m_curves.files.tiltDbPerOctave = kind == kTargetTilt ? m_tilt->value() : 0.0;
    // Flat is a tilt of 0; for Target File the curve loaded earlier stays as the target.
    if (kind != kTargetFile)
        m_curves.target = TiltTarget(m_curves.files.tiltDbPerOctave);
    // The measurement is checked after the target settings are stored, so those settings persist
    // even when the fit cannot run.
    if (!m_curves.measured) {
        m_resultText->setText(QStringLiteral("Import a measurement first."));
        return;
    }
    const PeqFitOptions options = Options();
    // The fit works on the dialog's copy of the output, not on the document.
    const PeqFitResult r = FitPeq(m_output, *m_curves.measured, m_curves.target, options);
    // Each failing status shows its message and returns without touching m_result, and Apply stays
    // disabled.
    switch (r.status) {
    case PeqFitStatus::Ok: break;
    case PeqFitStatus::NoRange: m_resultText->setText(QStringLiteral("The range holds no frequency.")); return;
    case PeqFitStatus::RangeNotCovered:
        m_resultText->setText(QStringLiteral("The measurement or the target does not cover the range."));
        return;
    case PeqFitStatus::NothingToChange:
        m_resultText->setText(QStringLiteral("No band and no kind of band may change."));
        return;
    }
    m_result = r;
    // For example "RMS error 100.0 Hz to 2.50 kHz: before 3.12 dB, after 0.85 dB".
    m_resultText->setText(QStringLiteral("RMS error %1 to %2: before %3 dB, after %4 dB")
                              .arg(Hz(options.fromHz), Hz(options.toHz))
                              .arg(r.rmsBeforeDb, 0, 'f', 2)
                              .arg(r.rmsAfterDb, 0, 'f', 2));
    m_applyButton->setEnabled(true);
}
