// korveler --print-to-pdf run as a black box: one page whose text holds the
// report's labels and the values of the document it was given.
#include "base/unit_type.h"
#include "document/korveler_doc.h"
#include "dsp/scales.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// Runs a program to its end; stdout, or an empty string when it failed.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The 60-second wait keeps a hung tool from hanging the test. On a timeout the child is killed
    // and an empty string comes back, so the caller's contains() checks fail instead.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // This second wait reaps the killed child, so the QProcess is not destroyed while its
        // process still runs.
        p.waitForFinished();
        return {};
    }
    // exitCode is written only when the program finished in time; after a timeout the caller's
    // variable keeps whatever it held.
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// As on a console or over ssh: no display, no platform chosen.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clearing all three leaves Qt nothing to pick a display or platform from, which is the state
    // NeedsNoDisplay and the help test run korveler in.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Forces Qt's offscreen platform, the default environment of RunKorveler, so tests that are not
// about the display need no window system.
QProcessEnvironment Offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Starts the built korveler at KORVELER_PATH under env and waits up to 60 seconds. errors and
// output are filled only when it finished in time.
int RunKorveler(const QStringList& args, QString* errors = nullptr, const QProcessEnvironment& env = Offscreen(),
                QString* output = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVELER_PATH), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    // A crash is reported as -1, like a timeout, so a killed process can never pass as exit code
    // 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Each test gets its own temporary directory holding hall.kvx, saved from a new document with the
// changes below, plus the path where hall.pdf is to go. The directory and its contents go with the
// fixture.
class PrintToPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the directory, kvx and pdf would name nothing, so SetUp stops here.
        ASSERT_TRUE(dir.isValid());
        CKorvelerDoc doc;
        doc.OnNewDocument();
        doc.SetName(0, "Main Hall");
        doc.SetNotes(0, "Stage left stack, checked on site.");
        doc.SetCurrentPreset(0);
        doc.SetInvert(1, 1);                 // Output 2 inverted
        doc.SetMute(1, 0);                   // Output 1 muted
        doc.SetLimiterLevel(6, 0);           // Output 1 limits at -6 dB
        doc.SetPeqBypass(1, 0, 2);           // Output 1 band 3 bypassed
        doc.SetPeqType(FilterAllPass, 1, 4); // an all-pass has no gain: "N/A"
        kvx = dir.filePath(QStringLiteral("hall.kvx"));
        // Saving must succeed, or every test would run korveler on a missing document and fail for
        // the wrong reason.
        ASSERT_TRUE(doc.OnSaveDocument(kvx.toStdString()));
        pdf = dir.filePath(QStringLiteral("hall.pdf"));
    }

    QTemporaryDir dir;
    QString kvx;
    QString pdf;
};

