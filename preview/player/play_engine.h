#pragma once
// The preview's play loop and everything it keeps: the program being played, its windows with
// their content sources and effects, and the timing rules. Single-threaded: the Player runs it
// on its play thread, the command line and the tests on their own thread with a hand-stepped
// clock. Time is read only through the TickClock.
#include "base/tick_clock.h"
#include "playbill/prg_item.h"
#include "preview/effects/effects.h"
#include "preview/player/border_animator.h"
#include "preview/player/content_source.h"
#include "preview/player/screen_canvas.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivo {

// Fills `out` (already W x H, black) with the program's background picture; false when the
// picture does not load. Without one, programs play without their background picture; the
// owners of a player install render/'s loadBackgroundPicture.
using BackgroundLoader = std::function<bool(const tagPrgItem& program, Surface& out)>;

struct PlayerCallbacks {
    std::function<void()> frameReady;                // after every pass of the loop
    std::function<void(int program)> programChanged; // before the next program loads
    std::function<void()> playingEnded;              // when the loop is left
};

// Window states and flags.
enum : int32_t {
    kWindowHidden = -1,
    kWindowStopped = 0,
    kWindowRepeating = 1,
    kWindowPlaying = 2,
};
inline constexpr int32_t kFlagStaying = 1;
inline constexpr int32_t kFlagFinished = 2;

// Wait types of a window.
enum : int32_t { kWaitStill = 0, kWaitLoop = 1, kWaitHide = 2 };

struct PlayWindow {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::unique_ptr<ContentSource> source;
    int loadResult = kLoadNothing;
    effects::EffectWindow fx; // effect code, step, done; pointers set before each step
    int32_t colorKey = -1;
    Surface surface;
    Surface blankPage; // what an item that loaded nothing plays over
    int32_t state = kWindowPlaying;
    int32_t flags = 0;
    int32_t redraw = 0;
    int32_t speed = 0;
    uint32_t deadline = 0;
    int32_t stay = 0;
    int32_t waitType = kWaitLoop;
    int32_t border = 0;
    effects::EffectStep step = nullptr;
    int32_t current = -1, first = -1, last = -1;
    BorderAnimator borderAnimator;
    int32_t loads = 0; // how many times an item was loaded here (for the curious: tests, CLI)
};

class PlayEngine {
public:
    static constexpr int kMaxWindows = 10;

    PlayEngine(ScreenCanvas& canvas, TickClock& clock);

    void setContentFactory(ContentSourceFactory factory) { factory_ = std::move(factory); }
    void setBackgroundLoader(BackgroundLoader loader) { backgroundLoader_ = std::move(loader); }
    void setCallbacks(PlayerCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    // Seconds for the random draw (default: the time of day).
    void setRandomTime(std::function<int64_t()> seconds) { randomTime_ = std::move(seconds); }

    // The private copy to play and the marker (the element to repeat; 2 in item mode, else 0).
    void setList(PlayList list, int32_t marker);

    // The whole loop until `stopRequested` says so; waits in 5 ms slices of the clock, so it
    // never spins without sleeping.
    void run(const std::function<bool()>& stopRequested);

    // The parts of one pass, for those who drive the loop themselves.
    void loadProgram();
    void render();
    void advance();
    bool programFinished() const;
    void nextProgram();

    int currentProgram() const { return program_; }
    int programChanges() const { return programChanges_; }
    const std::vector<PlayWindow>& windows() const { return windows_; }
    bool hasBackground() const { return background_.has_value(); }
    const PlayList& list() const { return list_; }

private:
    void openWindow(const tagPrgItem& area);
    void loadItem(PlayWindow& w, int32_t position, bool atProgramLoad);
    void pick(PlayWindow& w);
    void bindEffect(PlayWindow& w);
    bool waitForStop(uint32_t ms, const std::function<bool()>& stopRequested);
    bool waitForDueWork(const std::function<bool()>& stopRequested);
    int32_t nextItemAfter(const PlayWindow& w, int32_t position) const;

    ScreenCanvas& canvas_;
    TickClock& clock_;
    ContentSourceFactory factory_;
    BackgroundLoader backgroundLoader_;
    PlayerCallbacks callbacks_;
    std::function<int64_t()> randomTime_;
    PlayList list_;
    int32_t marker_ = 0;
    int program_ = 0;
    int programChanges_ = 0;
    std::optional<Surface> background_;
    std::vector<PlayWindow> windows_;
};

// Fits picture `s` into page `page` (already sized) with SHOWMODE: 0 centre, 1 zoom, 2 stretch,
// 3 tile, any other value at (0, 0); nearest-pixel scaling, colours inverted when asked.
void fitPicture(const Surface& s, Surface& page, int mode, bool invert);



} // namespace lumivo
