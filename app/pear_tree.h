#pragma once
// Left pane of the main window: the document's ten preset slots under one
// root item. Choosing, renaming, reordering and copying presets all go
// through the document; the tree keeps no preset data of its own.
#include "document/document_base.h"

#include <QTreeWidget>

#include <cstdint>
#include <functional>

class CKorvelerDoc;
class QLabel;
class QTimer;

// Item data of the root; slot s carries s + 1.
constexpr int kTreeRootData = 0;

class CPearTree : public QTreeWidget, public IDocumentView {
    Q_OBJECT
public:
    explicit CPearTree(CKorvelerDoc& doc, QWidget* parent = nullptr);
    ~CPearTree() override;

    // Rebuilds the items unless this tree caused the update.
    void OnDocumentUpdate(IDocumentView* sender) override;
    void Rebuild();

    // Moves the slot of tree item `dragged` (1..10) to just after the slot of
    // item `target` (0 = root, so dropping on the root makes it the first slot);
    // every other entry keeps its relative order. Returns whether the table changed.
    static bool MoveSlotAfter(std::int16_t (&order)[10], int dragged, int target);

    // What a double click runs: the unit sheet of the current preset.
    void SetOpenUnitSheet(std::function<void()> open) { m_openUnitSheet = std::move(open); }

    // Opens the unit sheet of the preset in the current item, as a double
    // click on it does (Enter on the item, the menu entry).
    void OpenCurrentSheet();

    int ContextSlot() const { return m_contextSlot; }
    QTreeWidgetItem* SlotItem(int slot) const;
    bool IsDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CPearTreeNameDelegate;
    void OnSelectionChanged(QTreeWidgetItem* current);
    void OnRenameFinished(int itemData, const QString& text);
    void BeginDrag(QTreeWidgetItem* item, const QPoint& pos);
    void EndDrag(const QPoint& pos);
    void SetDropTarget(QTreeWidgetItem* item);
    bool IsOnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const;
    void ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    void OnRenameTimer();
    void OpenSheetOf(QTreeWidgetItem* item);

    CKorvelerDoc& m_doc;
    QIcon m_rootIcon;
    QIcon m_slotIcons[10];
    std::function<void()> m_openUnitSheet;
    // Drag state (the mouse stays with the tree while the button is held): armed by a left press on an item, running
    // once the mouse has moved the platform's drag distance.
    QTreeWidgetItem* m_pressItem = nullptr;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dragData = 0;
    QLabel* m_dragImage = nullptr;
    QTreeWidgetItem* m_dropTarget = nullptr;
    int m_contextSlot = 0;
    // A click on the item that is already selected renames it, but only once
    // the double-click time has passed without a second click: a double click
    // opens the unit sheet and nothing else.
    QTimer* m_renameTimer = nullptr;
    QTreeWidgetItem* m_renameItem = nullptr;
    bool m_pressOnCurrent = false;
};
