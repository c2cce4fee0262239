#pragma once
// The main window's tool bar: file and print buttons, About, the Preset
// Controller, and at its end the unit-type list.
#include <QToolBar>

class QAction;
class QComboBox;

class CUnitToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CUnitToolBar(QWidget* parent = nullptr);

    // Adds the buttons in their tool-bar order; the frame owns the actions.
    void AddButtons(QAction* fileNew, QAction* fileOpen, QAction* fileSave, QAction* cut, QAction* copy, QAction* paste,
                    QAction* print, QAction* about, QAction* presetController);

    QComboBox* UnitTypeList() const { return m_unitType; }
    // Shows unitTypeCode (the document's) in the list: index 0 for KV200, 1 for
    // KV300, no selection for any other value a file may have held.
    void SyncUnitTypeList(int unitTypeCode);

signals:
    // The user picked entry index (0 = KV200, 1 = KV300).
    void UnitTypePicked(int index);

private:
    QComboBox* m_unitType;
};
