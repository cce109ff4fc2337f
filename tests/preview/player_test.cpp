// The preview player: canvas reduction, the border animator, and the play loop's timing rules
// run on a hand-stepped clock, so every run gives the same frames.
#include "player_fixture.h"
#include "preview/player/player.h"
#include "render/picture_io.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::itemElement;
using test::ItemSpec;
using test::PlayHarness;
using test::programElement;
using test::windowElement;

// First time (since the start) at which display pixel (x, y) had red component r.
struct FirstSeen {
    int x, y;
    uint8_t r;
    int64_t at = -1;
};
void watch(PlayHarness& h, std::vector<FirstSeen>& seen) {
    h.onFrame = [&seen](PlayHarness& hh) {
        std::lock_guard lock(hh.canvas.mutex());
        for (FirstSeen& s : seen)
            if (s.at < 0 && hh.canvas.display().pixel(s.x, s.y).r == s.r)
                s.at = hh.elapsed(hh.clock.now());
    };
}

TEST(ScreenCanvas, ColourReduction) {
    ScreenCanvas c;
    EXPECT_EQ(c.type(), 1);
    EXPECT_EQ(c.width(), 512);
    EXPECT_EQ(c.height(), 128);
    EXPECT_EQ(c.color(), 3);
    struct Case {
        uint16_t color;
        Rgb in, out;
    };
    const Case cases[] = {
        {3, {255, 255, 255}, {255, 255, 0}}, // white -> yellow
        {3, {128, 128, 128}, {255, 255, 0}}, // grey -> yellow
        {3, {0, 0, 255}, {0, 0, 0}},         // blue has no plane
        {1, {200, 200, 200}, {255, 0, 0}},
        {2, {10, 250, 10}, {0, 0, 0}}, // "green only" shows red, as its palette says
        {7, {127, 128, 200}, {0, 255, 255}},
        {113, {10, 20, 30}, {10, 0, 0}},
        {115, {10, 20, 30}, {10, 20, 0}},
        {119, {10, 20, 30}, {10, 20, 30}},
    };
    for (const Case& k : cases) {
        c.setUp(6, 3, 2, k.color);
        c.drawing().fill(k.in);
        c.flush();
        EXPECT_EQ(c.display().pixel(2, 1), k.out) << k.color;
    }
    // The per-plane reduction is the nearest palette entry; 113 and 115 keep their planes. On
    // every pixel of an odd-sized canvas, flush after flush.
    const int w = 37, h = 3;
    auto colourAt = [&](int round, int x, int y) {
        const int v = (round * w * h + y * w + x) * 7;
        return Rgb{uint8_t(v * 37), uint8_t(v * 11 + 5), uint8_t(v)};
    };
    for (uint16_t color : std::initializer_list<uint16_t>{1, 2, 3, 7, 113, 115}) {
        SCOPED_TRACE(color);
        const auto pal = ScreenCanvas::palette(color);
        c.setUp(6, w, h, color);
        for (int round = 0; round < 6; ++round) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    c.drawing().setPixel(x, y, colourAt(round, x, y));
            c.flush();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Rgb in = colourAt(round, x, y);
                    const Rgb want = color == 113 ? Rgb{in.r, 0, 0}
                                     : color == 115
                                         ? Rgb{in.r, in.g, 0}
                                         : pal[size_t(ScreenCanvas::nearestIndex(pal, in))];
                    ASSERT_EQ(c.display().pixel(x, y), want) << x << "," << y;
                }
        }
    }
    // Parts of zero width or height are not kept; huge screens are cut.
    c.setParts({{0, 0, 8, 8}, {8, 0, 0, 8}, {0, 8, 8, 0}});
    EXPECT_EQ(c.parts().size(), 1u);
    c.setUp(6, 70000, 3, 119);
    EXPECT_EQ(c.width(), ScreenCanvas::kMaxSide);
    c.setUp(6, 8, -5, 119);
    EXPECT_TRUE(c.drawing().empty());
}

TEST(ScreenCanvas, PresentClipsAndKeysOut) {
    ScreenCanvas c;
    c.setUp(6, 4, 3, 119);
    Surface s(3, 2, Rgb{255, 0, 255});
    s.setPixel(1, 0, Rgb{9, 9, 9});
    c.present(s, 2, 2, 0xFF00FF); // only (1, 0) is not the key; it lands at (3, 2)
    EXPECT_EQ(c.drawing().pixel(3, 2), (Rgb{9, 9, 9}));
    EXPECT_EQ(c.drawing().pixel(2, 2), Rgb{});
    c.present(s, -2, -1, -1);
    EXPECT_EQ(c.drawing().pixel(0, 0), (Rgb{255, 0, 255}));
    c.present(s, 100000, -100000, -1);
}

