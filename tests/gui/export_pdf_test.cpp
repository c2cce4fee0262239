// File > Export PDF... and File > Export All Presets to PDF... picked from
// the menu with the mouse: the file holds a page per report; a name that is
// not a regular file, a read-only file or a file-size limit is refused, the
// file there is left as it was, and the box says why.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "support/recording_prompt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

class ExportPdfMenu : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        if (app && app->Frame()) {
            app->Doc().SetModifiedFlag(false);
            app->Frame()->close();
        }
        app.reset();
    }

    // Starts the program on a saved new document.
    void Start()
    {
        CKorvelerDoc doc;
        doc.OnNewDocument();
        const QString kvx = dir.filePath(QStringLiteral("hall.kvx"));
        ASSERT_TRUE(doc.OnSaveDocument(kvx.toStdString()));
        KorvelerAppOptions options;
        options.settingsFile = dir.filePath(QStringLiteral("korveler.ini"));
        options.prompt = &prompt;
        options.showSplash = false;
        app = std::make_unique<CKorvelerApp>(options);
        ASSERT_TRUE(app->InitInstance({kvx}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));
    }

    // Picks the File menu's entry commandId with the mouse and gives the save
    // dialog target; the dialog's own question about replacing an existing
    // name is answered Yes and returned. The answer is looked for by timers
    // that may outlive this call, so what they share is kept alive by them.
    QString ExportFromMenu(int commandId, const QString& target)
    {
        struct Answer {
            QString replaceQuestion;
            bool dialogSeen = false;
            int tries = 0;
            std::function<void()> look;
        };
        auto state = std::make_shared<Answer>();
        std::weak_ptr<Answer> weak = state;
        state->look = [weak, target] {
            const std::shared_ptr<Answer> a = weak.lock();
            if (!a)
                return;
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files) {
                if (++a->tries < 500)
                    QTimer::singleShot(10, [weak] {
                        if (const auto again = weak.lock())
                            again->look();
                    });
                return;
            }
            a->dialogSeen = true;
            QTimer::singleShot(0, [weak] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    if (const auto b = weak.lock())
                        b->replaceQuestion = box->text();
                    box->button(QMessageBox::Yes)->click();
                }
            });
            files->selectFile(target);
            static_cast<QDialog*>(files)->accept(); // what its Save button calls
        };
        // The menu of the previous pick has to be gone before the next one
        // opens, or the click lands on a closing popup.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        QTimer::singleShot(0, [weak] {
            if (const auto a = weak.lock())
                a->look();
        });

        QMenuBar* bar = app->Frame()->menuBar();
        QAction* file = bar->actions().value(0);
        EXPECT_TRUE(file && file->menu());
        if (!file || !file->menu())
            return {};
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QMenu* menu = file->menu();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* entry = app->Frame()->ActionById(commandId);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->dialogSeen; }, 5000))
            << "the menu entry did not open the save dialog";
        return state->replaceQuestion;
    }

    QTemporaryDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<CKorvelerApp> app;
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pages of a PDF: its page objects ("/Type /Page", not the "/Type /Pages" tree).
int PdfPages(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

namespace {

TEST_F(ExportPdfMenu, FifoIsRefusedWithTheReasonAndLeftAlone)
{
    const QString target = dir.filePath(QStringLiteral("hall.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString replaceQuestion = ExportFromMenu(ID_FILE_EXPORT_PDF, target);

    EXPECT_TRUE(replaceQuestion.contains(QStringLiteral("already exists"))) << replaceQuestion.toStdString();
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Failed to write " + target.toStdString() + ".\nNot a regular file.");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(std::filesystem::symlink_status(target.toStdString()).type(), std::filesystem::file_type::fifo);
}

TEST_F(ExportPdfMenu, AllPresetsGoToOneFileAPageEach)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CKorvelerDoc& doc = app->Doc();
    doc.SetCurrentPreset(doc.RecordOfSlot(3));
    const int current = doc.currentPreset;
    const QString one = dir.filePath(QStringLiteral("one.pdf"));
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    ExportFromMenu(ID_FILE_EXPORT_PDF, one);
    ExportFromMenu(ID_FILE_EXPORT_ALL_PDF, all);
    EXPECT_TRUE(prompt.Messages().empty());

    EXPECT_EQ(PdfPages(ReadAll(one)), 1);
    EXPECT_EQ(PdfPages(ReadAll(all)), kPresetCount);
    if (const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(all, QString::fromUtf8(shots) + QStringLiteral("/export_all_presets.pdf"));
    EXPECT_EQ(doc.currentPreset, current) << "the preset shown stays the one the user had";
    EXPECT_FALSE(doc.IsModified());
}

// A file-size limit for this process while it lives (ulimit -f).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

struct FailedExport {
    const char* name;
    bool readOnly;      // the previous PDF's mode bits allow no write
    rlim_t sizeLimit;   // 0: none
    const char* reason; // as the box words it
};

void PrintTo(const FailedExport& c, std::ostream* os) { *os << c.name; }

class ExportAllFails : public ExportPdfMenu, public ::testing::WithParamInterface<FailedExport> {};

TEST_P(ExportAllFails, KeepsThePreviousFileAndSaysWhy)
{
    const FailedExport c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString target = dir.filePath(QStringLiteral("all.pdf"));
    const QByteArray previous = "%PDF-1.4 the report printed last week\n";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previous);
    }
    if (c.readOnly) {
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    }
    {
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit)
            limit.emplace(c.sizeLimit);
        ExportFromMenu(ID_FILE_EXPORT_ALL_PDF, target);
    }
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Failed to write " + target.toStdString() + ".\n" + c.reason + ".");
    EXPECT_EQ(ReadAll(target), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".korvel-")).size(), 0)
        << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, ExportAllFails,
                         ::testing::Values(FailedExport{"ReadOnlyFile", true, 0, "Read-only file"},
                                           FailedExport{"FileSizeLimit", false, 16 * 1024, "File too large"}),
                         [](const ::testing::TestParamInfo<FailedExport>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
