// The service window against korvel-unitsim, its poll on the link thread as
// in the program: a unit unplugged while polled (the simulator killed) is
// shown as lost with its live values blanked, a report saved meanwhile says
// so, and plugged back (the simulator started again behind the same device
// name) it is polled again without a click; a unit that holds its replies
// back never holds the window up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <unistd.h>

#include "comms/qt/port_factory.h"
#include "diag/diag_meters.h"
#include "diag/korvel_diag_dlg.h"
#include "base/unit_type.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"

namespace {

constexpr QRgb kGreen = 0xFF00FF00;

// A serial adapter's device name, whichever simulated unit stands behind
// it: unplugged, the name leads nowhere; plugged back, to the new unit.
class DeviceName {
public:
    explicit DeviceName(const QTemporaryDir& dir) : m_path(dir.filePath(QStringLiteral("ttyDiag")).toStdString()) {}
    const std::string& Path() const { return m_path; }
    void PointAt(const std::string& device) const
    {
        const std::string next = m_path + ".new";
        ::unlink(next.c_str());
        ASSERT_EQ(::symlink(device.c_str(), next.c_str()), 0);
        ASSERT_EQ(::rename(next.c_str(), m_path.c_str()), 0);
    }

private:
    std::string m_path;
};

// " 15-12-26   23:45:09" as the report writes it.
std::optional<std::time_t> ParseStamp(const std::string& text)
{
    std::tm t{};
    t.tm_isdst = -1;
    const char* end = strptime(text.c_str(), " %d-%m-%y   %H:%M:%S", &t);
    if (!end)
        return std::nullopt;
    return std::mktime(&t);
}

class DiagOnLinkThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // "COM 1" is the adapter's name.
        qputenv("KORVEL_SERIAL_PORTS", QByteArray::fromStdString(device.Path()));
        ResetDiagnosticLinkValues(link);
        link.SetPortIndex(0);
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Levels high enough to show on the meters (raw 150: 5 dB below the top).
        file.write(R"({"amplifierName": "Rack 3 Left", "temperatures": [58, 61], "modulation": 40,
                       "levels": [[150, 140], [152, 139], [149, 141]]})");
    }
    void TearDown() override
    {
        dlg.reset();
        qunsetenv("KORVEL_SERIAL_PORTS");
    }

    void StartUnit(std::vector<std::string> args)
    {
        sim = std::make_unique<UnitSimProcess>(std::move(args), false);
        ASSERT_TRUE(sim->Started()) << sim->Error();
        device.PointAt(sim->Device());
    }
    void OpenWindow()
    {
        dlg = std::make_unique<CKorvelDiagDlg>(link, [](const PortName& name) { return MakeBytePort(name); });
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void ClickConnect() { QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_CONNECT)), Qt::LeftButton); }
    QString Text(int id) const { return qobject_cast<QLabel*>(dlg->Control(id))->text(); }
    QString FirstStatusLine() const
    {
        auto* list = qobject_cast<QListWidget*>(dlg->Control(IDC_STATUS_LIST));
        return list->count() > 0 ? list->item(0)->text() : QString();
    }
    QRgb LevelPixelNearBottom() const
    {
        const QImage& image = dlg->Meter(IDC_LEVEL_METER_1)->Image();
        const QRect inner = MeterInnerRect(image.size());
        return image.pixel(inner.left() + inner.width() / 2, inner.bottom() - 1);
    }
    // "Save to File" with its file dialog and the question about a new file.
    QByteArray SaveByButton(const QString& path)
    {
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Yes)->click();
            });
            files->selectFile(path);
            static_cast<QDialog*>(files)->accept();
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_SAVE_TO_FILE)), Qt::LeftButton);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    DeviceName device{dir};
    QString scenario = dir.filePath(QStringLiteral("unit.json"));
    SerialLink link{kDiagnosticLink};
    std::unique_ptr<UnitSimProcess> sim;
    std::unique_ptr<CKorvelDiagDlg> dlg;
};