std::string borderMask(const Surface& s) {
    std::string out;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const Rgb p = s.pixel(x, y);
            out += p == Rgb{255, 255, 255} ? 'A'
                   : p == Rgb{255, 0, 0}   ? 'R'
                   : p == Rgb{0, 255, 0}   ? 'G'
                   : p == Rgb{}            ? '.'
                                           : '?';
        }
        out += '\n';
    }
    return out;
}

TEST(BorderAnimator, PicturesOfPatterns) {
    struct Case {
        uint8_t border;
        int w, h, k;
        const char* expected;
    };
    const Case cases[] = {
        // Pattern 1, white on black: alternate pixels, the two pictures swap them.
        {0x10, 6, 4, 0, "A.A.A.\n.....A\nA.....\n.A.A.A\n"},
        {0x10, 6, 4, 1, ".A.A.A\nA.....\n.....A\nA.A.A.\n"},
        // Bit 7 swaps the order; red (bit 3) on green (bit 2).
        {0x9C, 4, 3, 1, "RGRG\nG..R\nRRGR\n"},
        // Pattern 2: runs of three.
        {0x20, 8, 4, 0, "AAA.AAA.\n.......A\nA......A\nAA.AAA.A\n"},
        // Pattern 4: the growing colour runs around the frame; at n = g the edges whose
        // growing run comes first stay black.
        {0x40, 6, 4, 0, ".AA..A\n.....A\nA.....\nA..AAA\n"},
        {0x40, 6, 4, 1, "A.....\nA.....\nA.....\nAAAAAA\n"},
        // Pattern 3: crosses on a 3-pixel band, each edge owning the corner where it starts.
        {0x30, 16, 9, 0,
         ".A...A...A....A.\nAAA.AAA.AAA.AAAA\n.A...A...A....A.\n.A..............\n"
         "AAA...........A.\n.A...........AAA\n...A...A...A...A\n.A.AA.AAA.AAA.AA\n"
         "AAAA...A...A...A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << int(c.border) << " k " << c.k);
        Surface s(c.w, c.h);
        BorderAnimator(c.border).drawPicture(s, 0, 0, c.w, c.h, c.k);
        EXPECT_EQ(borderMask(s), c.expected);
    }
}

TEST(BorderAnimator, PhasesFollowTheirPeriod) {
    BorderAnimator a(0x12); // pattern 1, speed index 2: 300 ms
    EXPECT_EQ(a.periodMs(), 300u);
    EXPECT_EQ(BorderAnimator(0x43).periodMs(), 100u); // pattern 4: a quarter of 400
    Surface canvas(10, 10, Rgb{1, 1, 1});
    a.start(1000);
    a.drawFrame(canvas, 2, 2, 5, 5, 1100);
    EXPECT_EQ(a.phase(), 0);
    EXPECT_EQ(canvas.pixel(3, 3), (Rgb{1, 1, 1})); // inside the band: untouched
    EXPECT_EQ(canvas.pixel(1, 1), (Rgb{1, 1, 1})); // outside the window: untouched
    a.drawFrame(canvas, 2, 2, 5, 5, 1300);
    EXPECT_EQ(a.phase(), 1);
    a.drawFrame(canvas, 2, 2, 5, 5, 1500);
    EXPECT_EQ(a.phase(), 1);
    a.drawFrame(canvas, 2, 2, 5, 5, 1600);
    EXPECT_EQ(a.phase(), 2);
    // Windows partly outside the canvas are clipped.
    a.drawFrame(canvas, -3, 7, 40, 40, 1700);
}

TEST(PlayLoop, BordersRunAroundTheirWindowOnTheCanvas) {
    // Pattern 1 at the fast speed (120 ms a phase) around an 8 x 4 window at (8, 0), red on
    // green; the item underneath is blue.
    PlayHarness h(24, 4);
    std::vector<std::string> pictures;
    h.onFrame = [&](PlayHarness& hh) {
        std::lock_guard lock(hh.canvas.mutex());
        Surface window(8, 4);
        window.blit(0, 0, hh.canvas.display(), 8, 0, 8, 4);
        const std::string m = borderMask(window);
        if (pictures.empty() || pictures.back() != m) pictures.push_back(m);
    };
    PlayList list{programElement(), windowElement(8, 0, 8, 4, 1, 0x1C)};
    list.push_back(itemElement({.stay = 9, .colour = 0xFF0000}));
    h.play(std::move(list), 0, 1000);
    ASSERT_GE(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], "RGRGRGRG\nG??????R\nR??????G\nGRGRGRGR\n");
    EXPECT_EQ(pictures[1], "GRGRGRGR\nR??????G\nG??????R\nRGRGRGRG\n");
    EXPECT_EQ(pictures[2], pictures[0]);
    // A new phase every 120 ms (and a frame or two of slack at each change).
    EXPECT_GE(pictures.size(), 1000u / 140);
    EXPECT_LE(pictures.size(), 1000u / 120 + 1);
}