TEST_F(PrintToPdfTest, WritesOnePageWithTheReportOfTheFirstPreset)
{
    QString errors;
    // --print-to-pdf takes the PDF path first, then the document; stderr is printed when the exit
    // code is not 0.
    ASSERT_EQ(RunKorveler({QStringLiteral("--print-to-pdf"), pdf, kvx}, &errors), 0) << errors.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));

    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    // pdfinfo prints "Pages:", spaces and the count; matching up to the newline keeps a count such
    // as 12 from passing as 1.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();

    // -layout keeps the report's columns together on their lines; "-" sends the text to stdout.
    const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // An empty text means pdftotext failed or timed out; stopping here avoids one misleading
    // failure per expected string.
    ASSERT_FALSE(text.isEmpty());
    // The values trace back to SetUp: "(-180')" to the inverted output 2, and "Muted", "Bypassed",
    // "N/A" and "at -6dB" to output 1. "at +0dB" comes from output 2's untouched limiter.
    const QStringList expected = {
        // labels of the blocks and the graph
        "Format:",
        "Name:",
        "Output [1]",
        "Output [2]",
        "Highpass:",
        "Lowpass:",
        "Gain:",
        "Delay:",
        "Limiter:",
        "Freq.",
        "Type",
        "PEQ 1",
        "PEQ 8",
        "+18",
        "-36",
        "10Hz",
        "100Hz",
        "1kHz",
        "10k",
        "20k",
        // the document's values: name and notes, the default crossover of
        // output 1 (index 85 = 7.8125 Hz x 2^(85/36) = 40.1 Hz; index 277 = 1.62 kHz)
        "Main Hall",
        "Stage left stack, checked on site.",
        "40.1Hz",
        "1k62Hz",
        "24dB Link/Riley",
        "(-180')",
        "Muted",
        "Bypassed",
        "N/A",
        "at -6dB",
        "at +0dB",
        "AllPass",
    };
    for (const QString& s : expected)
        EXPECT_TRUE(text.contains(s)) << "missing " << s.toStdString() << "\n" << text.toStdString();
    // Only outputs 1 and 2 are reported, so a repeated or extra block would raise the count above
    // 2.
    EXPECT_EQ(text.count(QStringLiteral("Output [")), 2);
    // Q display is the default, so the width row is labelled Q, not BandWd.
    EXPECT_FALSE(text.contains(QStringLiteral("BandWd")));

    // A picture of the page for a person to look at.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                         QStringLiteral("-singlefile"), pdf, QStringLiteral("/tmp/korveler_print")});
}

