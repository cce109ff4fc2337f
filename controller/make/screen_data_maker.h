#pragma once
// The data making job: one screen's play list compiled into its controller files in the disk
// folder. The set is made in a folder of its own beside the disk folder and moved in only when
// it is complete, so a failed run leaves the previous set as it was.
#include "base/notify.h"
#include "playbill/prg_item.h"
#include "screens/screen_info.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumivo::make {

// Notification codes of a making run.
inline constexpr int kMakeNotice = 0x41E;   // value 0 at the start; 2 at the end, total =
                                            // screen index << 16 | (result & 0xFFFF)
inline constexpr int kMakeProgress = 0x41F; // value programs done of total
inline constexpr int kMakeMessage = 0x420;  // a message for the user (text), caption "Error"

enum MakeResult : int {
    kMadeAll = 0,
    kNotMade = -1,
    kMadeWithGaps = -2, // some times of the week have no program
};

struct MakeOptions {
    std::filesystem::path dataFolder; // holds "work" (and in it the disk folder "a32sd")
    bool packProgramFiles = false;    // CUSTOM "Pack Program Files"
    bool convertVideo = true;         // CUSTOM "Convert Video"
    int screenIndex = 0;              // the screen's index in the table (for the end notice)
    NotificationSink* sink = nullptr;
    int dpi = 96;
    int maxPagesPerItem = 1000;
};

// The settings of the data folder's settings file that the job reads.
MakeOptions MakeOptionsFromSettings(const std::filesystem::path& dataFolder);

struct MakeReport {
    std::string error; // why the result is -1, or the gap warning for -2
    std::filesystem::path diskFolder;
    std::vector<std::filesystem::path> files; // the screen's file set afterwards
    std::vector<std::string> missingMedia;
};

// The maker of one run (its fields are the screen's).
struct ScreenDataMaker {
    uint16_t screenId = 0;
    uint8_t color = 0;
    uint8_t rotate = 0;
    uint16_t width = 0, height = 0;
    uint16_t family = 0;
    uint16_t model = 0;
    std::filesystem::path workFolder;
    std::filesystem::path diskFolder;
    std::filesystem::path outFolder; // where this run writes before the set is moved in
    std::vector<std::filesystem::path> referencedVideos;
};

ScreenDataMaker SetUpMaker(const tagScreenInfo& screen, const tagCommInfo& comm,
                           const std::filesystem::path& dataFolder);

// 0 made, -1 not made, -2 made but the week has gaps (see MakeResult).
int MakeScreenData(const tagScreenInfo& screen, const tagCommInfo& comm, const MakeOptions& options,
                   MakeReport* report = nullptr);

// The job proper on a loaded play list: 1 when the set was made and moved in, 0 otherwise.
int BuildControllerFiles(ScreenDataMaker& maker, const PlayList& list, const MakeOptions& options,
                         MakeReport* report = nullptr);

// Play items whose media file is named but missing (the job refuses to run with any).
std::vector<std::string> MissingMediaFiles(const PlayList& list);

// Whether the programs' playing periods leave times of the week without a program.
bool ListCoversTheWeek(const PlayList& list);

// For tests: the nth file move of the next runs (1 = the next one) fails as a full or broken disk
// would make it. 0 turns it off.
void failNthMoveForTests(int n);

} // namespace lumivo::make
