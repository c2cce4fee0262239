#pragma once
// CPresetControl: the modal "Preset Controller" sheet with the pages "Send
// Presets to Unit" (store) and "Recall Unit Presets". It has an OK button
// only: what the pages do happens at once and cannot be taken back.
#include <QDialog>

class CKorvelerDoc;
class CRecallPresets;
class CStorePresets;
class QPushButton;
class QTabWidget;
class SerialLink;

class CPresetControl : public QDialog {
    Q_OBJECT
public:
    CPresetControl(CKorvelerDoc& doc, SerialLink& link, QWidget* parent = nullptr);

    CKorvelerDoc& Document() const { return m_doc; }
    QTabWidget* Tabs() const { return m_tabs; }
    CStorePresets* StorePage() const { return m_store; }
    CRecallPresets* RecallPage() const { return m_recall; }
    QPushButton* OkButton() const { return m_ok; }

private:
    CKorvelerDoc& m_doc;
    QTabWidget* m_tabs = nullptr;
    CStorePresets* m_store = nullptr;
    CRecallPresets* m_recall = nullptr;
    QPushButton* m_ok = nullptr;
};

// The "Preset Controller" command: runs the sheet modally on link.
void RunPresetController(CKorvelerDoc& doc, SerialLink& link, QWidget* parent = nullptr);
