// The play thread's notifications reach the window thread as queued signals, in order.
#include "base/tick_clock.h"
#include "playbill/playbill_file.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "ui/main/preview_controller.h"
#include "ui_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace lumivo::test {
namespace {

// The clock only moves when the controller steps it, so the run lasts 60000 clock ms and not that
// much real time.
TEST(PreviewThread, NotificationsArriveInOrderOnTheWindowThread) {
    app();
    registerBuiltInRenderers();
    TempDir dir;
    makeDemoData(dir / "data");
    CScreenData table;
    table.Load((dir / "data/screen.cfg").string(), false);
    // The demo data defines exactly one screen, and screen 0 is used below.
    ASSERT_EQ(table.Count(), 1);
    PlayList list;
    // A result of 0 or more counts as loaded.
    ASSERT_GE(
        LoadListFromFile((dir / "data/work/av0001.ldt").string(), list, nullptr, nullptr, nullptr),
        0);
    ManualTickClock clock(0);
    PreviewController preview(clock);
    preview.prepare(table.Screen(0), table.Comm(0));
    // Long enough for several program changes of the stepped clock.
    preview.setEndWhen([&clock] { return clock.now() >= 60000; });
    std::vector<std::string> seen;
    // Each slot compares its own thread with this one; allOnUi stays true only if every delivery
    // happened on the window thread.
    QThread* const ui = QThread::currentThread();
    bool allOnUi = true;
    QObject::connect(&preview, &PreviewController::frameReady, [&] {
        allOnUi = allOnUi && QThread::currentThread() == ui;
        // Consecutive frames collapse into one "frame" entry, so the list records only how frames
        // and program changes alternate.
        if (seen.empty() || seen.back() != "frame") seen.push_back("frame");
    });
    QObject::connect(&preview, &PreviewController::programChanged, [&](int p) {
        allOnUi = allOnUi && QThread::currentThread() == ui;
        seen.push_back("program" + std::to_string(p));
    });
    QSignalSpy ended(&preview, &PreviewController::playingEnded);
    ASSERT_TRUE(preview.start(list, PlayMode::Playbill, 0));
    // wait runs the event loop, which delivers the queued signals; 60000 here is a real-time limit
    // in ms.
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(allOnUi);
    EXPECT_FALSE(preview.running());
    // The shortest acceptable sequence is frame, program 1, frame, program 0.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), "frame");
    // Programs alternate 1, 0, 1, ... with frames between them.
    int expected = 1;
    // Starts after the leading frame; each program entry must follow a frame, and the expected
    // number flips between 1 and 0.
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == "frame") continue;
        EXPECT_EQ(seen[i], "program" + std::to_string(expected)) << i;
        EXPECT_EQ(seen[i - 1], "frame");
        expected = 1 - expected;
    }
    EXPECT_EQ(ended.count(), 1);
}

TEST(PreviewThread, AStoppedRunSendsNothingMore) {
    app();
    registerBuiltInRenderers();
    TempDir dir;
    makeDemoData(dir / "data");
    CScreenData table;
    table.Load((dir / "data/screen.cfg").string(), false);
    PlayList list;
    ASSERT_GE(
        LoadListFromFile((dir / "data/work/av0001.ldt").string(), list, nullptr, nullptr, nullptr),
        0);
    // Real process time here, since this run is stopped by hand and not by an end condition.
    PreviewController preview(processClock());
    preview.prepare(table.Screen(0), table.Comm(0));
    QSignalSpy frames(&preview, &PreviewController::frameReady);
    QSignalSpy ended(&preview, &PreviewController::playingEnded);
    ASSERT_TRUE(preview.start(list, PlayMode::Playbill, 0));
    // Waits for a first frame so the run is under way before it is stopped.
    ASSERT_TRUE(frames.wait(5000));
    preview.stop();
    const auto after = frames.count();
    // Gives any still-queued signals 100 ms to arrive; the count must not change after stop.
    QTest::qWait(100);
    EXPECT_EQ(frames.count(), after);
    EXPECT_EQ(ended.count(), 0); // the stopper knows; no late notice from the old run
    EXPECT_FALSE(preview.running());
}

} // namespace
} // namespace lumivo::test
