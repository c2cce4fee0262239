#pragma once
// CFilterSlope: the crossover editor. Sets the frequency and slope of the
// high-pass or low-pass stage of one output of the current preset. Every
// change goes straight to the document through its setters (which also send
// it to the unit); there is nothing to cancel. Each stage's range is narrowed
// by the other stage's frequency, so the high-pass never passes the low-pass.
//
// Opening, from the output page:
//   CFilterSlope dlg(&doc, output, lowPass, parent);   // or set the members
//   dlg.exec();                                         // result not needed
// then mark the page's crossover response columns dirty and redraw.
#include <QDialog>

class CKorvelerDoc;
class CFocusEdit;
class CSlopeListBox;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollBar;

class CFilterSlope : public QDialog {
    Q_OBJECT
public:
    explicit CFilterSlope(QWidget* parent = nullptr);
    CFilterSlope(CKorvelerDoc* doc, int channel, bool lowPass, QWidget* parent = nullptr);
    ~CFilterSlope() override;

    // Set by the opener before the dialog is shown.
    CKorvelerDoc* document = nullptr;
    int channel = 0;
    bool lowPass = false;

    // The legal frequency range of the stage at the last refresh.
    int FreqMin() const { return m_freqMin; }
    int FreqMax() const { return m_freqMax; }

    CFocusEdit* FrequencyEdit() const { return m_freqEdit; }
    QScrollBar* FrequencyBar() const { return m_freqBar; }
    CSlopeListBox* SlopeList() const { return m_slopeList; }
    QLabel* LowLabel() const { return m_lowText; }
    QLabel* HighLabel() const { return m_highText; }
    QPushButton* HighPassButton() const { return m_highPassButton; }
    QPushButton* LowPassButton() const { return m_lowPassButton; }
    QPushButton* DoneButton() const { return m_doneButton; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void Refresh(bool full);
    int CurrentFrequency() const;
    void StoreFrequency(int index);
    void OnFreqBarAction(int action);
    void OnFreqEditDone();
    void OnSlopeSelected(int row);
    void OnStageClicked(int id);

    bool m_initialised = false;
    int m_freqMin = 0;
    int m_freqMax = 0;
    CFocusEdit* m_freqEdit = nullptr;
    QScrollBar* m_freqBar = nullptr;
    CSlopeListBox* m_slopeList = nullptr;
    QLabel* m_lowText = nullptr;
    QLabel* m_highText = nullptr;
    QButtonGroup* m_stageGroup = nullptr;
    QPushButton* m_highPassButton = nullptr;
    QPushButton* m_lowPassButton = nullptr;
    QPushButton* m_doneButton = nullptr;
};
