#pragma once
// CRackStoreDlg: the store page's "Store to Rack..." window. It reads a rack
// file, lists its units with a check box each, and stores the presets ticked
// on the page into every ticked unit at once: a progress bar and the outcome
// per unit. The units are driven in threads of their own (the rack runner);
// the window takes their progress on its own thread and stays responsive,
// and it cannot be closed while a run is going on.
#include <QDialog>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comms/rack_file.h"
#include "comms/rack_preset_jobs.h"

class CKorvelerDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QGridLayout;

class CRackStoreDlg : public QDialog {
    Q_OBJECT
public:
    // positions: the preset positions ticked on the store page (ascending).
    CRackStoreDlg(CKorvelerDoc& doc, std::vector<int> positions, QWidget* parent = nullptr);
    ~CRackStoreDlg() override;
    // Milliseconds added to every reply time-out of every unit (the program
    // link's reply margin).
    void SetReplyMarginMs(int ms) { m_replyMarginMs = ms; }

    // Reads the rack file and lists its units; false (with the reason in
    // the status line) for a faulty file, which lists nothing.
    bool LoadRack(const QString& path);
    // Starts storing into the ticked units.
    void OnStore();
    bool Running() const { return m_running; }

    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* StoreButton() const { return m_store; }
    QLabel* Status() const { return m_status; }
    int UnitCount() const { return static_cast<int>(m_rows.size()); }
    QCheckBox* UnitCheck(int i) const { return m_rows[static_cast<std::size_t>(i)].check; }
    QProgressBar* UnitProgress(int i) const { return m_rows[static_cast<std::size_t>(i)].progress; }
    QLabel* UnitOutcome(int i) const { return m_rows[static_cast<std::size_t>(i)].outcome; }

    void reject() override;

signals:
    // The run has ended; every unit's outcome is shown.
    void Finished();

private:
    struct Row {
        QCheckBox* check = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* outcome = nullptr;
    };
    void OnBrowse();
    void ClearRows();
    void UnitProgressed(int unit, int done);
    void UnitDone(int unit, RackUnitResult result);
    void UpdateStoreButton();

    CKorvelerDoc& m_doc;
    std::vector<int> m_positions;
    RackFile m_rack;
    std::vector<Row> m_rows;
    std::vector<std::size_t> m_runUnits; // rack index of each unit of the current run
    int m_stored = 0;                    // units of the current run that stored everything
    bool m_running = false;
    int m_left = 0;
    std::thread m_worker;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_store = nullptr;
    QPushButton* m_close = nullptr;
    int m_replyMarginMs = 0;
};
