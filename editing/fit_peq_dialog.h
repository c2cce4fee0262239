#pragma once
// CFitPeqDialog: "Fit PEQ to Target..." for one output. The user picks the
// range, the target (flat, a tilt or a file), the bands that may change,
// the kinds of band, the largest boost and the Q limits; "Fit" runs the fit
// on a copy of the output's values and shows the RMS error before and
// after; "Apply" closes the dialog with the bands, which the page sets as
// one undo step. Nothing reaches the document before "Apply".
#include "dsp/peq_fit.h"
#include "editing/measurement_overlay.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class CFitPeqDialog : public QDialog {
    Q_OBJECT
public:
    CFitPeqDialog(const OutputPathParams& output, const OutputCurves& curves, int outputIndex,
                  QWidget* parent = nullptr);

    // After "Apply": the output's first eight bands as fitted, and the
    // target files chosen (to be remembered with the document).
    const std::array<PeqBandParams, kUnitBands>& FittedBands() const { return m_result.bands; }
    const PeqFitResult& Result() const { return m_result; }
    const OutputCurveFiles& CurveFiles() const { return m_curves.files; }

    // The options as the controls hold them.
    PeqFitOptions Options() const;

private:
    void BuildControls(int outputIndex);
    void OnTargetKind(int index);
    void OnChooseTargetFile();
    void OnFit();

    OutputPathParams m_output;
    OutputCurves m_curves;
    PeqFitResult m_result;
    QDoubleSpinBox* m_from = nullptr;
    QDoubleSpinBox* m_to = nullptr;
    QComboBox* m_targetKind = nullptr;
    QDoubleSpinBox* m_tilt = nullptr;
    QPushButton* m_targetFile = nullptr;
    QLabel* m_targetName = nullptr;
    std::array<QCheckBox*, kUnitBands> m_bands{};
    QCheckBox* m_peak = nullptr;
    QCheckBox* m_lowShelf = nullptr;
    QCheckBox* m_highShelf = nullptr;
    QDoubleSpinBox* m_maxBoost = nullptr;
    QDoubleSpinBox* m_minQ = nullptr;
    QDoubleSpinBox* m_maxQ = nullptr;
    QLabel* m_resultText = nullptr;
    QPushButton* m_fitButton = nullptr;
    QPushButton* m_applyButton = nullptr;
};
