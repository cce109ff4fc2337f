// A real GIF played by the preview's play loop on a stepped clock: each frame stays on screen
// for the delay its own graphic control extension stores.
#include "base/tick_clock.h"
#include "media_fixture.h"
#include "preview/player/play_engine.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using mediatest::makeGif;
using mediatest::rgb;
using mediatest::solidFrame;

TEST(GifPlay, EachFrameShowsForItsOwnDelay) {
    ensureGuiApplication();
    registerBuiltInRenderers();
    test::TempDir dir;
    // Stored 10 (100 ms), 5 (50 ms), 30 (300 ms), 2 (20 ms).
    const std::vector<uint32_t> palette{0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    test::writeFile(dir / "timed.gif",
                    makeGif(4, 4, palette,
                            {solidFrame(0, 0, 4, 4, 1, 10), solidFrame(0, 0, 4, 4, 2, 5),
                             solidFrame(0, 0, 4, 4, 3, 30), solidFrame(0, 0, 4, 4, 4, 2)}));
    ManualTickClock clock(5000);
    ScreenCanvas canvas;
    canvas.setUp(6, 16, 8, 119);
    PlayEngine engine(canvas, clock);
    PlayList list{NewElement(LEVEL_PROGRAM, nullptr), NewElement(LEVEL_AREA, nullptr)};
    list[1].area.WIDTH = 16;
    list[1].area.HEIGHT = 8;
    list.push_back(mediatest::mediaItem(ACT_GIF, (dir / "timed.gif").string(), 2));
    // When each colour first shows, frame by frame of the loop.
    std::vector<std::pair<uint32_t, Rgb>> changes;
    PlayerCallbacks cb;
    cb.frameReady = [&] {
        std::lock_guard lock(canvas.mutex());
        const Rgb c = canvas.display().pixel(8, 4);
        if (changes.empty() || !(changes.back().second == c)) changes.push_back({clock.now(), c});
    };
    engine.setCallbacks(cb);
    engine.setList(std::move(list), 0);
    const uint32_t end = clock.now() + 1000;
    engine.run([&] { return static_cast<int32_t>(clock.now() - end) >= 0; });
    ASSERT_GE(changes.size(), 6u);
    // From the first red: green, blue, white, then red again as the item loops.
    size_t r = 0;
    while (r < changes.size() && !(changes[r].second == rgb(0xFF0000)))
        ++r;
    ASSERT_LE(r + 4, changes.size() - 1);
    const Rgb order[] = {rgb(0x00FF00), rgb(0x0000FF), rgb(0xFFFFFF), rgb(0xFF0000)};
    const uint32_t shown[] = {50, 300, 20}; // green, blue and white
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(changes[r + 1 + k].second, order[k]) << k;
    for (size_t k = 0; k < 3; ++k) {
        const uint32_t held = changes[r + 2 + k].first - changes[r + 1 + k].first;
        // The loop looks in 5 ms slices and an "Instant" step takes 10 ms more.
        EXPECT_GE(held + 5, shown[k]) << k;
        EXPECT_LE(held, shown[k] + 20) << k;
    }
}

} // namespace
} // namespace lumivo
