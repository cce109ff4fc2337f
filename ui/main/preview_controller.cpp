#include "ui/main/preview_controller.h"

#include "render/picture_io.h"
#include "screens/screen_parts.h"

#include <QMetaObject>

namespace lumivo {

namespace {
enum What { kFrame, kProgram, kEnded };
}

PreviewController::PreviewController(TickClock& clock, QObject* parent)
    : QObject(parent), player_(canvas_, clock) {
    player_.setBackgroundLoader(loadBackgroundPicture);
}

PreviewController::~PreviewController() {
    // The thread's callbacks name this object: it ends before the object goes.
    player_.stop(9000);
}

void PreviewController::prepare(const tagScreenInfo& screen, const tagCommInfo& comm) {
    stop();
    canvas_.setUp(screen.TYPE, screen.WIDTH, screen.HEIGHT, screen.COLOR);
    std::vector<CanvasRect> parts;
    if (comm.SPECIAL)
        for (const tagBLOCK& b : ParseParts(*comm.SPECIAL))
            parts.push_back({b.x, b.y, b.w, b.h});
    canvas_.setParts(parts);
}

void PreviewController::post(int generation, int what, int program) {
    // Called on the play thread; the lambda runs on this object's thread, in posting order.
    QMetaObject::invokeMethod(
        this,
        [this, generation, what, program] {
            if (generation != generation_.load()) return; // a stopped run's late notice
            switch (what) {
            case kFrame:
                emit frameReady();
                break;
            case kProgram:
                emit programChanged(program);
                break;
            default:
                running_ = false;
                emit playingEnded();
                emit stateChanged();
                break;
            }
        },
        Qt::QueuedConnection);
}

bool PreviewController::start(const PlayList& list, PlayMode mode, std::ptrdiff_t selected) {
    stop();
    const int generation = ++generation_;
    PlayerCallbacks cb;
    cb.frameReady = [this, generation] { post(generation, kFrame, 0); };
    cb.programChanged = [this, generation](int p) { post(generation, kProgram, p); };
    cb.playingEnded = [this, generation] { post(generation, kEnded, 0); };
    player_.setCallbacks(std::move(cb));
    mode_ = mode;
    running_ = player_.start(list, mode, selected);
    emit stateChanged();
    return running_;
}

void PreviewController::stop(uint32_t timeoutMs) {
    const bool was = running_;
    ++generation_;
    player_.stop(timeoutMs);
    running_ = false;
    if (was) emit stateChanged();
}

} // namespace lumivo
