// The player on its own play thread, apart from the stepped-clock tests so that a
// ThreadSanitizer run can pick it out by its label.
#include "player_fixture.h"
#include "preview/player/player.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace lumivo {
namespace {

using test::itemElement;
using test::programElement;
using test::windowElement;

TEST(Player, StartsAndStopsItsThread) {
    ScreenCanvas canvas;
    canvas.setUp(7, 16, 8, 119);
    Player player(canvas);
    player.setContentFactory(test::standInSource);
    std::atomic<int> frames{0}, ended{0};
    PlayerCallbacks cb;
    cb.frameReady = [&] { ++frames; };
    cb.playingEnded = [&] { ++ended; };
    player.setCallbacks(cb);
    PlayList list{programElement(), windowElement(0, 0, 16, 8)};
    list.push_back(itemElement({.stay = 1, .colour = 0x20}));
    ASSERT_TRUE(player.start(list, PlayMode::Playbill, 0));
    for (int i = 0; i < 500 && frames < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(frames.load(), 3);
    EXPECT_TRUE(player.running());
    ASSERT_TRUE(player.start(list, PlayMode::Playbill, 0)); // a start stops the running one
    EXPECT_EQ(ended.load(), 1);
    player.stop();
    EXPECT_FALSE(player.running());
    EXPECT_EQ(ended.load(), 2);

    // Screens of other types only clear the canvas.
    canvas.setUp(1, 16, 8, 3);
    canvas.drawing().fill(Rgb{9, 9, 9});
    EXPECT_FALSE(player.start(list, PlayMode::Playbill, 0));
    EXPECT_FALSE(player.running());
    EXPECT_EQ(canvas.drawing(), Surface(16, 8));
}

} // namespace
} // namespace lumivo
