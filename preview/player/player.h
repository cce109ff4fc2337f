#pragma once
// The preview player's context: copies the play list for one of three modes and plays it on
// its own thread into a screen canvas. Start and stop come from the user-interface thread;
// notifications come back through the callbacks, on the play thread.
#include "preview/player/play_engine.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumivo {

enum class PlayMode {
    Playbill,   // every element from the first ("&Preview")
    Background, // a program's background alone
    Item,       // one item repeating over its program's background
};

struct PlayCopy {
    PlayList list;
    int32_t marker = 0; // the element to repeat: 2 in item mode, else 0
};

// What a mode copies from `list`; empty when it copies nothing: a selection that is not a
// program (Background) or a play item inside a window of a program (Item), a background that
// names no existing file, or an empty list.
std::optional<PlayCopy> copyForMode(const PlayList& list, PlayMode mode, std::ptrdiff_t selected);

class Player {
public:
    explicit Player(ScreenCanvas& canvas, TickClock& clock = processClock());
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void setCallbacks(PlayerCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    void setContentFactory(ContentSourceFactory f) { factory_ = std::move(f); }
    void setBackgroundLoader(BackgroundLoader l) { backgroundLoader_ = std::move(l); }
    // Runs on every copied element before play (the renderers convert ".doc" files here).
    void setItemPreparer(std::function<void(tagPrgItem&)> p) { prepare_ = std::move(p); }
    // Seconds for the random effect draw (default: the time of day).
    void setRandomTime(std::function<int64_t()> seconds) { randomTime_ = std::move(seconds); }
    // Checked with the stop request: a run that should end on its own (a headless or test
    // run on a manual clock) says so here.
    void setEndWhen(std::function<bool()> end) { endWhen_ = std::move(end); }

    // Stops a running preview, copies the list for the mode and starts the play thread. When
    // the canvas's TYPE is not 6 or 7, or the mode copies nothing, the canvas is cleared instead
    // and false comes back.
    bool start(const PlayList& list, PlayMode mode, std::ptrdiff_t selected);
    // Asks the thread to end and waits for it up to `timeoutMs` (then 100 ms more); a thread
    // that does not end in time is left to finish on its own.
    void stop(uint32_t timeoutMs = 30000);
    bool running() const;

private:
    struct Shared;
    ScreenCanvas& canvas_;
    TickClock& clock_;
    PlayerCallbacks callbacks_;
    ContentSourceFactory factory_;
    BackgroundLoader backgroundLoader_;
    std::function<void(tagPrgItem&)> prepare_;
    std::function<int64_t()> randomTime_;
    std::function<bool()> endWhen_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace lumivo
