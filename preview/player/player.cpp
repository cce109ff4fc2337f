/*
 * Builds a per-mode copy of a play list and plays it on a dedicated thread through a PlayEngine.
 * copyForMode decides what is played. start stops any earlier run, prepares the copy, sets up a
 * fresh Shared state and launches the thread. stop raises the shared stop flag and waits for the
 * thread to set ended. The Player and its thread each hold a shared_ptr to Shared, so that state
 * lives until both have let go.
 */
#include "preview/player/player.h"

#include <chrono>
#include <filesystem>

namespace lumivo {

std::optional<PlayCopy> copyForMode(const PlayList& list, PlayMode mode, std::ptrdiff_t selected) {
    PlayCopy copy;
    switch (mode) {
    case PlayMode::Playbill:
        if (list.empty()) return std::nullopt;
        copy.list = list;
        copy.marker = 0;
        return copy;
    case PlayMode::Background: {
        const tagPrgItem* program = ElementAt(list, selected);
        if (!program || program->level != LEVEL_PROGRAM) return std::nullopt;
        const std::string path(FieldText(program->program.BACKGRD));
        std::error_code ec;
        // The error_code overload keeps a failing filesystem query from throwing; it just counts
        // as no file.
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
        copy.list.push_back(*program);
        copy.marker = 0;
        return copy;
    }
    case PlayMode::Item: {
        const tagPrgItem* item = ElementAt(list, selected);
        if (!item || item->level != LEVEL_ACTOR) return std::nullopt;
        std::ptrdiff_t window = -1, program = -1;
        // Walks back from the selection: the nearest AREA above it becomes the window, and the
        // walk ends at the first PROGRAM. Levels PROGRAM, AREA, ACTOR, AREA, ACTOR with selected 4
        // give window 3 and program 0, so the copy is elements 0, 3 and 4, with marker 2 on the
        // item.
        for (std::ptrdiff_t i = selected - 1; i >= 0; --i) {
            const int32_t level = list[static_cast<size_t>(i)].level;
            if (level == LEVEL_AREA && window < 0) window = i;
            if (level == LEVEL_PROGRAM) {
                program = i;
                break;
            }
        }
        if (window < 0 || program < 0) return std::nullopt;
        copy.list.push_back(list[static_cast<size_t>(program)]);
        copy.list.push_back(list[static_cast<size_t>(window)]);
        copy.list.push_back(*item);
        copy.marker = 2;
        return copy;
    }
    }
    return std::nullopt;
}

struct Player::Shared {
    PlayEngine engine;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;

    Shared(ScreenCanvas& canvas, TickClock& clock) : engine(canvas, clock) {}
};

Player::Player(ScreenCanvas& canvas, TickClock& clock)
    : canvas_(canvas), clock_(clock), factory_(makeContentSource) {}

Player::~Player() {
    stop();
}

bool Player::running() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return !shared_->ended;
}

void Player::stop(uint32_t timeoutMs) {
    if (!shared_) return;
    // Moving shared_ out first makes running() false and makes a repeated stop() return at once,
    // even when the thread is later detached.
    std::shared_ptr<Shared> shared = std::move(shared_);
    shared->stop = true;
    bool ended;
    {
        std::unique_lock lock(shared->mutex);
        ended = shared->endedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs + 100),
                                              [&] { return shared->ended; });
    }
    if (thread_.joinable()) {
        if (ended)
            thread_.join();
        else
            thread_.detach(); // it holds its own share of the state and ends on its own
    }
}

bool Player::start(const PlayList& list, PlayMode mode, std::ptrdiff_t selected) {
    // Also needed because assigning a new thread to a still-joinable std::thread would call
    // std::terminate.
    stop();
    std::optional<PlayCopy> copy;
    if (IsKestrelType(canvas_.type())) copy = copyForMode(list, mode, selected);
    if (!copy) {
        canvas_.clear(ScreenCanvas::Which::Both);
        return false;
    }
    if (prepare_)
        for (tagPrgItem& e : copy->list)
            prepare_(e);
    auto shared = std::make_shared<Shared>(canvas_, clock_);
    shared->engine.setContentFactory(factory_);
    shared->engine.setBackgroundLoader(backgroundLoader_);
    shared->engine.setCallbacks(callbacks_);
    if (randomTime_) shared->engine.setRandomTime(randomTime_);
    shared->engine.setList(std::move(copy->list), copy->marker);
    shared_ = shared;
    // The thread owns copies of shared and endWhen_, so later setter calls do not reach a play
    // that is already running.
    thread_ = std::thread([shared, endWhen = endWhen_] {
        shared->engine.run([&] { return shared->stop.load() || (endWhen && endWhen()); });
        // ended is set under the mutex so that stop()'s wait_for predicate cannot miss the
        // notification.
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->endedChanged.notify_all();
    });
    return true;
}

} // namespace lumivo
