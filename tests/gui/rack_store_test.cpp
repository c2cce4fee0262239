// The store page's "Store to Rack...": the ticked presets go into every
// ticked unit of a rack file at once, one through ser2net by RFC 2217, one on
// its device, and one whose server does not exist; each row shows its own
// progress and outcome, and the window stays usable while the units work.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comms/serial_link.h"
#include "comms/windows/rack_store_dlg.h"
#include "comms/windows/store_presets.h"
#include "document/korveler_doc.h"
#include "support/recording_prompt.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Clicks on the viewport, which receives the mouse events for the tree's items, nine pixels in
// from the row's left edge at its vertical middle; this relies on the row's check box being drawn
// at the left of the row.
void ClickCheck(QTreeWidget* list, int row)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 9, r.center().y()));
}

// Walks every "write" message the simulator received, in the order received, and keeps the slot of
// each StorePreset. A write without a slot shows up as -1.
std::vector<int> StoredSlots(const UnitSimProcess& sim)
{
    std::vector<int> stored;
    for (const json& w : sim.Received("write"))
        if (w.value("what", "") == "StorePreset")
            stored.push_back(w.value("slot", -1));
    return stored;
}

class RackStorePage : public ::testing::Test {};

TEST_F(RackStorePage, StoresTheTickedPresetsIntoEveryTickedUnit)
{
    // The first two simulators run with --pace while the third does not. The third is never
    // ticked, so it should never be spoken to.
    UnitSimProcess networked({"--unit-baud", "38400", "--pace"});
    UnitSimProcess cabled({"--unit-baud", "38400", "--pace", "--unit-type", "2"});
    UnitSimProcess unticked({"--unit-baud", "38400"});
    ASSERT_TRUE(networked.Started() && cabled.Started() && unticked.Started());
    // The server answers RFC 2217 on the networked unit's device with 9600 set, yet Stage Left's
    // rack entry gives no speed and its outcome is expected at 38400 baud.
    Ser2NetProcess server(networked.Device(), Ser2NetProcess::Accepter::Rfc2217, 9600);
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvel-rack-gui";
    std::filesystem::create_directories(dir);
    const std::string rackPath = (dir / "rack.toml").string();
    // Rows 0 to 3 of the dialog follow this file's order. "Gone" uses a host under .invalid, which
    // never resolves, so its row must report "does not resolve".
    std::ofstream(rackPath) << "[[unit]]\nname = \"Stage Left\"\nport = \"" << server.Url("rfc2217")
                            << "\"\n[[unit]]\nname = \"Stage Right\"\nport = \"" << cabled.Link()
                            << "\"\nspeed = 38400\n[[unit]]\nname = \"Spare\"\nport = \"" << unticked.Link()
                            << "\"\n[[unit]]\nname = \"Gone\"\nport = \"rfc2217://gone.invalid:2001\"\n";

    // Document and link share the recording prompt. Its Messages() must still be empty at the end,
    // so any message box raised during the run fails the test.
    RecordingPrompt prompt;
    CKorvelerDoc doc;
    doc.SetPrompt(&prompt);
    doc.OnNewDocument();
    SerialLink link;
    link.SetPrompt(&prompt);
    CStorePresets page(doc, link);
    page.show();
    // Ticks the presets in rows 1 and 6; each stored unit must then receive StorePreset for slots
    // 1 and 6, in that order.
    ClickCheck(page.List(), 1);
    ClickCheck(page.List(), 6);
    ASSERT_TRUE(page.StoreRackButton()->isEnabled());
    if (const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR"); !shots.isEmpty())
        page.grab().save(QString::fromUtf8(shots) + QStringLiteral("/rack_store_page.png"));

    bool sawDialog = false;
    // The button click at the end opens a modal dialog with its own event loop. This zero-delay
    // timer fires inside that loop and drives the dialog. A failed ASSERT only leaves the lambda,
    // which is why sawDialog is checked afterwards.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CRackStoreDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        sawDialog = true;
        ASSERT_TRUE(dlg->LoadRack(QString::fromStdString(rackPath))) << dlg->Status()->text().toStdString();
        ASSERT_EQ(dlg->UnitCount(), 4);
        QTest::mouseClick(dlg->UnitCheck(2), Qt::LeftButton); // Spare is left out
        EXPECT_FALSE(dlg->UnitCheck(2)->isChecked());
        QSignalSpy finished(dlg, &CRackStoreDlg::Finished);
        QTest::mouseClick(dlg->StoreButton(), Qt::LeftButton);
        // Store returns at once while the units work in the background, so the dialog reports
        // running and its button is disabled until Finished.
        EXPECT_TRUE(dlg->Running());
        EXPECT_FALSE(dlg->StoreButton()->isEnabled());
        ASSERT_TRUE(finished.wait(60000));
        // A value of 2 means both ticked presets went through; Gone, which never connected, stays
        // at 0.
        EXPECT_EQ(dlg->UnitProgress(0)->value(), 2);
        EXPECT_EQ(dlg->UnitProgress(1)->value(), 2);
        EXPECT_EQ(dlg->UnitProgress(3)->value(), 0);
        EXPECT_EQ(dlg->UnitOutcome(0)->text().toStdString(), "Stored (KV200, 38400 baud)");
        EXPECT_EQ(dlg->UnitOutcome(1)->text().toStdString(), "Stored (KV300, 38400 baud)");
        EXPECT_EQ(dlg->UnitOutcome(2)->text().toStdString(), "");
        EXPECT_THAT(dlg->UnitOutcome(3)->text().toStdString(), HasSubstr("does not resolve"));
        // "3" counts the ticked units, Spare excluded; Gone is the one that failed.
        EXPECT_EQ(dlg->Status()->text().toStdString(), "2 of 3 unit(s) stored");
        const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dlg->grab().save(QString::fromUtf8(shots) + QStringLiteral("/rack_store.png"));
        // Closing the dialog ends its modal loop, which lets the mouseClick below return.
        dlg->reject();
    });
    QTest::mouseClick(page.StoreRackButton(), Qt::LeftButton);

    EXPECT_TRUE(sawDialog);
    EXPECT_THAT(StoredSlots(networked), ElementsAre(1, 6));
    EXPECT_THAT(StoredSlots(cabled), ElementsAre(1, 6));
    EXPECT_TRUE(unticked.Received("identify").empty());
    // The stored name comes back padded to sixteen characters.
    EXPECT_EQ(cabled.State()["presets"][6]["name"], "Preset 6        ");
    EXPECT_TRUE(prompt.Messages().empty());
    std::filesystem::remove_all(dir);
}

} // namespace
