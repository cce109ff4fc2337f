#pragma once
// The command "Send data to screen" around its dialog: the document is saved, a play list that
// names missing media files is refused, the disk folder is cleared of earlier made files before
// the dialog opens and after it closes, the current screen's schedule file is written from the
// document's schedule, and a week with gaps is warned of. The dialog itself (and whatever sends)
// is the caller's, as is the font library.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumivo {

class CPrgListDoc;
class MessageSink;

namespace make {

struct SendCommandHooks {
    MessageSink* messages = nullptr;         // the command's error and warning; null drops them
    std::function<void()> runDialog;         // the send dialog, modal
    std::function<void()> selectFontLibrary; // the current screen's font library again
};

enum class SendCommandOutcome {
    SaveFailed,   // the play list could not be saved (the document said so); nothing was sent
    MissingMedia, // a play item names a missing media file; the error was shown
    NotServed,    // no current screen of TYPE 6 or 7: no dialog
    DialogRun,
};

class SendDataCommand {
public:
    // `dataFolder` holds the work folder, and in it the disk folder.
    SendDataCommand(CPrgListDoc& doc, std::filesystem::path dataFolder, SendCommandHooks hooks);

    // Every step in order: Start, the dialog when Start allows it, Finish.
    SendCommandOutcome Run();

    // The steps before the dialog: true when the dialog is to be opened (then call Finish after
    // it closes). On false Outcome() says why; Finish is not needed then, except for NotServed.
    bool Start();
    // The steps after the dialog: the made files are deleted again and the font library is
    // selected again.
    void Finish();

    SendCommandOutcome Outcome() const { return outcome_; }
    const std::filesystem::path& DiskFolder() const { return diskFolder_; }
    const std::vector<std::string>& MissingMedia() const { return missing_; }
    bool WeekCovered() const { return weekCovered_; }
    // Why writing the schedule file failed (empty when it did not).
    const std::string& ScheduleError() const { return scheduleError_; }

    // Deletes every made file ("*.lpp", "*.lpb", "*.lpt", "*.rsf", "*.log", "*.anx", any letter
    // case) directly in `folder`; returns how many were deleted.
    static int RemoveMadeFiles(const std::filesystem::path& folder);

private:
    void show(int textId, int captionId);

    CPrgListDoc& doc_;
    std::filesystem::path dataFolder_;
    SendCommandHooks hooks_;
    std::filesystem::path diskFolder_;
    SendCommandOutcome outcome_ = SendCommandOutcome::NotServed;
    std::vector<std::string> missing_;
    bool weekCovered_ = true;
    std::string scheduleError_;
};

} // namespace make
} // namespace lumivo
