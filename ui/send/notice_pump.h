#pragma once
// Notifications from worker threads to a Qt thread: workers post into the queue (any thread) and
// wake the reader through an event descriptor; the reader's handler then sees them in order on
// its own thread. Workers never call into Qt.
#include "base/notify.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace lumivo::ui {

class NoticePump final : public QObject, public NotificationSink {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;
    NoticePump(Handler handler, QObject* parent = nullptr);
    ~NoticePump() override;

    // Any thread.
    void notify(const Notification& n) override;
    // Hands over whatever is queued now (on the reader's thread).
    void deliver();

private:
    Handler handler_;
    NotificationQueue queue_;
    int wakeFd_ = -1;
    QSocketNotifier* wake_ = nullptr;
    bool delivering_ = false;
};

} // namespace lumivo::ui
