#pragma once
// COutputPage: one output of the current preset on the unit sheet - the
// crossover, delay, eight PEQ bands in five scrolling rows, the limiter, both
// outputs' gain, mute, polarity and level meters, the amplifier temperature
// and the response graph with its draggable band handles.
//
// The page keeps no settings: every change goes through a document setter
// and the controls are re-read from the document afterwards, so a value the
// setter clamped shows as stored.
#include "controls/focus_edit.h"
#include "editing/graph_controller.h"
#include "editing/state_button.h"

#include <QFrame>
#include <QImage>
#include <QTimer>
#include <QWidget>

class CKorvelerDoc;
class CSheetImages;
class CFaderCtrl;
class IUnitReadings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QSlider;
class QToolButton;
class COutputPage;

// The graph area: a sunken black frame that shows the sheet's composed
// canvas. It takes no mouse input; the page handles the mouse over it.
class CGraphArea : public QFrame {
public:
    CGraphArea(COutputPage* page, QWidget* parent);
    // Client rectangle inside the frame, in the area's coordinates.
    QRect ClientRect() const { return contentsRect(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COutputPage* m_page;
};

// A level meter: shows the last image the page composed for it.
class CMeterView : public QWidget {
public:
    explicit CMeterView(QWidget* parent);
    void ShowImage(const QImage& image);
    const QImage& Shown() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

class COutputPage : public QWidget, private IGraphBands {
    Q_OBJECT
public:
    static constexpr int kRows = 5;
    static constexpr int kTimerFirstMs = 500;
    static constexpr int kTimerMs = 15;

    // images: the sheet's shared set; doc: the document the page edits once
    // it is initialised.
    COutputPage(CSheetImages& images, CKorvelerDoc* doc, int outputIndex, QWidget* parent = nullptr);
    ~COutputPage() override;

    // Property-page life: the sheet initialises a page the first time it is
    // shown and activates / deactivates it as the tabs change.
    bool IsInitialised() const { return m_initialised; }
    void OnInitDialog();
    void OnSetActive();
    void OnKillActive();

    // Operations of the page.
    void RefreshControls();
    void RefreshBandRows();
    void SelectBandRow(int row);
    void EditBand(int band);
    void EditCrossover(int which);
    void EnsureSelectedBandVisible();
    void ResetResponseColumns();
    // Recomputes the Dirty columns, composes the graph and shows it.
    void DrawResponse();
    // DrawResponse without asking for a repaint (the graph area's own paint uses it).
    void ComposeResponse();

    // Meters and temperature.
    bool PollLevels();
    void PollTemperature();
    void ShowTemperature();
    void DrawMeters();
    // One tick of timer 40.
    void TimerTick();
    void SetReadings(IUnitReadings* readings) { m_readings = readings; }
    IUnitReadings* Readings() const { return m_readings; }

    // The context menu as it would open now (the caller owns it).
    QMenu* BuildContextMenu();

    // State (named as the page's members are).
    CSheetImages& images;
    CKorvelerDoc* document = nullptr;
    int outputIndex;
    int firstBand = 0;
    int bandScrollMax = 3;
    int gainEditDirty[2] = {0, 0};
    int delayEditDirty = 0;
    int pollTick = 500;
    int temperature = -10;
    int meterValue[2] = {60, 60};
    bool meterRefresh = true;
    CGraphController graph;
    QTimer timer40;

    // Controls of the page.
    CGraphArea* graphArea = nullptr;
    CStateButton* highPassButton = nullptr;
    CStateButton* lowPassButton = nullptr;
    CFocusEdit* delayEdit = nullptr;
    QSlider* delayTrack = nullptr;
    QLabel* rowNumber[kRows] = {};
    QToolButton* showToggle[kRows] = {};
    CStateButton* freqButton[kRows] = {};
    CStateButton* widthButton[kRows] = {};
    CStateButton* gainButton[kRows] = {};
    CStateButton* typeButton[kRows] = {};
    QCheckBox* flatBox[kRows] = {};
    QScrollBar* bandScroll = nullptr;
    QComboBox* levelList = nullptr;
    QComboBox* attackList = nullptr;
    QComboBox* releaseList = nullptr;
    CFocusEdit* gainEdit[2] = {};
    CFaderCtrl* fader[2] = {};
    CMeterView* meter[2] = {};
    CStateButton* muteButton[2] = {};
    CStateButton* polarityButton[2] = {};
    QLabel* tempValue = nullptr;
    QLabel* tempStatus = nullptr;
    QLabel* widthCaption = nullptr;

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
    // IGraphBands, on this page's output.
    BandValues Band(int band) const override;
    BandRanges Ranges(int filterType) const override;
    void StoreFreqGain(int freq, int gain, int band) override;
    void StoreWidth(int width, int band) override;

    void BuildControls();
    void HandleGraphEffects(unsigned effects);
    void ApplyCursor();
    void LeaveGraph();
    QPointF ToGraph(const QPointF& pagePoint) const;
    bool InsideGraph(const QPointF& graphPoint) const;
    int BandCount() const;
    void MarkColumnDirty(int column);
    void RefreshOutputGain(int i);
    void RefreshDelay();
    void RefreshButtonText(QWidget* button);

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
    ButtonLook ValueLook(int row) const;

    bool m_initialised = false;
    // The document OnInitDialog takes up.
    CKorvelerDoc* m_sheetDocument;
    IUnitReadings* m_readings = nullptr;
};
