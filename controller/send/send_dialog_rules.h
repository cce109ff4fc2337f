#pragma once
// The send dialog's rules without a window: which screens it lists, which were made since it
// opened, the queue of one send with its position and results, and when it may close. The
// dialog feeds it the making and transfer notices and shows what it says.
#include "controller/send/send_job.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo {

class CScreenData;

namespace send {

class SendDialogRules {
public:
    enum class State { Making, Idle, Sending };

    // `current`: the current screen's table index; `oneButton`: CUSTOM "One Button Send".
    SendDialogRules(const CScreenData& table, int current, bool oneButton);

    // The screens of the current screen's TYPE, in table order.
    const std::vector<int>& ScreenList() const { return list_; }
    State state() const { return state_; }
    bool ButtonsEnabled() const { return state_ == State::Idle; }

    // The making thread finished for `index`: the buttons come on and the screen counts as made.
    // True when "Send to current" is to be pressed at once (the one-button flag).
    bool MakingFinished(int index);
    bool IsMade(int index) const;
    void SetMade(int index);

    // Screens of the table with the same TYPE, WIDTH, HEIGHT and COLOR as `selected` (itself
    // included): the choices of "Send One to Multi".
    std::vector<int> OneToManyCandidates(int selected) const;

    // Starts a send; false (and nothing changes) unless idle with a non-empty queue of listed
    // screens, and a source, when given, of the same kind as every entry.
    bool StartSend(std::vector<int> queue, int source = -1);
    int Position() const { return position_; } // -1 when no send runs
    int Target() const;                        // the screen of the current entry
    int FilesOf() const;                       // whose file set goes to it
    std::string ProgressCaption() const;       // "%d / %d"
    // The current entry ended; true when another entry follows (its position is current now).
    bool EntryEnded(bool ok, const std::string& line);
    // After the last entry: the report; the queue, results and lines are cleared.
    const SendReport& LastReport() const { return report_; }
    // True after a finished send when the one-button flag says the dialog closes by itself.
    bool CloseAfterReport() const { return closeAfterReport_; }

    // A close request is ignored while a send runs.
    bool MayClose() const { return position_ < 0; }

private:
    const CScreenData& table_;
    int current_;
    bool oneButton_;
    State state_ = State::Making;
    std::vector<int> list_;
    std::vector<std::uint8_t> made_;
    std::vector<int> queue_;
    int source_ = -1;
    int position_ = -1;
    SendReport running_;
    SendReport report_;
    bool closeAfterReport_ = false;
};

} // namespace send
} // namespace lumivo