// The graph's legend names each curve drawn: both outputs' totals, and with
// the realised view kept on in the settings, each output's realised total.
TEST_F(PrintToPdfTest, LegendNamesEachCurveDrawn)
{
    // realisedSetting is both the value written to the ini file and the suffix of its folder's
    // name.
    struct Case {
        const char* realisedSetting;
        QStringList names;
    };
    const Case cases[] = {
        {"0", {QStringLiteral("Output 1"), QStringLiteral("Output 2")}},
        {"1",
         {QStringLiteral("Output 1"), QStringLiteral("Output 2"), QStringLiteral("Output 1 realised"),
          QStringLiteral("Output 2 realised")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realisedSetting);
        // A separate settings folder per case keeps the second run from reading the first case's
        // ini.
        const QString settings = dir.filePath(QStringLiteral("settings") + QString::fromLatin1(c.realisedSetting));
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile ini(QDir(settings).filePath(QStringLiteral("Korveler.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // One Options group holding one key whose value is the raw "0" or "1".
        ini.write(QByteArray("[Options]\nRealised Response=") + c.realisedSetting + "\n");
        ini.close();
        QProcessEnvironment env = Offscreen();
        // KORVEL_SETTINGS_DIR makes korveler read this folder's ini, so the case and not the
        // user's own settings decides the legend.
        env.insert(QStringLiteral("KORVEL_SETTINGS_DIR"), settings);
        QString errors;
        // Both cases write the same pdf path; the second run replaces the first case's file.
        ASSERT_EQ(RunKorveler({QStringLiteral("--print-to-pdf"), pdf, kvx}, &errors, env), 0) << errors.toStdString();
        // Without -layout each line of the legend comes out as a line of its own.
        const QString text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // Lines are trimmed and matched whole, so "Output 1" must be a line of its own and not
        // merely the start of "Output 1 realised".
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.trimmed();
        for (const QString& name : c.names)
            EXPECT_TRUE(lines.contains(name)) << "missing " << name.toStdString() << "\n" << text.toStdString();
        // c.names.size() - 2 is 0 for the setting "0" and 2 for "1": only the realised entries may
        // say "realised".
        EXPECT_EQ(text.count(QStringLiteral("realised")), c.names.size() - 2) << text.toStdString();
    }
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-singlefile"), pdf,
             QStringLiteral("/tmp/korveler_print_legend")});
}

TEST_F(PrintToPdfTest, NeedsNoDisplay)
{
    QString errors;
    // Only the environment differs from the first test; exit 0 and a one-page PDF with no DISPLAY,
    // WAYLAND_DISPLAY or QT_QPA_PLATFORM set show the export ran without a window system.
    ASSERT_EQ(RunKorveler({QStringLiteral("--print-to-pdf"), pdf, kvx}, &errors, NoDisplay()), 0)
        << errors.toStdString();
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
}

// Answered on a console, before any window system is asked for.
TEST(KorvelerArgs, HelpAndVersionPrintAndExit)
{
    struct Case {
        const char* arg;
        const char* says;
    };
    // --version must have a newline right after the project version, so nothing may follow it on
    // that line.
    for (const Case& c : {Case{"--help", "usage: korveler"}, Case{"-h", "--print-to-pdf OUT.pdf FILE.kvx"},
                          Case{"--version", "korveler " KORVEL_PROJECT_VERSION "\n"}}) {
        SCOPED_TRACE(c.arg);
        QString errors;
        QString output;
        EXPECT_EQ(RunKorveler({QString::fromLatin1(c.arg)}, &errors, NoDisplay(), &output), 0);
        EXPECT_TRUE(output.contains(QString::fromLatin1(c.says))) << output.toStdString();
        // Help and version must leave stderr empty, so any warning printed on the way fails the
        // case.
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    }
}

TEST_F(PrintToPdfTest, UnreadableDocumentFailsWithoutWritingAFile)
{
    const QString bad = dir.filePath(QStringLiteral("short.kvx"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Eight bytes, far fewer than a saved document holds.
    f.write(QByteArray::fromHex("0d17310005000400"));
    f.close();
    QString errors;
    EXPECT_NE(RunKorveler({QStringLiteral("--print-to-pdf"), pdf, bad}, &errors), 0);
    // A failed read must leave no PDF at all, not even an empty one.
    EXPECT_FALSE(QFile::exists(pdf));
    // A path that does not exist must fail the same way; its stderr is not collected.
    EXPECT_NE(RunKorveler({QStringLiteral("--print-to-pdf"), pdf, dir.filePath(QStringLiteral("none.kvx"))}), 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintToPdfTest, FullDiskFailsWithTheReasonAndKeepsThePreviousPdf)
{
    // A small file system of its own, so filling it harms nobody.
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    const QByteArray smallPath = small.toLocal8Bit();
    // Mounting needs privilege; where it is refused the test is skipped, not failed. The 256k size
    // makes the file system fill after a few dozen writes.
    if (::mount("tmpfs", smallPath.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // The destructor unmounts on every way out of the test, failed ASSERTs included; MNT_DETACH
    // detaches the mount even while a file on it is still open.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{smallPath};

    const QString previous = small + QStringLiteral("/hall.pdf");
    const QByteArray previousBytes("%PDF-1.4\n% the export of last week\n");
    {
        // The file is closed at the end of this scope, so the earlier export is on the tmpfs
        // before the filler takes the rest.
        QFile f(previous);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previousBytes);
    }
    {
        QFile filler(small + QStringLiteral("/filler"));
        // Unbuffered, so each write reaches the file system and the first short write marks the
        // moment it is full.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        // Writes 4 KiB pages until one comes back short; on 256k that happens after at most 64
        // full pages.
        while (filler.write(page) == page.size()) {}
    }

    QString errors;
    EXPECT_NE(RunKorveler({QStringLiteral("--print-to-pdf"), previous, kvx}, &errors), 0);
    // The system's ENOSPC text must reach stderr, so the reason for the failure is shown.
    EXPECT_TRUE(errors.contains(QStringLiteral("No space left on device"))) << errors.toStdString();
    QFile kept(previous);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), previousBytes);
    const QStringList names =
        QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted by name, the directory must hold exactly filler and hall.pdf; a temporary file left
    // by the failed export would be a third entry.
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "filler hall.pdf") << "no temporary file left behind";
}

} // namespace
