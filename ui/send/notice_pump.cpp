#include "ui/send/notice_pump.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace lumivo::ui {

NoticePump::NoticePump(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wake_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
        connect(wake_, &QSocketNotifier::activated, this, &NoticePump::deliver);
    } else {
        // No descriptor to wake on: look at the queue now and then instead.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &NoticePump::deliver);
        poll->start(20);
    }
}

NoticePump::~NoticePump() {
    delete wake_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void NoticePump::notify(const Notification& n) {
    queue_.notify(n);
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter still wakes the reader; nothing is lost when this write is refused.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void NoticePump::deliver() {
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    // A handler that runs a nested event loop must not see later news before earlier news:
    // the outer call keeps draining until the queue is empty.
    if (delivering_) return;
    delivering_ = true;
    std::vector<Notification> news;
    while (queue_.drain(news) > 0) {
        for (const Notification& n : news)
            if (handler_) handler_(n);
        news.clear();
    }
    delivering_ = false;
}

} // namespace lumivo::ui
