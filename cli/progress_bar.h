#pragma once
// A one-line progress bar on stderr for long commands (make, convert, upload, send). It draws
// only when stderr is a terminal, so scripts and tests read clean output.
#include <cstdint>
#include <string>

namespace lumivo::cli {

class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar(); // ends the line when something was drawn
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws when the shown percentage or the caption changed; total 0 shows the count only.
    void update(int64_t value, int64_t total, const std::string& caption = {});
    void finish();
    bool active() const { return active_; }

private:
    std::string label_;
    bool active_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::string lastCaption_;
};

} // namespace lumivo::cli