TEST(PlayLoop, StayTimeHoldsAPageAfterItsEffect) {
    for (uint16_t stay : std::initializer_list<uint16_t>{0, 3}) {
        SCOPED_TRACE(stay);
        PlayHarness h(16, 8);
        std::vector<FirstSeen> seen{{0, 0, 0x20}, {0, 0, 0x30}};
        watch(h, seen);
        PlayList list{programElement(), windowElement(0, 0, 16, 8)};
        list.push_back(itemElement({.stay = stay, .colour = 0x20, .pages = 2}));
        list.push_back(itemElement({.stay = 9}));
        h.play(std::move(list), 0, 4000);
        ASSERT_GE(seen[0].at, 0);
        ASSERT_GE(seen[1].at, 0);
        const int64_t held = seen[1].at - seen[0].at;
        if (stay == 0) {
            EXPECT_LE(held, 30); // next page right after the effect
        } else {
            EXPECT_GE(held, 3000);
            EXPECT_LE(held, 3030);
        }
    }
}

TEST(PlayLoop, ScrollsGoOnWithoutStay) {
    // "Scroll left" over a 16-pixel window, two pages, ACTTIME 5: the second page starts to
    // scroll in right after the first, never 5 seconds later.
    PlayHarness h(16, 4);
    std::vector<FirstSeen> seen{{15, 0, 0x20}, {15, 0, 0x30}};
    watch(h, seen);
    PlayList list{programElement(), windowElement(0, 0, 16, 4)};
    list.push_back(itemElement({.effect = 11, .stay = 5, .colour = 0x20, .pages = 2}));
    list.push_back(itemElement({.stay = 20}));
    h.play(std::move(list), 0, 3000);
    ASSERT_GE(seen[1].at, 0);
    // 16 steps of 10 ms each and a few frames of slack.
    EXPECT_LE(seen[1].at - seen[0].at, 16 * 10 + 60);
}

TEST(PlayLoop, LiveItemsReloadEvery250msOrAfterTheirStay) {
    for (uint16_t stay : std::initializer_list<uint16_t>{0, 5}) {
        SCOPED_TRACE(stay);
        PlayHarness h(32, 8);
        PlayList list{programElement(), windowElement(0, 0, 16, 8)};
        list.push_back(itemElement({.kind = ACT_CLOCK, .effect = 13, .stay = stay}));
        list.push_back(windowElement(16, 0, 16, 8));
        list.push_back(itemElement({.stay = 60}));
        h.play(std::move(list), 0, 12000);
        const auto loads = h.loadTimes(0);
        ASSERT_GE(loads.size(), 3u);
        // The first load comes with the program, before the first frame; later loads are
        // exactly one period apart.
        const uint32_t expected = stay == 0 ? 250 : 5250;
        EXPECT_LE(loads[1] - loads[0], expected);
        for (size_t i = 2; i < loads.size(); ++i)
            EXPECT_EQ(loads[i] - loads[i - 1], expected) << i;
        // Live items play "Instant" whatever their effect.
        EXPECT_EQ(h.engine.windows()[0].fx.code, 0);
        EXPECT_EQ(h.engine.windows()[0].waitType, kWaitLoop);
    }
}

