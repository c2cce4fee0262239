#include "comms/windows/build_preset_file.h"

#include "base/user_prompt.h"
#include "comms/param_send.h"
#include "comms/transfers.h"
#include "comms/windows/check_images.h"
#include "comms/windows/preset_text.h"
#include "controls/dialog_units.h"
#include "controls/file_filters.h"
#include "document/build_file.h"
#include "document/korveler_doc.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <vector>

CBuildPresetFile::CBuildPresetFile(CKorvelerDoc& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Select Presets for Build File"));
    CDialogLayout layout(this);
    layout.SetClientSize(242, 204);

    m_list = layout.Place(new QListWidget(this), 7, 7, 228, 167);
    m_list->setObjectName(QStringLiteral("presetList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The same empty and ticked boxes as the preset controller's lists.
    auto* checkStyle = new CCheckBoxStyle;
    checkStyle->setParent(m_list);
    m_list->setStyle(checkStyle);
    for (int s = 0; s < kPresetCount; ++s) {
        auto* row = new QListWidgetItem(PresetItemText(m_doc, s), m_list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }

    auto* selectAll = layout.Place(new QPushButton(QStringLiteral("Select All"), this), 7, 183, 50, 14);
    auto* clearAll = layout.Place(new QPushButton(QStringLiteral("Clear All"), this), 62, 183, 50, 14);
    m_build = layout.Place(new QPushButton(QStringLiteral("Build Preset File"), this), 117, 183, 68, 14);
    auto* cancel = layout.Place(new QPushButton(QStringLiteral("Cancel"), this), 190, 183, 45, 14);
    selectAll->setObjectName(QStringLiteral("selectAll"));
    clearAll->setObjectName(QStringLiteral("clearAll"));
    m_build->setObjectName(QStringLiteral("buildPresetFile"));
    cancel->setObjectName(QStringLiteral("cancel"));
    m_build->setDefault(true);

    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
    connect(m_build, &QPushButton::clicked, this, &CBuildPresetFile::OnBuild);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemChanged, this, [this] { UpdateBuildButton(); });
    m_chooseFile = [this] { return ChooseBuildFileName(this); };
    UpdateBuildButton();
}

std::uint16_t CBuildPresetFile::CheckedMask() const
{
    std::uint16_t mask = 0;
    for (int s = 0; s < m_list->count(); ++s)
        if (m_list->item(s)->checkState() == Qt::Checked)
            mask |= std::uint16_t(1u << s);
    return mask;
}

void CBuildPresetFile::SetAllChecks(bool checked)
{
    for (int s = 0; s < m_list->count(); ++s)
        m_list->item(s)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    UpdateBuildButton();
}

void CBuildPresetFile::UpdateBuildButton() { m_build->setEnabled(CheckedMask() != 0); }

namespace {

// The save dialog of the build file asks before it replaces a file and also
// before it creates one; No keeps the dialog open for another name.
class CBuildFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo::exists(files.first()) &&
            QMessageBox::question(this, windowTitle(),
                                  QDir::toNativeSeparators(files.first()) +
                                      QStringLiteral("\nThis file does not exist.\nDo you want to create it?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
            return;
        QFileDialog::accept();
    }
};

} // namespace

QString CBuildPresetFile::ChooseBuildFileName(QWidget* parent)
{
    // The name is always proposed as the first file of a series; it is not counted up.
    CBuildFileDialog dialog(parent, QStringLiteral("Save As"), QString(),
                            WithAllFiles(QStringLiteral("Binaries (*.bin)")));
    // The platform's own dialog would not ask our creation question.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.selectFile(QString::fromLatin1(kBuildFileDefaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void CBuildPresetFile::OnBuild()
{
    const std::uint16_t mask = CheckedMask();
    if (mask == 0)
        return;
    // Refused before a file name is asked for: nothing could be written.
    for (int s = 0; s < kPresetCount; ++s) {
        if ((mask & (1u << s)) && m_doc.RecordOfSlot(s) < 0) {
            AskUser(m_doc.Prompt(), m_doc.SlotWithoutRecordText(s), MsgIcon::Warning);
            return;
        }
    }
    const QString path = m_chooseFile ? m_chooseFile() : QString();
    if (path.isEmpty())
        return; // cancelled: the dialog stays open
    // The file carries the same store frames as a store to the unit, so its
    // names lose the same characters; the user is told as the store tells.
    std::vector<int> positions;
    for (int s = 0; s < kPresetCount; ++s)
        if (mask & (1u << s))
            positions.push_back(s);
    if (const std::string names = NamesStoredWithQuestionMarks(m_doc, positions); !names.empty())
        AskUser(m_doc.Prompt(), names, MsgIcon::Warning);
    const BuildFileResult result = WriteBuildFile(m_doc, mask, path.toStdString(), BuildStoreFrame);
    if (!result.ok) {
        AskUser(m_doc.Prompt(), result.message, MsgIcon::Warning);
        return; // the dialog stays open for another try
    }
    done(0);
}
