// The send command's steps around its dialog, on a real document over a scratch data folder.
#include "controller/files/program_list.h"
#include "controller/make/send_data_command.h"
#include "document/document_fixture.h"
#include "playbill/playbill_file.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;
using make::SendCommandOutcome;
using make::SendDataCommand;
namespace fs = std::filesystem;

namespace {

// Tests SendDataCommand, which runs the send step around the send dialog. It checks the document's
// media and week, saves the document, and empties the disk folder of an earlier send's files. It
// then writes the schedule, opens the dialog through a hook and empties the folder again. The
// fixture records every message through PromptLog and counts the dialog and font-library hooks.
// The dialog hook lists the disk folder, so a test sees what existed while the dialog was open.
// Start and Finish are tested as Run split in two, for a caller that shows its own dialog in
// between.
struct Shown {
    std::string text, caption;
};

struct PromptLog : MessageSink {
    std::vector<Shown> shown;
    // The icon is dropped; tests check only text and title.
    void showMessage(std::string_view text, std::string_view title, MessageIcon) override {
        shown.push_back({std::string(text), std::string(title)});
    }
};

class SendCommand : public ::testing::Test {
protected:
    DocFixture fx;
    PromptLog prompts;
    int dialogs = 0;
    int fontSelections = 0;
    // Sorted names, filled in by the runDialog hook.
    std::vector<std::string> seenInDialog; // the disk folder's files while the dialog is open

    fs::path disk() const { return fx.dir / "work" / "a32sd"; }

    // Sorted so comparisons do not depend on directory order; a missing folder gives an empty
    // list.
    std::vector<std::string> diskFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(disk(), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    SendDataCommand command() {
        make::SendCommandHooks hooks;
        hooks.messages = &prompts;
        // Runs where the real dialog would, so the list shows the folder while it is open.
        hooks.runDialog = [this] {
            ++dialogs;
            seenInDialog = diskFiles();
        };
        hooks.selectFontLibrary = [this] { ++fontSelections; };
        // Each call builds a new command over the fixture's document and data folder.
        return SendDataCommand(*fx.doc, fx.dir.path(), hooks);
    }

    // Files an earlier send left behind, of every kind the command clears, and one it keeps.
    void leaveOldFiles() {
        fs::create_directories(disk());
        // One file for each name pattern the command clears, in mixed case, plus notes.txt, which
        // must survive.
        for (const char* name : {"0001.lpp", "00010000.lpb", "0002.LPT", "0001.rsf", "0001.log",
                                 "v0000000.anx", "notes.txt"})
            writeFile(disk() / name, "old");
    }

    // Only the first actor-level element changes; if there is none, nothing happens.
    void itemMedia(ActType kind, const std::string& path) {
        const auto& list = fx.doc->List();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].level == LEVEL_ACTOR) {
                fx.doc->modifyElement(static_cast<int>(i), [&](tagPrgItem& e) {
                    e.actor.ACTTYPE = static_cast<std::uint16_t>(kind);
                    SetFieldText(e.actor.MEDIA, path);
                });
                return;
            }
    }
};

TEST_F(SendCommand, SavesClearsWritesTheScheduleAndClearsAgain) {
    fx.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    giveSchedule(*fx.doc, "11");
    ASSERT_TRUE(fx.doc->IsModified());
    leaveOldFiles();

    EXPECT_EQ(command().Run(), SendCommandOutcome::DialogRun);

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fontSelections, 1);
    EXPECT_TRUE(prompts.shown.empty());
    // The dialog saw only the schedule file written from the document's schedule.
    EXPECT_EQ(seenInDialog, (std::vector<std::string>{"0001.rsf", "notes.txt"}));
    // After the dialog, every file the command wrote is gone again.
    EXPECT_EQ(diskFiles(), std::vector<std::string>{"notes.txt"});
    // The edits reached the working file and its schedule.
    EXPECT_FALSE(fx.doc->IsModified());
    PlayList saved;
    ASSERT_EQ(LoadListFromFile(fx.doc->WorkingFile(0), saved, nullptr), 1);
    // The saved working file loads back with the same structure as the document's list.
    EXPECT_EQ(shape(saved), shape(fx.doc->List()));
    PlaySchedule reread;
    reread.LoadSchedule(SchedulePath(fx.doc->WorkingFile(0)));
    EXPECT_EQ(columns(reread), "11");
}

TEST_F(SendCommand, ScheduleChangedAloneIsSaved) {
    fx.doc->AddElement(LEVEL_PROGRAM, 0, Selecting::Select);
    // Saved first, so only the schedule has unsaved changes.
    ASSERT_TRUE(fx.doc->SaveWorking());
    giveSchedule(*fx.doc, "01");
    ASSERT_FALSE(fx.doc->IsModified());
    ASSERT_TRUE(fx.doc->Schedule().changed());

    EXPECT_EQ(command().Run(), SendCommandOutcome::DialogRun);
    PlaySchedule reread;
    reread.LoadSchedule(SchedulePath(fx.doc->WorkingFile(0)));
    EXPECT_EQ(columns(reread), "01");
    // Saving also clears the schedule's changed flag.
    EXPECT_FALSE(fx.doc->Schedule().changed());
}

TEST_F(SendCommand, MissingMediaStopsBeforeAnythingIsDeleted) {
    itemMedia(ACT_IMAGE, (fx.dir / "gone.png").string());
    leaveOldFiles();
    const auto before = diskFiles();

    SendDataCommand cmd = command();
    // The media check comes first, so no hook runs and nothing on disk is cleared.
    EXPECT_EQ(cmd.Run(), SendCommandOutcome::MissingMedia);

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The playbill refer to inexistent external file(s).");
    EXPECT_EQ(prompts.shown[0].caption, "Error");
    // The missing paths stay available for the caller.
    EXPECT_EQ(cmd.MissingMedia(), std::vector<std::string>{(fx.dir / "gone.png").string()});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(fontSelections, 0);
    EXPECT_EQ(diskFiles(), before);
}

TEST_F(SendCommand, WeekWithGapsWarnsAndStillOpensTheDialog) {
    // Monday 08:00-20:00 is the only period.
    fx.doc->modifyElement(0, [](tagPrgItem& p) {
        // Same encoding as the coverage table: in-use flag plus Monday, then 08:00 and 20:00.
        p.program.TIMESCH[0] = 0x0100 | 0x02;
        p.program.TIMESCH[1] = 0x0800;
        p.program.TIMESCH[2] = 0x1400;
    });
    SendDataCommand cmd = command();
    EXPECT_EQ(cmd.Run(), SendCommandOutcome::DialogRun);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Sometimes there is not any program to be played.");
    EXPECT_EQ(prompts.shown[0].caption, "Warning");
    EXPECT_FALSE(cmd.WeekCovered());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fontSelections, 1);
}

TEST_F(SendCommand, StartAndFinishAroundTheCallersOwnDialog) {
    leaveOldFiles();
    SendDataCommand cmd = command();
    // Start does the steps before the dialog, including the font-library selection.
    ASSERT_TRUE(cmd.Start());
    EXPECT_EQ(cmd.DiskFolder(), disk());
    // No schedule entries: no schedule file, and the old one is gone.
    EXPECT_EQ(diskFiles(), std::vector<std::string>{"notes.txt"});
    // Stands for a file the caller's dialog made.
    writeFile(disk() / "0001.lpp", "made while the dialog was open");
    cmd.Finish();
    EXPECT_EQ(diskFiles(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(fontSelections, 1);
    // Neither Start nor Finish runs the dialog hook.
    EXPECT_EQ(dialogs, 0);
}

} // namespace
