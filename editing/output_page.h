#pragma once
// COutputPage: one output of the current preset on the unit sheet - the
// crossover, delay, eight PEQ bands in five scrolling rows, the limiter, both
// outputs' gain, mute, polarity and level meters, the amplifier temperature
// and the response graph with its draggable band handles.
//
// The page keeps no settings: every change goes through a document setter
// and the controls are re-read from the document afterwards, so a value the
// setter clamped shows as stored. The page lays out and wires its controls;
// the rules live beside it: CGraphController (graph geometry and mouse
// protocol), COutputBands (the document's bands as the graph sees them),
// CMeterPollSchedule (when the unit is read), meter_logic (meter and
// temperature rules) and the typed-value parsers of dsp/scales.
//
// Every control has an object name (see the constructor's layout): tests and
// tools find them with findChild, e.g. "freqButton2" for row 2's frequency.
#include "dsp/response.h"
#include "editing/display_options.h"
#include "editing/graph_controller.h"
#include "editing/measurement_overlay.h"
#include "editing/meter_logic.h"
#include "editing/meter_poll.h"
#include "editing/output_bands.h"
#include "editing/state_button.h"

#include <QWidget>

#include <memory>
#include <optional>

class CAnchorLayout;
class CDialogLayout;
class CFaderCtrl;
class CFocusEdit;
class CGraphArea;
struct GraphViewCurves;
class CKorvelerDoc;
class CMeterView;
class CSheetImages;
class IUnitReadings;
class QCheckBox;
class QComboBox;
class QImage;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollBar;
class QSlider;
class QTimer;
class QToolButton;

class COutputPage : public QWidget {
    Q_OBJECT
public:
    // PEQ rows shown at once; a scroll bar reaches the others.
    static constexpr int kRows = 5;

    // images: the sheet's shared set; doc: the document the page edits once
    // it is initialised; display: the program's display preferences (the
    // page switches the graph's views in them).
    COutputPage(CSheetImages& images, CKorvelerDoc* doc, int outputIndex, DisplayOptions& display,
                QWidget* parent = nullptr);
    ~COutputPage() override;

    // Property-page life: the sheet initialises a page the first time it is
    // shown and activates / deactivates it as the tabs change. Only the
    // active page reads the unit.
    bool IsInitialised() const { return m_initialised; }
    void OnInitDialog();
    void OnSetActive();
    void OnKillActive();

    // The sheet opens slack larger than its least size: the page's present
    // size less slack is where its graph starts to take more room.
    void KeepOpeningSize(QSize slack);

    // Re-reads every control from the document.
    void RefreshControls();
    // Recomputes the Dirty columns, composes the graph and shows it.
    void DrawResponse();
    // Shows the document's values afresh after they changed behind the page
    // (an undo step, a file's values set directly): every column, control,
    // button and the graph.
    void ShowDocumentValues();

    // One tick of the meter timer: read the levels (and at times the
    // temperature) and draw what changed.
    void PollTick();
    void SetReadings(IUnitReadings* readings) { m_readings = readings; }
    IUnitReadings* Readings() const { return m_readings; }

    // The context menu as it would open now (the caller owns it).
    QMenu* BuildContextMenu();

    // The measurement of this output (output_page_measurement.cpp): reads
    // the file and shows it with its prediction; an empty text when it was
    // taken, else why not (the document is left as it was).
    QString ImportMeasurement(const QString& path);
    // "Fit PEQ to Target...": the dialog, then the fitted bands as one
    // undo step (sent at once while on line).
    void OnFitPeq();
    const MeasurementOverlay& Overlay() const { return m_overlay; }

