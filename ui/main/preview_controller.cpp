/*
 * Runs the preview player on its play thread and brings the thread's notifications back to this
 * object's thread as Qt signals. post() runs on the play thread: it queues a notification tagged
 * with the run's generation, then bumps an eventfd counter. The socket notifier on that descriptor
 * calls deliver(), which drains the queue and emits the signals. If no eventfd can be made, a 5 ms
 * timer calls deliver() instead. Every start() and stop() raises generation_, so notices from an
 * earlier run are dropped.
 */
#include "ui/main/preview_controller.h"

#include "render/gui_session.h"
#include "render/picture_io.h"
#include "screens/screen_parts.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace lumivo {

namespace {
// Codes carried in a notification; 0 is not used.
enum What { kFrame = 1, kProgram, kEnded };
}

PreviewController::PreviewController(TickClock& clock, QObject* parent)
    : QObject(parent), player_(canvas_, clock) {
    // The renderers draw text with Qt (the program's own application, or an offscreen one).
    ensureGuiApplication();
    player_.setBackgroundLoader(loadBackgroundPicture);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wake_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
        // The descriptor is readable while its counter is non-zero, so one wake-up can cover
        // several posts.
        connect(wake_, &QSocketNotifier::activated, this, &PreviewController::deliver);
    } else {
        // No descriptor to wake on: look at the queue every frame time instead.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &PreviewController::deliver);
        poll->start(5);
    }
}

PreviewController::~PreviewController() {
    // The thread's callbacks name this object: it ends before the object goes.
    player_.stop(9000);
    delete wake_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void PreviewController::prepare(const tagScreenInfo& screen, const tagCommInfo& comm) {
    // Stops first, so the play thread is not drawing into the canvas while it is set up again.
    stop();
    canvas_.setUp(screen.TYPE, screen.WIDTH, screen.HEIGHT, screen.COLOR);
    std::vector<CanvasRect> parts;
    // Without SPECIAL data the parts list stays empty, and the canvas's parts are cleared.
    if (comm.SPECIAL)
        for (const tagBLOCK& b : ParseParts(*comm.SPECIAL))
            parts.push_back({b.x, b.y, b.w, b.h});
    canvas_.setParts(parts);
}

void PreviewController::post(int generation, int what, int program) {
    queue_.notify({what, generation, program, {}});
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    // A full counter still wakes the reader; nothing is lost when this write is refused.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void PreviewController::deliver() {
    if (wakeFd_ >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    std::vector<Notification> news;
    queue_.drain(news);
    for (const Notification& n : news) {
        // For example, if run 3 is stopped, generation_ becomes 4, and a frame notice still tagged
        // 3 is skipped.
        if (n.value != generation_) continue; // a stopped run's late notice
        switch (n.code) {
        case kFrame:
            emit frameReady();
            break;
        case kProgram:
            emit programChanged(static_cast<int>(n.total));
            break;
        case kEnded:
            running_ = false;
            emit playingEnded();
            emit stateChanged();
            break;
        default:
            break;
        }
    }
}

bool PreviewController::start(const PlayList& list, PlayMode mode, std::ptrdiff_t selected) {
    stop();
    // Each run's callbacks capture their own generation, so every notice names the run that made
    // it.
    const int generation = ++generation_;
    PlayerCallbacks cb;
    cb.frameReady = [this, generation] { post(generation, kFrame, 0); };
    cb.programChanged = [this, generation](int p) { post(generation, kProgram, p); };
    cb.playingEnded = [this, generation] { post(generation, kEnded, 0); };
    player_.setCallbacks(std::move(cb));
    mode_ = mode;
    // stateChanged is sent even when start fails, so the commands are refreshed either way.
    running_ = player_.start(list, mode, selected);
    emit stateChanged();
    return running_;
}

void PreviewController::stop(uint32_t timeoutMs) {
    const bool was = running_;
    // Raised before the player stops, so notices the old run posts while stopping are already
    // stale when deliver() sees them.
    ++generation_;
    player_.stop(timeoutMs);
    running_ = false;
    // Only a real change from running to stopped announces a state change.
    if (was) emit stateChanged();
}

} // namespace lumivo
