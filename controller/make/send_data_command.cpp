/*
 * Runs the "Send data to screen" command in three steps that share the members set by Start. Start
 * saves the document, or only its changed schedule, and refuses a play list naming missing media.
 * For a current screen of TYPE 6 or 7 it then clears the disk folder of made files, writes the
 * schedule file there and warns of a week with gaps. The caller's dialog runs next, and Finish
 * deletes the made files again and reselects the font library. outcome_ is what Start leaves for
 * Run and Finish to read, so Finish must follow the Start that set it.
 */
#include "controller/make/send_data_command.h"

#include "base/messages.h"
#include "base/texts.h"
#include "controller/files/program_list.h"
#include "controller/make/screen_data_maker.h"
#include "playbill/document/prg_list_doc.h"
#include "playbill/playbill_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace lumivo::make {

namespace fs = std::filesystem;

SendDataCommand::SendDataCommand(CPrgListDoc& doc, fs::path dataFolder, SendCommandHooks hooks)
    : doc_(doc), dataFolder_(std::move(dataFolder)), hooks_(std::move(hooks)) {}

void SendDataCommand::show(int textId, int captionId) {
    if (!hooks_.messages) return;
    hooks_.messages->showMessage(LocalText(textId), LocalText(captionId),
                                 captionId == text::kError ? MessageIcon::Error
                                                           : MessageIcon::Warning);
}

// Paths are collected first and deleted after the scan, so removing files never disturbs the
// directory iterator; a folder that cannot be opened yields 0, and a later iteration error ends
// the scan with what was collected.
int SendDataCommand::RemoveMadeFiles(const fs::path& folder) {
    static constexpr std::array<const char*, 6> kinds = {".lpp", ".lpb", ".lpt",
                                                         ".rsf", ".log", ".anx"};
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string e = it->path().extension().string();
        // Lower-casing lets ".LPP" and ".lpp" match alike.
        std::transform(e.begin(), e.end(), e.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(kinds.begin(), kinds.end(), e) != kinds.end()) doomed.push_back(it->path());
    }
    int removed = 0;
    // A file that cannot be removed is skipped and not counted; ec is reused, so the count is the
    // only sign of failures.
    for (const fs::path& p : doomed)
        if (fs::remove(p, ec)) ++removed;
    return removed;
}

bool SendDataCommand::Start() {
    missing_.clear();
    weekCovered_ = true;
    scheduleError_.clear();
    diskFolder_.clear();

    const tagScreenInfo* screen = doc_.CurrentScreen();
    PlaySchedule& schedule = doc_.Schedule();
    if (doc_.IsModified()) {
        // Sending the file as it was before the edits would report success for what the user
        // does not see: a failed save ends the command (the document has shown its error).
        if (!doc_.SaveWorking()) {
            outcome_ = SendCommandOutcome::SaveFailed;
            return false;
        }
        // After a successful save the schedule is marked unchanged too.
        schedule.setChanged(false);
    } else if (schedule.changed() && !doc_.Path().empty()) {
        if (schedule.SaveSchedule(SchedulePath(doc_.Path())) == 0) schedule.setChanged(false);
    }

    // Missing media is checked before the screen, so it is reported even when no screen would be
    // served.
    missing_ = MissingMediaFiles(doc_.List());
    if (!missing_.empty()) {
        show(text::kInexistentExternalFiles, text::kError);
        outcome_ = SendCommandOutcome::MissingMedia;
        return false;
    }

    if (!screen || (screen->TYPE != 6 && screen->TYPE != 7)) {
        outcome_ = SendCommandOutcome::NotServed;
        return false;
    }
    const tagCommInfo* comm = doc_.CurrentComm();
    // A missing comm info is replaced by a default one; only the maker's disk folder is taken from
    // the set-up.
    diskFolder_ = SetUpMaker(*screen, comm ? *comm : tagCommInfo{}, dataFolder_).diskFolder;
    // Files of an earlier run are deleted before the folder is ensured; a failure to create it is
    // not reported here.
    RemoveMadeFiles(diskFolder_);
    std::error_code ec;
    fs::create_directories(diskFolder_, ec);
    // A failed schedule file does not stop the command; its reason is only kept for
    // ScheduleError().
    schedule.WriteScheduleFile(diskFolder_ / ctl::ScheduleFileName(screen->NUMBER),
                               &scheduleError_);
    // A week with gaps only warns: the dialog still opens.
    weekCovered_ = ListCoversTheWeek(doc_.List());
    if (!weekCovered_) show(text::kNoProgramToPlay, text::kWarning);
    outcome_ = SendCommandOutcome::DialogRun;
    return true;
}

void SendDataCommand::Finish() {
    // Only a run that reached the dialog clears the disk folder; the font library is reselected
    // for every outcome that gets here.
    if (outcome_ == SendCommandOutcome::DialogRun) RemoveMadeFiles(diskFolder_);
    if (hooks_.selectFontLibrary) hooks_.selectFontLibrary();
}

SendCommandOutcome SendDataCommand::Run() {
    // Finish also runs for NotServed, where only the font library step takes effect; the other
    // refusals return at once.
    if (Start()) {
        if (hooks_.runDialog) hooks_.runDialog();
    } else if (outcome_ != SendCommandOutcome::NotServed) {
        return outcome_;
    }
    Finish();
    return outcome_;
}

} // namespace lumivo::make
