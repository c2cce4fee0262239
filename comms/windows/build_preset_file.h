#pragma once
// "Select Presets for Build File": one row per slot in tree order with a
// check box; the chosen slots are written as a preset build file.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class CKorvelerDoc;
class QListWidget;
class QPushButton;

class CBuildPresetFile : public QDialog {
    Q_OBJECT
public:
    explicit CBuildPresetFile(CKorvelerDoc& doc, QWidget* parent = nullptr);

    // Where the file goes: by default the save dialog proposing
    // "Preset_0001.bin"; an empty answer means the user cancelled.
    void SetFileChooser(std::function<QString()> choose) { m_chooseFile = std::move(choose); }

    // Bit s set for every ticked row s.
    std::uint16_t CheckedMask() const;
    QListWidget* List() const { return m_list; }
    QPushButton* BuildButton() const { return m_build; }

    // The save dialog of the build file.
    static QString ChooseBuildFileName(QWidget* parent);

private:
    void SetAllChecks(bool checked);
    void UpdateBuildButton();
    void OnBuild();

    CKorvelerDoc& m_doc;
    QListWidget* m_list;
    QPushButton* m_build;
    std::function<QString()> m_chooseFile;
};
