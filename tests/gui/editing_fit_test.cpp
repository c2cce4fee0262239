// A measurement on the output page and the PEQ fit through the real input
// path: the measurement imported, the graph's context menu opened with the
// mouse, the fit dialog's buttons clicked, the result one undo step taken
// back with Ctrl+Z; on line, the simulated unit's own realised response
// then matches the page's prediction.
#include "app/edit_gesture_filter.h"
#include "base/unit_type.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "document/korveler_doc.h"
#include "document/output_response.h"
#include "dsp/peq_fit.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/fit_scenarios.h"
#include "support/unitsim_process.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace {

QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

class FitSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.OnNewDocument();
        qApp->installEventFilter(&gestures);
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
        area = Child<CGraphArea>(page, "graphArea");
    }
    void TearDown() override
    {
        sheet.reset();
        qApp->removeEventFilter(&gestures);
    }

    // A measurement program's export of a woofer on output 1 (its pass band
    // 40 Hz .. 1.6 kHz in a new document): roll-off, baffle step, resonances.
    QString WriteWoofer()
    {
        using namespace fit_scenarios;
        const QString path = dir.filePath(QStringLiteral("woofer.txt"));
        std::ofstream out(path.toStdString());
        out << "* Freq(Hz) SPL(dB) Phase(degrees)\n";
        for (double f = 10.0; f <= 24000.0; f *= std::exp2(1.0 / 48.0))
            out << f << ' '
                << 86.0 + HighPassDb(f, 32.0, 0.8) + StepUpDb(f, 380.0, 6.0) + PeakDb(f, 160.0, 4.0, 2.0) +
                       PeakDb(f, 700.0, -3.0, 3.0)
                << " 0\n";
        return path;
    }

    // Right-clicks an empty part of the graph and clicks the entry named.
    void PickFromContextMenu(const QString& name)
    {
        bool ran = false;
        QTimer::singleShot(50, [&] {
            ran = true;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no context menu";
            QAction* entry = menu->findChild<QAction*>(name);
            ASSERT_NE(entry, nullptr) << name.toStdString();
            ASSERT_TRUE(entry->isEnabled());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        });
        const QPoint inGraph = area->pos() + area->ClientRect().topLeft() + QPoint(400, 30);
        QTest::mouseClick(WindowOf(page), Qt::RightButton, Qt::NoModifier, InWindow(page, inGraph));
        QTRY_VERIFY(ran);
    }

    // Opens "Fit PEQ to Target..." from the graph, clicks Fit, then Apply;
    // returns the dialog's result text.
    QString FitFromTheGraph()
    {
        QString result;
        QTimer::singleShot(100, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr) << "no fit dialog";
            ASSERT_EQ(dialog->objectName(), QStringLiteral("fitPeqDialog"));
            auto* apply = Child<QPushButton>(dialog, QStringLiteral("applyButton"));
            EXPECT_FALSE(apply->isEnabled()) << "Apply before any fit";
            Click(Child<QPushButton>(dialog, QStringLiteral("fitButton")));
            result = Child<QLabel>(dialog, QStringLiteral("resultText"))->text();
            dialog->grab().save(QStringLiteral("/tmp/fit_peq_dialog.png"));
            ASSERT_TRUE(apply->isEnabled()) << result.toStdString();
            Click(apply);
        });
        PickFromContextMenu(QStringLiteral("fitPeqAction"));
        for (int i = 0; i < 250 && result.isEmpty(); ++i)
            QTest::qWait(20);
        EXPECT_FALSE(result.isEmpty()) << "the fit dialog was not worked";
        return result;
    }

    // RMS of the prediction against flat over the pass band, from the
    // page's own curves.
    double PredictionRms()
    {
        const OutputCurves curves = LoadOutputCurves(doc.curveFiles.outputs[0]);
        GridDb predicted;
        PredictedResponse(OutputPathOf(doc, 0), *curves.measured, predicted);
        double from, to;
        DefaultFitRange(CrossoverOf(doc, 0), from, to);
        int first, last;
        ScoredPoints(from, to, first, last);
        return RmsErrorDb(predicted, TiltTarget(doc.curveFiles.outputs[0].tiltDbPerOctave), first, last);
    }

    QTemporaryDir dir;
    DisplayOptions display;
    CKorvelerDoc doc;
    CEditGestureFilter gestures{doc};
    SerialLink link;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
    CGraphArea* area = nullptr;
};

