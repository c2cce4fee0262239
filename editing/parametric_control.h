#pragma once
// CParametricControl: the PEQ band editor. Edits one band of one output of the
// current preset: frequency (text and bar), width (text and bar), gain (text,
// fader, "Set 0dB"), Flat, and the filter type, which can only be changed
// while the band is flat. "Dn"/"Up" step to the neighbouring band. Every
// change goes straight to the document through its setters; every control
// is re-read from the document after each change. Enter moves the focus on
// instead of closing.
//
// Opening, from the output page:
//   CParametricControl dlg(&doc, output, band, parent);  // maxBand = bands in use - 1
//   dlg.exec();                                           // result not needed
// (or construct with the parent only and set document, output, band and
// maxBand before exec()); afterwards mark the band columns dirty and redraw.
#include <QDialog>

class CKorvelerDoc;
class CFaderCtrl;
class CFocusEdit;
class CReadOnlyCombo;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

class CParametricControl : public QDialog {
    Q_OBJECT
public:
    // Control id the gain fader's signals carry.
    static constexpr int kGainFaderId = 1085;

    explicit CParametricControl(QWidget* parent = nullptr);
    // showQ: widths shown and typed as Q when non-zero, else as bandwidth.
    CParametricControl(CKorvelerDoc* doc, int output, int band, QWidget* parent = nullptr, int showQ = 1);
    ~CParametricControl() override;

    // Set by the opener before the dialog is shown.
    CKorvelerDoc* document = nullptr;
    int output = 0;
    int band = 0;
    int maxBand = 7;

    // Ranges and type of the last refresh.
    int FreqMin() const { return m_freqMin; }
    int FreqMax() const { return m_freqMax; }
    int WidthMin() const { return m_widthMin; }
    int WidthMax() const { return m_widthMax; }
    int GainMin() const { return m_gainMin; }
    int GainMax() const { return m_gainMax; }
    int FilterTypeShown() const { return m_filterType; }

    CFocusEdit* FrequencyEdit() const { return m_freqEdit; }
    QScrollBar* FrequencyBar() const { return m_freqBar; }
    QLabel* LowLabel() const { return m_freqLow; }
    QLabel* HighLabel() const { return m_freqHigh; }
    QGroupBox* WidthGroup() const { return m_widthGroup; }
    CFocusEdit* WidthEdit() const { return m_widthEdit; }
    QScrollBar* WidthBar() const { return m_widthBar; }
    CFocusEdit* GainEdit() const { return m_gainEdit; }
    CFaderCtrl* GainFader() const { return m_fader; }
    QPushButton* SetZeroButton() const { return m_setZero; }
    QCheckBox* FlatCheck() const { return m_flat; }
    CReadOnlyCombo* TypeList() const { return m_typeList; }
    QLabel* TypeHint() const { return m_typeHint; }
    QLabel* BandLabel() const { return m_bandLabel; }
    QPushButton* DownButton() const { return m_down; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DoneButton() const { return m_done; }
    int ShowQ() const { return m_showQ; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_showQ = 1;
    void BuildControls();
    // Tab order and signal connections of the built controls.
    void ConnectControls();
    void OnInitDialog();
    void Refresh();
    int WidthBarPosition(int width) const;
    void OnFreqBarAction(int action);
    void OnWidthBarAction(int action);
    void OnFader(int id, int pos);
    void OnSetZero();
    void OnFlat();
    void OnStep(int delta);
    void OnFreqEditDone();
    void OnWidthEditDone();
    void OnGainEditDone();
    void OnTypeChosen(int index);

    bool m_initialised = false;
    int m_freqMin = 0;
    int m_freqMax = 0;
    int m_widthMin = 0;
    int m_widthMax = 0;
    int m_gainMin = 0;
    int m_gainMax = 0;
    int m_filterType = 0;

    CFocusEdit* m_freqEdit = nullptr;
    QScrollBar* m_freqBar = nullptr;
    QLabel* m_freqLow = nullptr;
    QLabel* m_freqHigh = nullptr;
    QGroupBox* m_widthGroup = nullptr;
    CFocusEdit* m_widthEdit = nullptr;
    QScrollBar* m_widthBar = nullptr;
    CFocusEdit* m_gainEdit = nullptr;
    CFaderCtrl* m_fader = nullptr;
    QPushButton* m_setZero = nullptr;
    QCheckBox* m_flat = nullptr;
    CReadOnlyCombo* m_typeList = nullptr;
    QLabel* m_typeHint = nullptr;
    QLabel* m_bandLabel = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_done = nullptr;
};
