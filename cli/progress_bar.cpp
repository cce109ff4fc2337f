/*
 * Draws a bar on stderr only when stderr is a terminal, rewriting one line with a carriage return
 * and a clear-line escape. update skips redraws while the percentage and caption stay the same.
 * finish ends the line, and the destructor calls it.
 */
#include "progress_bar.h"

#include <cstdio>
#include <unistd.h>

namespace lumivo::cli {

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), active_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(int64_t value, int64_t total, const std::string& caption) {
    if (!active_) return;
    // value is clamped to 0..total, then scaled. For example, 45 of 200 gives 22. A total of 0 or
    // less gives -1, shown as the raw count.
    const int percent = total > 0 ? static_cast<int>((value < 0       ? 0
                                                      : value > total ? total
                                                                      : value) *
                                                     100 / total)
                                  : -1;
    // Skipping happens only when total > 0. Count-only mode redraws on every call because its
    // percent stays -1.
    if (drawn_ && percent == lastPercent_ && caption == lastCaption_ && total > 0) return;
    lastPercent_ = percent;
    lastCaption_ = caption;
    constexpr int kWidth = 30;
    std::string bar;
    if (percent >= 0) {
        // 22 percent fills 22*30/100 = 6 of the 30 cells.
        const int filled = percent * kWidth / 100;
        bar = "[" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(kWidth - filled), ' ') + "] " +
              std::to_string(percent) + "%";
    } else {
        bar = std::to_string(value);
    }
    std::fprintf(stderr, "\r\033[K%s %s %s", label_.c_str(), bar.c_str(), caption.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (active_ && drawn_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
}

} // namespace lumivo::cli
