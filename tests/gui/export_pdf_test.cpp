// File > Export PDF... picked from the menu with the mouse: a name that is
// not a regular file is refused, left alone, and the box says why.
#include "app/korveler_app.h"
#include "app/main_frame.h"
#include "document/korveler_doc.h"
#include "document/program_values.h"
#include "support/program_values_test.h"
#include "support/recording_prompt.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace {

class ExportPdfMenu : public ProgramValuesTest {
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

    QTemporaryDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<CKorvelerApp> app;
};

TEST_F(ExportPdfMenu, FifoIsRefusedWithTheReasonAndLeftAlone)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const QString kvx = dir.filePath(QStringLiteral("hall.kvx"));
    ASSERT_TRUE(doc.OnSaveDocument(kvx.toStdString()));
    const QString target = dir.filePath(QStringLiteral("hall.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);

    KorvelerAppOptions options;
    options.settingsFile = dir.filePath(QStringLiteral("korveler.ini"));
    options.prompt = &prompt;
    options.showSplash = false;
    app = std::make_unique<CKorvelerApp>(options);
    ASSERT_TRUE(app->InitInstance({kvx}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->Frame()));

    // The file dialog gets the FIFO's name; the dialog's own question about
    // replacing an existing name is answered Yes.
    QString replaceQuestion;
    int tries = 0;
    std::function<void()> answer = [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files) {
            if (++tries < 500)
                QTimer::singleShot(10, answer);
            return;
        }
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                replaceQuestion = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        files->selectFile(target);
        static_cast<QDialog*>(files)->accept(); // what its Save button calls
    };
    QTimer::singleShot(0, answer);

    QMenuBar* bar = app->Frame()->menuBar();
    QAction* file = bar->actions().value(0);
    ASSERT_TRUE(file && file->menu());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    QMenu* menu = file->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* exportPdf = app->Frame()->ActionById(ID_FILE_EXPORT_PDF);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exportPdf).center());

    EXPECT_TRUE(replaceQuestion.contains(QStringLiteral("already exists"))) << replaceQuestion.toStdString();
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Failed to write " + target.toStdString() + ".\nNot a regular file.");
    EXPECT_EQ(prompt.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(std::filesystem::symlink_status(target.toStdString()).type(), std::filesystem::file_type::fifo);
}

} // namespace