    // State the controls show, for observers.
    const CGraphController& Graph() const { return m_graph; }
    int FirstBand() const { return m_firstBand; }
    // The unit is gone: the temperature shows "---°C" and the meters dark
    // with "---" over them until the next reading comes.
    void ShowNoReadings();
    // Meter value of output i: dB below the limiter threshold
    // (kNoMeterReading after ShowNoReadings).
    int MeterValue(int i) const { return m_meterValue[i]; }
    // Degrees Celsius, kNoTemperature before the first reading.
    int Temperature() const { return m_temperature; }
    const CMeterPollSchedule& PollSchedule() const { return m_poll; }
    // The page's response cache: one column per stage of this output and the
    // other outputs' crossovers, as last drawn. Marking a column Dirty makes
    // the next drawing recompute it.
    const ResponseTable& Response() const { return m_response; }
    ResponseTable& Response() { return m_response; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Layout (output_page.cpp).
    void BuildControls();
    void BuildCrossoverAndDelay(const CDialogLayout& layout);
    void BuildBandRows(const CDialogLayout& layout);
    void BuildLimiterAndTemperature(const CDialogLayout& layout);
    void BuildOutputStrips(const CDialogLayout& layout);
    void AnchorControls(const CDialogLayout& layout);
    void SetButtonLooks();
    void ConnectControls();
    void InitFaders();
    void InitLists();

    // Refreshing from the document.
    void RefreshBandRows();
    void RefreshCrossover();
    void MarkOutOfRange();
    void RefreshOutputGain(int i);
    void RefreshDelay();
    void ResetResponseColumns();
    void MarkColumnDirty(int column);
    int BandCount() const;
    ButtonLook ValueLook(int row) const;

    // Edits (output_page_edits.cpp).
    void SelectBandRow(int row);
    void EditBand(int band);
    void EditCrossover(int which);
    void EnsureSelectedBandVisible();
    bool OpenBandFromKey(QObject* watched, const QKeyEvent& key);
    void ApplyGainEdit(int i);
    void ApplyDelayEdit();
    void OnFader(int i);
    void OnDelayTrack(int value);
    void OnBandScroll(int value);
    void OnFlat(int row);
    void OnShowToggle(int row);
    void OnLevelList(int index);
    void OnMute(int i);
    void OnPolarity(int i);
    void OnCopyChannel();
    void OnPasteChannel();
    void OnGraphView(bool GraphViews::*view, bool on);

    // Measurement (output_page_measurement.cpp).
    void AddMeasurementActions(QMenu& menu);
    void OnImportMeasurement();
    void OnClearMeasurement();
    void UpdateMeasurementOverlay();

    // The response graph (output_page_graph.cpp).
    void ComposeResponse();
    const QImage* GraphCanvas();
    void HandleGraphEffects(unsigned effects);
    void ApplyCursor();
    void LeaveGraph();
    QPointF ToGraph(const QPointF& pagePoint) const;
    bool InsideGraph(const QPointF& graphPoint) const;

    // Meters and temperature (output_page_graph.cpp).
    bool PollLevels();
    void PollTemperature();
    void ShowTemperature();
    void DrawMeters();

    CSheetImages& m_images;
    DisplayOptions& m_display;
    // Set when the page is initialised; until then the page shows nothing.
    CKorvelerDoc* m_document = nullptr;
    // The document OnInitDialog takes up.
    CKorvelerDoc* m_sheetDocument;
    std::optional<COutputBands> m_bands;
    int m_outputIndex;
    bool m_initialised = false;
    IUnitReadings* m_readings = nullptr;
    bool m_temperatureWanted = false;

    // Band shown in the top PEQ row, and the largest it can be.
    int m_firstBand = 0;
    int m_bandScrollMax = 3;
    // The edit holds typed text not yet applied.
    bool m_gainEditDirty[2] = {false, false};
    bool m_delayEditDirty = false;
    int m_temperature = kNoTemperature;
    int m_meterValue[2] = {60, 60};
    CGraphController m_graph;
    ResponseTable m_response;
    // The optional views' curves, made when the first view is switched on.
    std::unique_ptr<GraphViewCurves> m_viewCurves;
    // The measurement and target as last read, and as last drawn.
    OutputCurves m_curves;
    MeasurementOverlay m_overlay;
    CMeterPollSchedule m_poll;
    QTimer* m_meterTimer;

    CAnchorLayout* m_anchors = nullptr;
    CGraphArea* m_graphArea = nullptr;
    CStateButton* m_highPassButton = nullptr;
    CStateButton* m_lowPassButton = nullptr;
    CFocusEdit* m_delayEdit = nullptr;
    QSlider* m_delayTrack = nullptr;
    QLabel* m_rowNumber[kRows] = {};
    QToolButton* m_showToggle[kRows] = {};
    CStateButton* m_freqButton[kRows] = {};
    CStateButton* m_widthButton[kRows] = {};
    CStateButton* m_gainButton[kRows] = {};
    CStateButton* m_typeButton[kRows] = {};
    QCheckBox* m_flatBox[kRows] = {};
    QScrollBar* m_bandScroll = nullptr;
    QComboBox* m_levelList = nullptr;
    QComboBox* m_attackList = nullptr;
    QComboBox* m_releaseList = nullptr;
    CFocusEdit* m_gainEdit[2] = {};
    CFaderCtrl* m_fader[2] = {};
    CMeterView* m_meter[2] = {};
    CStateButton* m_muteButton[2] = {};
    CStateButton* m_polarityButton[2] = {};
    QLabel* m_tempValue = nullptr;
    QLabel* m_tempStatus = nullptr;
    QLabel* m_widthCaption = nullptr;
};
