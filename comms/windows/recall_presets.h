#pragma once
// CRecallPresets: the "Recall Unit Presets" page of the Preset Controller.
// Ten owner-drawn buttons, one per preset position; a press makes the unit
// switch to its stored preset of that position. The last one pressed stays
// lit (bright blue, sunken) for as long as the page is open.
#include <QPushButton>

#include <deque>
#include <memory>

#include "comms/qt/link_job.h"
#include <QWidget>

#include <array>

class CKorvelerDoc;
class SerialLink;
class CWait;
struct RecallRun;
class QLabel;

// Lit: blue with white text in a sunken frame; otherwise the same blue at half
// lightness in a raised frame, with grey text.
class CRecallButton : public QPushButton {
    Q_OBJECT
public:
    explicit CRecallButton(QWidget* parent = nullptr);

    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    // Selected, or held down by the mouse.
    bool IsLit() const { return m_selected || isDown(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

class CRecallPresets : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstButtonId = 1100;
    static constexpr int kPositions = 10;

    CRecallPresets(CKorvelerDoc& doc, SerialLink& link, QWidget* parent = nullptr);
    ~CRecallPresets() override;

    CRecallButton* Button(int position) const { return m_buttons.at(static_cast<std::size_t>(position)); }
    // The position of the last recalled button, -1 before the first.
    int LastRecalled() const { return m_lastRecalled; }
    // What the unit said to the last recall, as the window shows it.
    QString OutcomeText() const;

    void OnRecall(int position);
    // A recall is going on (on the link's thread) or waits for one.
    bool RecallRunning() const { return m_job.Running(); }

private:
    void SetButtonTexts();
    void StartRecall(int position);
    void RecallDone(int position, const RecallRun& run, bool ran);

    CKorvelerDoc& m_doc;
    SerialLink& m_link;
    std::array<CRecallButton*, kPositions> m_buttons{};
    int m_lastRecalled = -1;
    QLabel* m_outcome = nullptr;
    CLinkJob m_job{m_link};
    std::unique_ptr<CWait> m_wait;
    // Clicks that came while a recall was on the wire, each recalled in turn.
    std::deque<int> m_waiting;
};
