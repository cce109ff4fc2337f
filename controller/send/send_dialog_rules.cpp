/*
 * Tracks the send dialog through three states. It starts in Making, turns Idle when
 * MakingFinished() is called, and is Sending from a successful StartSend() until EntryEnded()
 * reports the last entry. The list of screens is fixed at construction, and made_ holds one flag
 * per table screen. Each finished entry adds the target, result and line to running_, which
 * becomes the report at the end.
 */
#include "controller/send/send_dialog_rules.h"

#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <algorithm>

namespace lumivo::send {

SendDialogRules::SendDialogRules(const CScreenData& table, int current, bool oneButton)
    : table_(table), current_(current), oneButton_(oneButton),
      made_(static_cast<std::size_t>(std::max(table.Count(), 0)), 0) {
    // An invalid current index leaves the list empty, so every StartSend() is refused.
    if (current_ < 0 || current_ >= table_.Count()) return;
    for (int i = 0; i < table_.Count(); ++i)
        if (table_.Screen(i).TYPE == table_.Screen(current_).TYPE) list_.push_back(i);
}

bool SendDialogRules::MakingFinished(int index) {
    SetMade(index);
    if (state_ == State::Making) state_ = State::Idle;
    // If a send is already running, the state stays Sending and the result is false.
    return oneButton_ && state_ == State::Idle;
}

bool SendDialogRules::IsMade(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < made_.size() &&
           made_[static_cast<std::size_t>(index)] != 0;
}

void SendDialogRules::SetMade(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < made_.size())
        made_[static_cast<std::size_t>(index)] = 1;
}

std::vector<int> SendDialogRules::OneToManyCandidates(int selected) const {
    std::vector<int> out;
    if (selected < 0 || selected >= table_.Count()) return out;
    for (int i = 0; i < table_.Count(); ++i)
        if (SameGeometry(table_.Screen(i), table_.Screen(selected))) out.push_back(i);
    return out;
}

bool SendDialogRules::StartSend(std::vector<int> queue, int source) {
    // Every check runs before anything changes, so a refused start keeps the previous report and
    // state.
    if (state_ != State::Idle || queue.empty()) return false;
    for (int index : queue) {
        if (std::find(list_.begin(), list_.end(), index) == list_.end()) return false;
        if (source >= 0 && !SameGeometry(table_.Screen(index), table_.Screen(source))) return false;
    }
    if (source >= 0 && std::find(list_.begin(), list_.end(), source) == list_.end()) return false;
    queue_ = std::move(queue);
    source_ = source;
    position_ = 0;
    running_ = {};
    closeAfterReport_ = false;
    state_ = State::Sending;
    return true;
}

int SendDialogRules::Target() const {
    // With no send running, the result is -1.
    return position_ < 0 ? -1 : queue_[static_cast<std::size_t>(position_)];
}

int SendDialogRules::FilesOf() const {
    // With a source, every entry receives the source's files; without one, each target gets its
    // own.
    return position_ < 0 ? -1 : (source_ >= 0 ? source_ : Target());
}

std::string SendDialogRules::ProgressCaption() const {
    if (position_ < 0) return {};
    return std::to_string(position_ + 1) + " / " + std::to_string(queue_.size());
}

bool SendDialogRules::EntryEnded(bool ok, const std::string& line) {
    if (position_ < 0) return false;
    running_.screens.push_back(Target());
    running_.results.push_back(ok ? 1 : 0);
    running_.lines.push_back(line);
    // An empty details slot per entry keeps the four report lists the same length.
    running_.details.emplace_back();
    if (static_cast<std::size_t>(position_ + 1) < queue_.size()) {
        ++position_;
        return true;
    }
    // On the last entry, the report moves out and the queue, source and position reset. The state
    // returns to Idle, and the close flag follows the one-button setting.
    report_ = std::move(running_);
    running_ = {};
    queue_.clear();
    source_ = -1;
    position_ = -1;
    state_ = State::Idle;
    closeAfterReport_ = oneButton_;
    return false;
}

} // namespace lumivo::send
