#pragma once
// CSlopeListBox: the crossover editor's owner-drawn list of slopes. Each item
// carries its own record (colours, text format, the caller's value). The
// selected item shows no highlight bar: only its text turns red.
#include "controls/colour_helpers.h"

#include <QListWidget>
#include <memory>
#include <vector>

class CSlopeListBox : public QListWidget {
    Q_OBJECT
public:
    // background value meaning "the system window colour".
    static constexpr ColorRef kSystemWindowColour = 17000000;
    // Text alignment flags of an item, or-ed together; none is left and top.
    static constexpr unsigned kFormatCentre = 0x01;
    static constexpr unsigned kFormatRight = 0x02;
    static constexpr unsigned kFormatVCentre = 0x04;
    static constexpr unsigned kFormatBottom = 0x08;

    struct ItemRecord {
        ColorRef background = kSystemWindowColour;
        unsigned formatA = 0;
        unsigned formatB = 0;
        int enabled = 1;  // zero: drawn grey
        int userData = 0; // the item's SlopeType in the crossover editor
    };

    explicit CSlopeListBox(QWidget* parent = nullptr);
    ~CSlopeListBox() override;

    int AddItem(const QString& text, int userData, int enabled = 1, ColorRef background = kSystemWindowColour,
                unsigned formatA = 0, unsigned formatB = 0);
    // -1 when index is negative or beyond the item count.
    int InsertItem(const QString& text, int index, int userData, int enabled = 1,
                   ColorRef background = kSystemWindowColour, unsigned formatA = 0, unsigned formatB = 0);
    // index -1 is the current selection; nullptr for no such item.
    const ItemRecord* GetItemRecord(int index) const;
    bool DeleteItem(int index);
    void DeleteAllItems();

    // 0 measures the height of "M"; otherwise items are override + 6 high.
    void SetItemHeightOverride(int height);
    int ItemHeightOverride() const { return m_itemHeight; }
    int MeasuredItemHeight() const;

    // Selects the first item whose userData is value; none when there is none.
    // Sends no selection notification.
    void SelectByUserData(int value);

signals:
    // The user chose an item (not sent for SelectByUserData).
    void selectionChangedByUser(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::vector<std::unique_ptr<ItemRecord>> m_records;
    int m_itemHeight = 0;
    bool m_quiet = false;
};
