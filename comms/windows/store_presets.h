#pragma once
// CStorePresets: the "Send Presets to Unit" page of the Preset Controller.
// Ticks pick preset positions; "Store Selections to Unit" writes each ticked
// preset into the unit's preset memory of the same position. The run goes on
// the link's thread; the "Please Wait" window shows which preset goes out and
// offers Cancel, and the run ends with a summary of what was stored.
#include <QWidget>

#include "comms/qt/link_job.h"

#include <memory>
#include <vector>

class CCheckBoxStyle;
class CKorvelerDoc;
class CWait;
class QPushButton;
class QTreeWidget;
class SerialLink;
struct StoreRunResult;

class CStorePresets : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListId = 1002;
    static constexpr int kSelectAllId = 1090;
    static constexpr int kClearAllId = 1089;
    static constexpr int kStoreId = 1091;
    static constexpr int kStoreRackId = 1092;
    static constexpr int kPositions = 10;

    CStorePresets(CKorvelerDoc& doc, SerialLink& link, QWidget* parent = nullptr);
    ~CStorePresets() override;

    QTreeWidget* List() const { return m_list; }
    QPushButton* SelectAllButton() const { return m_selectAll; }
    QPushButton* ClearAllButton() const { return m_clearAll; }
    QPushButton* StoreButton() const { return m_store; }
    QPushButton* StoreRackButton() const { return m_storeRack; }
    bool IsChecked(int position) const;
    // A store run is going on (on the link's thread).
    bool StoreRunning() const { return m_job.Running(); }

    void OnSelectAll();
    void OnClearAll();
    void OnStoreSelections();
    // The ticked presets into every unit of a rack file at once (CRackStoreDlg).
    void OnStoreToRack();

private:
    void SetAllChecks(bool checked);
    void UpdateStoreButton();
    std::vector<int> CheckedPositions() const;
    void StoreRunDone(const std::vector<int>& positions, const StoreRunResult& run);

    CKorvelerDoc& m_doc;
    SerialLink& m_link;
    std::unique_ptr<CCheckBoxStyle> m_checkStyle;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_store = nullptr;
    QPushButton* m_storeRack = nullptr;
    CLinkJob m_job{m_link};
    std::unique_ptr<CWait> m_wait;
};
