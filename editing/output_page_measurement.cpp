// The output page's measurement: importing it, showing it with its
// prediction and target, and fitting the bands to the target.
#include "editing/output_page.h"

#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "editing/fit_peq_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace {

// Curve files are remembered for outputs 1 and 2, the ones the unit has.
bool HasCurveFiles(int outputIndex) { return outputIndex >= 0 && outputIndex < 2; }

} // namespace

// The three actions are offered only for outputs 0 and 1. Clear and Fit stay disabled until the
// page holds a loaded measurement.
void COutputPage::AddMeasurementActions(QMenu& menu)
{
    if (!HasCurveFiles(m_outputIndex))
        return;
    menu.addSeparator();
    QAction* import = menu.addAction(QStringLiteral("Import Measurement..."));
    import->setObjectName(QStringLiteral("importMeasurementAction"));
    connect(import, &QAction::triggered, this, &COutputPage::OnImportMeasurement);
    QAction* clear = menu.addAction(QStringLiteral("Clear Measurement"));
    clear->setObjectName(QStringLiteral("clearMeasurementAction"));
    clear->setEnabled(m_curves.measured.has_value());
    connect(clear, &QAction::triggered, this, &COutputPage::OnClearMeasurement);
    QAction* fit = menu.addAction(QStringLiteral("Fit PEQ to Target..."));
    fit->setObjectName(QStringLiteral("fitPeqAction"));
    fit->setEnabled(m_curves.measured.has_value());
    connect(fit, &QAction::triggered, this, &COutputPage::OnFitPeq);
}

// Returns an empty string on success and the loader's error text otherwise. The document changes
// only once the load yields a measurement, so a failed import leaves the stored files and the
// shown curves as they were.
QString COutputPage::ImportMeasurement(const QString& path)
{
    if (!m_document || !HasCurveFiles(m_outputIndex))
        return QStringLiteral("No output to show a measurement on.");
    // This is a copy, so a file that fails to load never reaches the document.
    OutputCurveFiles files = m_document->curveFiles.outputs[static_cast<std::size_t>(m_outputIndex)];
    files.measurement = QFileInfo(path).absoluteFilePath().toStdString();
    const OutputCurves loaded = LoadOutputCurves(files);
    if (!loaded.measured)
        return loaded.error;
    m_document->curveFiles.outputs[static_cast<std::size_t>(m_outputIndex)] = files;
    // The curves' file is saved with the document: the change asks for a save.
    m_document->SetModifiedFlag();
    // m_curves then names the same files as the document, so UpdateMeasurementOverlay does not
    // load them again.
    m_curves = loaded;
    DrawResponse();
    return {};
}

void COutputPage::OnImportMeasurement()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Measurement"), QString(),
                                     QStringLiteral("Measurements (*.txt *.frd *.csv);;All Files (*)"));
    // The dialog gives an empty path when it is cancelled.
    if (path.isEmpty())
        return;
    const QString error = ImportMeasurement(path);
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Import Measurement"), error);
}

void COutputPage::OnClearMeasurement()
{
    if (!m_document || !HasCurveFiles(m_outputIndex))
        return;
    // This clears the output's whole set of curve files, target and tilt included. The redraw then
    // finds that they differ from m_curves.files and reloads from the emptied set.
    m_document->curveFiles.outputs[static_cast<std::size_t>(m_outputIndex)] = {};
    m_document->SetModifiedFlag();
    DrawResponse();
}

void COutputPage::OnFitPeq()
{
    // The curves as the document names them now (a file opened since the
    // last drawing may name others).
    UpdateMeasurementOverlay();
    if (!m_document || !m_curves.measured)
        return;
    // Nothing is written unless the dialog is accepted.
    CFitPeqDialog dialog(OutputPathOf(*m_document, m_outputIndex), m_curves, m_outputIndex, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A reference this time: the target and tilt chosen in the dialog are stored, while the
    // measurement file is kept.
    OutputCurveFiles& files = m_document->curveFiles.outputs[static_cast<std::size_t>(m_outputIndex)];
    files.target = dialog.CurveFiles().target;
    files.tiltDbPerOctave = dialog.CurveFiles().tiltDbPerOctave;
    // The fitted bands go into the current preset, and ShowDocumentValues then shows them.
    m_document->SetUnitBandsOf(m_document->currentPreset, m_outputIndex, dialog.FittedBands());
    ShowDocumentValues();
}

void COutputPage::UpdateMeasurementOverlay()
{
    // The overlay is hidden first, so that with no document or no curve files for the output it is
    // not drawn.
    m_overlay.shown = false;
    if (!m_document || !HasCurveFiles(m_outputIndex))
        return;
    const OutputCurveFiles& files = m_document->curveFiles.outputs[static_cast<std::size_t>(m_outputIndex)];
    if (!(files == m_curves.files))
        m_curves = LoadOutputCurves(files);
    ComputeMeasurementOverlay(OutputPathOf(*m_document, m_outputIndex), m_curves, m_overlay);
}