TEST_F(DiagOnLinkThread, UnpluggedUnitIsShownLostReportedStaleAndFoundAgainByItself)
{
    StartUnit({"--pace", "--scenario", scenario.toStdString()});
    OpenWindow();
    ClickConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LinkState() == DiagLinkState::Live; }, 15000));
    // The first ticks read everything: a temperature and the level of output 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(IDC_TEMPERATURE_TEXT) == QString::fromUtf8("61°C"); }, 10000))
        << Text(IDC_TEMPERATURE_TEXT).toStdString();
    EXPECT_EQ(FirstStatusLine(), QStringLiteral("Amplifier OK"));
    EXPECT_EQ(LevelPixelNearBottom(), kGreen);
    const std::time_t unplugged = std::time(nullptr);

    sim->Stop();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FirstStatusLine().startsWith(QStringLiteral("Connection lost at ")); }, 15000))
        << FirstStatusLine().toStdString();
    EXPECT_EQ(dlg->LinkState(), DiagLinkState::Lost);
    for (int id : {IDC_TEMPERATURE_TEXT, IDC_MODULATION_TEXT, IDC_STANDBY})
        EXPECT_EQ(Text(id), QStringLiteral("---")) << id;
    EXPECT_NE(LevelPixelNearBottom(), kGreen) << "the level meter is covered";
    // What the unit said of itself stays.
    EXPECT_EQ(Text(IDC_AMPLIFIER_NAME), QStringLiteral(" Rack 3 Left"));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral("/tmp/diag_connection_lost.png")));

    // Saved while lost: the values' own time, and that the unit is silent.
    const QByteArray report = SaveByButton(dir.filePath(QStringLiteral("lost.txt")));
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_GE(lines.size(), 3) << report.toStdString();
    ASSERT_TRUE(lines[0].startsWith("Time Stamp = ")) << lines[0].toStdString();
    ASSERT_TRUE(lines[1].startsWith("Unit Not Answering since ")) << lines[1].toStdString();
    const auto valuesAt = ParseStamp(lines[0].mid(13).chopped(1).toStdString());
    const auto lostAt = ParseStamp(lines[1].mid(24, 20).toStdString());
    ASSERT_TRUE(valuesAt && lostAt) << report.toStdString();
    EXPECT_LE(*valuesAt, *lostAt);
    EXPECT_LE(*valuesAt, unplugged + 1) << "the values are from before the unit went";
    EXPECT_TRUE(report.contains("\r\nUnit Not Answering\r\n")) << "never \"Amplifier Status = OK\"";
    EXPECT_TRUE(report.contains("Amplifier Name=  Rack 3 Left\r\n")) << report.toStdString();

    // Plugged back: polled again with no click.
    StartUnit({"--pace", "--scenario", scenario.toStdString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LinkState() == DiagLinkState::Live; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(IDC_TEMPERATURE_TEXT) == QString::fromUtf8("61°C"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FirstStatusLine() == QStringLiteral("Amplifier OK"); }, 10000))
        << FirstStatusLine().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LevelPixelNearBottom() == kGreen; }, 5000));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral("/tmp/diag_found_again.png")));
}

// Every second reply of this unit comes 600 ms late. While one is held
// back, the window goes on taking keys and running its event loop.
TEST_F(DiagOnLinkThread, WindowKeepsWorkingWhileASlowUnitIsPolled)
{
    StartUnit({"--pace", "--late-every", "2", "--late-ms", "600"});
    OpenWindow();
    ClickConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LinkState() == DiagLinkState::Live; }, 15000));
    const auto held = [&] {
        const std::vector<nlohmann::json> log = sim->LogLines();
        return !log.empty() && log.back().value("kind", "") == "late";
    };
    auto* ports = qobject_cast<QComboBox*>(dlg->Control(IDC_PORT_LIST));
    ports->setFocus();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(QTest::qWaitFor(held, 10000)) << "a reply is held back";
        // Twenty keys, each followed by a turn of the event loop, all while
        // that one reply is on its way.
        for (int i = 0; i < 20; ++i) {
            const int before = ports->currentIndex();
            QTest::keyClick(ports, i % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_NE(ports->currentIndex(), before);
            QTest::qWait(1);
        }
        EXPECT_TRUE(held()) << "the window waited for the unit in round " << round;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !held(); }, 5000));
    }
    EXPECT_EQ(dlg->LinkState(), DiagLinkState::Live) << "a slow unit is not a lost one";
}

// A unit behind ser2net, by the URL of the server: RFC 2217 found by the
// speed search from ser2net's 9600, raw TCP at the server's own speed.
TEST_F(DiagOnLinkThread, NetworkPortsByTheirNames)
{
    StartUnit({"--pace", "--scenario", scenario.toStdString()});
    for (const auto& [accepter, baud, scheme] : {std::tuple{Ser2NetProcess::Accepter::Rfc2217, 9600, "rfc2217"},
                                                 std::tuple{Ser2NetProcess::Accepter::Raw, 38400, "socket"}}) {
        Ser2NetProcess server(sim->Device(), accepter, baud);
        ASSERT_TRUE(server.Started()) << server.Error();
        OpenWindow();
        link.SetPortIndex(5);
        dlg->ConnectTo(QString::fromStdString(server.Url(scheme)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->LinkState() == DiagLinkState::Live; }, 15000)) << scheme;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Text(IDC_TEMPERATURE_TEXT) == QString::fromUtf8("61°C"); }, 10000))
            << scheme;
        EXPECT_EQ(Text(IDC_AMPLIFIER_NAME), QStringLiteral(" Rack 3 Left")) << scheme;
        EXPECT_EQ(link.PortIndex(), 5) << "a network port leaves the stored COM port as it was";
        // The window closes its connection before the server goes. The unit's
        // device is left to one opener at a time: a second one on the same
        // device (the unit by its COM name, say) puts its own line settings
        // back when it closes, under the server's feet.
        dlg.reset();
    }
}

} // namespace
