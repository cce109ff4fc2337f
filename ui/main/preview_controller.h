#pragma once
// The preview of the current screen: its canvas and the player whose play thread draws into
// it. The play thread's notifications go into a queue and wake this object's thread through
// an event descriptor; there they become signals, in the order the thread sent them. Those of
// a run that was stopped since are dropped. The play thread never calls into Qt.
#include "base/notify.h"
#include "preview/player/player.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace lumivo {

class PreviewController : public QObject {
    Q_OBJECT
public:
    // `clock` drives the player (the process clock unless a test steps one by hand).
    explicit PreviewController(TickClock& clock, QObject* parent = nullptr);
    ~PreviewController() override;

    ScreenCanvas& canvas() { return canvas_; }
    // Sets the canvas up for a screen and its parts (every screen change).
    void prepare(const tagScreenInfo& screen, const tagCommInfo& comm);
    // Starts a preview (stopping the running one). False when nothing plays: the canvas was
    // cleared instead and the preview window should repaint.
    bool start(const PlayList& list, PlayMode mode, std::ptrdiff_t selected);
    void stop(uint32_t timeoutMs = 30000);
    // A whole-playbill preview ("&Preview") is running: the editing lock and "&Stop" follow it.
    bool playingPlaybill() const { return running_ && mode_ == PlayMode::Playbill; }
    bool running() const { return running_; }
    // Ends runs on their own once `end` says so (checked on the play thread).
    void setEndWhen(std::function<bool()> end) { player_.setEndWhen(std::move(end)); }
    void setRandomTime(std::function<int64_t()> seconds) {
        player_.setRandomTime(std::move(seconds));
    }

signals:
    void frameReady();
    void programChanged(int program);
    void playingEnded();
    // Started, stopped or ended: the commands' availability changed.
    void stateChanged();

private:
    // On the play thread.
    void post(int generation, int what, int program);
    // On this object's thread, when the play thread woke it.
    void deliver();

    ScreenCanvas canvas_;
    Player player_;
    NotificationQueue queue_;
    int wakeFd_ = -1;
    QSocketNotifier* wake_ = nullptr;
    int generation_ = 0; // read and written on this object's thread only
    bool running_ = false;
    PlayMode mode_ = PlayMode::Playbill;
};

} // namespace lumivo