TEST(PlayLoop, AnimationsShowEachFrameForItsDelay) {
    PlayHarness h(32, 8);
    std::vector<FirstSeen> seen{{0, 0, 0x20}, {0, 0, 0x30}, {0, 0, 0x40}};
    watch(h, seen);
    PlayList list{programElement(), windowElement(0, 0, 16, 8, /*wait*/ 0)};
    list.push_back(itemElement({.kind = ACT_GIF,
                                .effect = 5,
                                .speed = 50,
                                .stay = 7,
                                .colour = 0x20,
                                .pages = 3,
                                .delayMs = 200}));
    list.push_back(windowElement(16, 0, 16, 8));
    list.push_back(itemElement({.stay = 60}));
    h.play(std::move(list), 0, 2000);
    ASSERT_GE(seen[2].at, 0);
    // The first frame waits the 100 ms of a fresh animation, the next ones their own delay.
    EXPECT_GE(seen[1].at - seen[0].at, 100);
    EXPECT_LE(seen[1].at - seen[0].at, 125);
    EXPECT_GE(seen[2].at - seen[1].at, 200);
    EXPECT_LE(seen[2].at - seen[1].at, 225);
    // Animations loop (wait type forced to "Loop") and never wait their ACTTIME.
    EXPECT_EQ(h.engine.windows()[0].waitType, kWaitLoop);
    EXPECT_GE(h.loadTimes(0).size(), 3u);
}

PlayList twoWindowProgram(int waitType) {
    PlayList list{programElement(), windowElement(0, 0, 16, 8, waitType)};
    list.push_back(itemElement({.stay = 1, .colour = 0x20}));
    list.push_back(windowElement(16, 0, 16, 8));
    for (int i = 0; i < 3; ++i)
        list.push_back(itemElement({.stay = 1, .colour = 0x60}));
    return list;
}

TEST(PlayLoop, WaitTypesWhileOtherWindowsPlayOn) {
    for (int wait : {kWaitLoop, kWaitStill, kWaitHide}) {
        SCOPED_TRACE(wait);
        PlayHarness h(32, 8);
        int64_t shownAt2s = -1;
        h.onFrame = [&](PlayHarness& hh) {
            if (shownAt2s < 0 && hh.elapsed(hh.clock.now()) >= 2000) {
                std::lock_guard lock(hh.canvas.mutex());
                shownAt2s = hh.canvas.display().pixel(3, 3).r;
            }
        };
        h.play(twoWindowProgram(wait), 0, 3500);
        // The three-item window ends its list after about 3 s: the program changes then.
        ASSERT_FALSE(h.programChanges.empty());
        const uint32_t changed = h.elapsed(h.programChanges.front().first);
        EXPECT_GE(changed, 3000u);
        EXPECT_LE(changed, 3100u);
        const test::Frame* before = nullptr;
        for (const test::Frame& f : h.frames)
            if (h.elapsed(f.t) >= 2000 && h.elapsed(f.t) < changed - 50) before = &f;
        ASSERT_NE(before, nullptr);
        const test::WindowSnapshot w = before->windows[0];
        if (wait == kWaitLoop) {
            EXPECT_EQ(w.state, kWindowPlaying);
            EXPECT_GE(w.loads, 2);
            EXPECT_EQ(shownAt2s, 0x20);
        } else if (wait == kWaitStill) {
            EXPECT_EQ(w.state, kWindowStopped);
            EXPECT_EQ(w.loads, 1);
            EXPECT_EQ(shownAt2s, 0x20); // keeps its last picture
        } else {
            EXPECT_EQ(w.state, kWindowHidden);
            EXPECT_EQ(shownAt2s, 0); // blanked while the other window goes on
        }
        EXPECT_EQ(before->windows[1].state, kWindowPlaying);
    }
}

TEST(PlayLoop, ProgramsFollowEachOtherAndWrap) {
    PlayHarness h(8, 8);
    PlayList list{programElement(), windowElement(0, 0, 8, 8)};
    list.push_back(itemElement({.stay = 1, .colour = 0x20}));
    list.push_back(programElement());
    list.push_back(windowElement(0, 0, 8, 8));
    list.push_back(itemElement({.stay = 2, .colour = 0x40}));
    list.push_back(itemElement({.stay = 1, .colour = 0x50}));
    std::vector<std::pair<uint32_t, uint8_t>> colours;
    h.onFrame = [&](PlayHarness& hh) {
        std::lock_guard lock(hh.canvas.mutex());
        const uint8_t r = hh.canvas.display().pixel(4, 4).r;
        if (colours.empty() || colours.back().second != r)
            colours.push_back({hh.elapsed(hh.clock.now()), r});
    };
    h.play(std::move(list), 0, 9000);
    ASSERT_GE(h.programChanges.size(), 4u);
    EXPECT_EQ(h.programChanges[0].second, 1);
    EXPECT_EQ(h.programChanges[1].second, 0); // no program 2: back to the first
    EXPECT_EQ(h.programChanges[2].second, 1);
    // Program 0 for about 1 s, program 1 for about 3 s (2 s + 1 s).
    const uint32_t first = h.programChanges[0].first, second = h.programChanges[1].first;
    EXPECT_NEAR(double(second - first), 3000, 60);
    std::vector<uint8_t> order;
    for (auto [t, r] : colours)
        if (r != 0) order.push_back(r);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(order.begin(), order.begin() + 4),
              (std::vector<uint8_t>{0x20, 0x40, 0x50, 0x20}));
}

