/*
 * Builds the tool bar around a two-entry unit-type list. AddButtons adds the frame's actions and
 * puts the list last, and SyncUnitTypeList moves the selection to a document's type without
 * sending a pick.
 */
#include "app/unit_tool_bar.h"

#include "base/unit_type.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>

CUnitToolBar::CUnitToolBar(QWidget* parent) : QToolBar(QStringLiteral("Toolbar"), parent)
{
    setObjectName(QStringLiteral("unitToolBar"));
    setIconSize(QSize(16, 16));
    m_unitType = new QComboBox(this);
    m_unitType->setObjectName(QStringLiteral("unitTypeList"));
    m_unitType->setFixedWidth(150);
    m_unitType->setEditable(false);
    m_unitType->setMaxVisibleItems(6);
    m_unitType->addItem(QStringLiteral("Unit Type KV200"));
    m_unitType->addItem(QStringLiteral("Unit Type KV300"));
    // The list shows nothing until a document is opened or the user picks a type.
    m_unitType->setCurrentIndex(-1);
    // activated is emitted only for a choice the user makes, so setting the index in code is never
    // reported as a pick.
    connect(m_unitType, &QComboBox::activated, this, &CUnitToolBar::UnitTypePicked);
}

void CUnitToolBar::AddButtons(QAction* fileNew, QAction* fileOpen, QAction* fileSave, QAction* cut, QAction* copy,
                              QAction* paste, QAction* print, QAction* about, QAction* presetController)
{
    addAction(fileNew);
    addAction(fileOpen);
    addAction(fileSave);
    addSeparator();
    addAction(cut);
    addAction(copy);
    addAction(paste);
    addSeparator();
    addAction(print);
    addAction(about);
    addAction(presetController);
    addSeparator();
    // The list is added last, after the third separator, and the tool bar takes it as a widget
    // action.
    addWidget(m_unitType);
}

void CUnitToolBar::SyncUnitTypeList(int unitTypeCode)
{
    // The blocker also silences signals such as currentIndexChanged while the index is set.
    const QSignalBlocker block(m_unitType);
    // kUnitTypeKV200 (49) selects index 0, and an unknown code such as 0 clears the selection.
    if (unitTypeCode == kUnitTypeKV200)
        m_unitType->setCurrentIndex(0);
    else if (unitTypeCode == kUnitTypeKV300)
        m_unitType->setCurrentIndex(1);
    else
        m_unitType->setCurrentIndex(-1);
}