TEST_F(FitSheet, ImportFitAndUndo)
{
    const std::vector<std::uint8_t> before = doc.SaveToBytes();
    EXPECT_FALSE(page->Overlay().shown);
    ASSERT_EQ(page->ImportMeasurement(WriteWoofer()), QString());
    EXPECT_TRUE(page->Overlay().shown) << "the measurement and its prediction are on the graph";
    EXPECT_EQ(doc.SaveToBytes(), before) << "importing changes no preset data";
    // A falling target remembered for the output: the dialog starts with it.
    doc.curveFiles.outputs[0].tiltDbPerOctave = -0.5;
    const double rmsBefore = PredictionRms();

    const QString result = FitFromTheGraph();
    EXPECT_TRUE(result.contains(QStringLiteral("before"))) << result.toStdString();
    EXPECT_NE(doc.SaveToBytes(), before);
    EXPECT_EQ(doc.History().Size(), 1u) << "the fit is one step";
    EXPECT_EQ(doc.History().UndoText(), "Undo Fit PEQ of Output 1");
    const double rmsAfter = PredictionRms();
    EXPECT_LT(rmsAfter, 0.3 * rmsBefore) << rmsBefore << " -> " << rmsAfter;
    // The printed figures are the page's own.
    char after[32];
    std::snprintf(after, sizeof after, "after %.2f dB", rmsAfter);
    EXPECT_TRUE(result.contains(QString::fromLatin1(after))) << result.toStdString() << " vs " << after;
    sheet->grab().save(QStringLiteral("/tmp/fit_sheet_after.png"));

    // The sheet is the active window again once the dialog has gone.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    QTest::keyClick(sheet.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_NEAR(PredictionRms(), rmsBefore, 1e-9);
    EXPECT_TRUE(page->Overlay().shown) << "undo keeps the measurement";
}

TEST_F(FitSheet, ABadMeasurementChangesNothing)
{
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    std::ofstream(bad.toStdString()) << "20 80\n30 nan\n";
    const QString error = page->ImportMeasurement(bad);
    EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();
    EXPECT_FALSE(page->Overlay().shown);
    EXPECT_TRUE(doc.curveFiles.Empty());
    EXPECT_FALSE(doc.IsModified());
}

// On line: the fitted bands reach the unit at once, and what the unit
// realises from the words it received (computed by the simulator, not by
// the editor's engine) plus the measurement is the page's prediction.
class FitLive : public FitSheet {
protected:
    void SetUp() override
    {
        sim = std::make_unique<UnitSimProcess>(std::vector<std::string>{});
        ASSERT_TRUE(sim->Started()) << sim->Error();
        link.SetPort(&port);
        link.SetConnectionType(1);
        link.SetPortIndex(0);
        link.SetBaudIndex(4); // 38400, the simulator's speed
        port.SetDeviceOverride(sim->Link());
        ConnectUnit(link);
        ASSERT_TRUE(link.Online());
        doc.SetParamSink(&unitSink);
        FitSheet::SetUp();
    }
    void TearDown() override
    {
        FitSheet::TearDown();
        doc.SetParamSink(nullptr);
        link.SetOnline(false);
        link.ClosePort();
    }
    int Applied() const
    {
        const nlohmann::json state = sim->State();
        return state.is_object() ? state.value("appliedFrames", -1) : -1;
    }
    bool WaitApplied(int frames)
    {
        for (int i = 0; i < 250 && Applied() < frames; ++i)
            QTest::qWait(20);
        return Applied() >= frames;
    }

    QtSerialPort port;
    CUnitParamSink unitSink{link};
    std::unique_ptr<UnitSimProcess> sim;
};

TEST_F(FitLive, TheUnitRealisesThePrediction)
{
    QTest::mouseClick(WindowOf(sheet->onLineButton), Qt::LeftButton, Qt::NoModifier,
                      InWindow(sheet->onLineButton, sheet->onLineButton->rect().center()));
    ASSERT_TRUE(WaitApplied(29)) << "the whole preset did not reach the unit";
    ASSERT_EQ(page->ImportMeasurement(WriteWoofer()), QString());
    FitFromTheGraph();
    const std::size_t writes = sim->Received("write").size();
    ASSERT_GT(writes, 29u) << "the fitted bands went to the unit";
    ASSERT_TRUE(WaitApplied(static_cast<int>(writes)));

    const OutputCurves curves = LoadOutputCurves(doc.curveFiles.outputs[0]);
    const OutputPathParams path = OutputPathOf(doc, 0);
    GridDb predicted;
    PredictedResponse(path, *curves.measured, predicted);
    const double gainDb = 20.0 * std::log10(std::fabs(RealisedOutputGain(path)));
    const nlohmann::json state = sim->State();
    const nlohmann::json& unit = state["response"][0];
    ASSERT_EQ(unit.size(), static_cast<std::size_t>(kGridPoints));
    double worst = 0.0;
    for (int i = 0; i < kGridPoints; ++i) {
        if (!unit[i].is_number() || !curves.measured->Covers(i) || predicted[i] < -60.0f)
            continue; // deep in the crossover's stop band the words' floor rules
        worst = std::max(worst, std::fabs(unit[i].get<double>() + gainDb + curves.measured->db[i] - predicted[i]));
    }
    EXPECT_LT(worst, 0.01) << "dB between the unit's realised response and the prediction";
}

} // namespace