TEST(PlayLoop, ItemModeRepeatsTheItemAndNeverChangesProgram) {
    PlayList doc{programElement(), windowElement(0, 0, 8, 8)};
    doc.push_back(itemElement({.stay = 1, .colour = 0x20}));
    doc.push_back(itemElement({.stay = 1, .colour = 0x40}));
    doc.push_back(programElement());
    doc.push_back(windowElement(0, 0, 8, 8));
    doc.push_back(itemElement({.stay = 1}));
    const auto copy = copyForMode(doc, PlayMode::Item, 3);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->list.size(), 3u);
    EXPECT_EQ(copy->marker, 2);
    EXPECT_EQ(copy->list[2].actor.FNTCOLOR, 0x40u);
    PlayHarness h(8, 8);
    h.play(copy->list, copy->marker, 6000);
    EXPECT_TRUE(h.programChanges.empty());
    const test::Frame& last = h.frames.back();
    EXPECT_EQ(last.windows[0].state, kWindowRepeating);
    EXPECT_GE(last.windows[0].loads, 5);
    EXPECT_NE(last.windows[0].flags & kFlagFinished, kFlagFinished);
    // Selections that copy nothing.
    EXPECT_FALSE(copyForMode(doc, PlayMode::Item, 1));
    EXPECT_FALSE(copyForMode(doc, PlayMode::Item, 99));
    EXPECT_FALSE(copyForMode(PlayList{}, PlayMode::Playbill, 0));
    PlayList orphan{windowElement(0, 0, 8, 8), itemElement({})};
    EXPECT_FALSE(copyForMode(orphan, PlayMode::Item, 1));
}

TEST(PlayLoop, BackgroundModeAndTransparentWindows) {
    test::TempDir dir;
    const std::string bg = (dir / "bg.ppm").string();
    ASSERT_TRUE(writePpm(bg, Surface(4, 2, Rgb{0, 0, 200})));
    PlayList doc{programElement(bg.c_str()), windowElement(0, 0, 8, 4)};
    doc[0].program.SHOWMODE = 2; // stretch over the screen
    doc.push_back(itemElement({.stay = 9, .colour = 0xFF00FF, .transp = 0xD0})); // key: magenta
    doc.push_back(windowElement(8, 0, 8, 4));
    doc.push_back(itemElement({.stay = 9, .colour = 0xFF00FF}));
    doc.push_back(windowElement(0, 4, 8, 4));
    doc.push_back(itemElement({.kind = ACT_TEXT, .stay = 9})); // no renderer: blank BGCOLOR page

    // Program background alone: the fitted picture, then the loop waits for stop.
    const auto background = copyForMode(doc, PlayMode::Background, 0);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->list.size(), 1u);
    PlayHarness h(16, 8);
    h.engine.setBackgroundLoader(loadBackgroundPicture);
    h.play(background->list, 0, 300);
    EXPECT_LE(h.frames.size(), 1u);
    {
        std::lock_guard lock(h.canvas.mutex());
        EXPECT_EQ(h.canvas.display(), Surface(16, 8, Rgb{0, 0, 200}));
    }
    PlayList missing{programElement((dir / "none.png").string().c_str())};
    EXPECT_FALSE(copyForMode(missing, PlayMode::Background, 0));
    EXPECT_FALSE(copyForMode(doc, PlayMode::Background, 1));

    // The whole program: the keyed window shows the background through it, the opaque one
    // its magenta page, the empty item its black BGCOLOR over the background.
    PlayHarness p(16, 8);
    p.engine.setBackgroundLoader(loadBackgroundPicture);
    Surface shown;
    p.onFrame = [&](PlayHarness& hh) {
        std::lock_guard lock(hh.canvas.mutex());
        shown = hh.canvas.display();
    };
    p.play(doc, 0, 500);
    EXPECT_TRUE(p.programChanges.empty());
    EXPECT_EQ(shown.pixel(2, 2), (Rgb{0, 0, 200}));
    EXPECT_EQ(shown.pixel(10, 2), (Rgb{255, 0, 255}));
    EXPECT_EQ(shown.pixel(2, 6), Rgb{});
    EXPECT_EQ(shown.pixel(10, 6), (Rgb{0, 0, 200})); // no window there
}

TEST(PlayLoop, BlankPageAfterAPlainScroll) {
    // One red page scrolls in from the right, then the blank page scrolls the item's green
    // BGCOLOR in behind it; the item then ends.
    PlayHarness h(8, 2);
    bool allGreen = false, redInFull = false;
    h.onFrame = [&](PlayHarness& hh) {
        std::lock_guard lock(hh.canvas.mutex());
        redInFull = redInFull || hh.canvas.display() == Surface(8, 2, Rgb{0x20, 0, 0});
        allGreen = allGreen || hh.canvas.display() == Surface(8, 2, Rgb{0, 0xFF, 0});
    };
    PlayList list{programElement(), windowElement(0, 0, 8, 2)};
    list.push_back(itemElement({.effect = 11, .stay = 3, .colour = 0x20, .background = 0x00FF00}));
    h.play(std::move(list), 0, 400);
    EXPECT_TRUE(redInFull);
    EXPECT_TRUE(allGreen);
    ASSERT_FALSE(h.programChanges.empty()); // the item ended after its blank page
    EXPECT_LE(h.elapsed(h.programChanges.front().first), 16 * 10 + 100u);
}

TEST(PlayLoop, BadInputClipsAndTheLoopAlwaysSleeps) {
    PlayList list{windowElement(0, 0, 8, 8), itemElement({})}; // does not start with a program
    list.push_back(programElement());
    list.push_back(windowElement(-40, -7, 60000, 60000)); // larger than the screen
    list.push_back(itemElement({.effect = 200, .speed = 5000, .stay = 1}));
    for (int side : {0, 1, 3}) {
        list.push_back(windowElement(8, 8, side, side));
        list.push_back(itemElement({.effect = 26, .stay = 1}));
        list.push_back(windowElement(30, 2, side, 9));
        list.push_back(itemElement({.effect = 46, .stay = 1}));
    }
    for (int i = 0; i < 6; ++i) { // more than ten windows in all
        list.push_back(windowElement(i * 8, 0, 8, 8, 2, 0x30 | i));
        list.push_back(itemElement({.effect = uint16_t(0x8000), .stay = 1}));
        list.push_back(itemElement({.kind = ACT_UNDEFINED}));
    }
    list.push_back(programElement()); // a program without windows
    PlayHarness h(40, 20, 7);
    h.play(list, 0, 8000);
    // Every pass waits at least 5 ms of the clock.
    EXPECT_LE(h.frames.size(), 8000u / 5);
    EXPECT_GE(h.programChanges.size(), 1u);
    EXPECT_LE(h.frames.back().windows.size(), size_t(PlayEngine::kMaxWindows));
    // The program without windows (ordinal 1) holds the loop until stop: no frame after it.
    EXPECT_EQ(h.programChanges.back().second, 1);
    EXPECT_LE(h.frames.back().t, h.programChanges.back().first);
    EXPECT_LT(h.programChanges.back().first, h.clock.now() - 1000);
}

TEST(PlayLoop, RandomEffectsAreReproducibleWithAFixedTime) {
    auto codes = [] {
        effects::setRandomRunningTotal(0);
        PlayHarness h(8, 8);
        std::vector<uint16_t> seen;
        h.onFrame = [&](PlayHarness& hh) {
            const uint16_t c = hh.engine.windows()[0].fx.code;
            if (seen.empty() || seen.back() != c) seen.push_back(c);
        };
        PlayList list{programElement(), windowElement(0, 0, 8, 8)};
        list.push_back(itemElement({.effect = 0x8000, .pages = 4}));
        h.play(std::move(list), 0, 3000);
        return seen;
    };
    const auto a = codes();
    EXPECT_GE(a.size(), 3u);
    EXPECT_EQ(a, codes());
    for (uint16_t c : a)
        EXPECT_TRUE(c & 0x8000);
}

} // namespace
} // namespace lumivo
