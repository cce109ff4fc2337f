#pragma once
// Plays what a controller holds: the program list and program data files of a store folder,
// decoded and turned into a play list that the preview's play engine runs, each item served
// from the pages its record carries.
#include "playbill/prg_item.h"
#include "preview/player/content_source.h"
#include "preview/player/play_engine.h"
#include "render/clock/wall_clock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::sim {

// The pages of one record, as decoded from its block (window-sized RGB pictures).
struct RecordPages {
    std::vector<Surface> pages;
    std::vector<uint32_t> frameDelayMs; // animations: how long each page shows
    bool known = false;                 // a record kind this player draws
    bool animation = false;             // frames timed by their delays, not pages with effects
};

struct StorePlayback {
    int width = 0, height = 0;
    uint16_t color = 0;
    PlayList list;
    // The pages of play item i of `list` are pages[itemIndex], with the index kept in the
    // item's posCode.
    std::vector<std::shared_ptr<const RecordPages>> pages;
    std::vector<Surface> backgrounds; // program backgrounds, by the program's posCode
    std::vector<std::string> skipped; // records this player does not draw, with the reason
};

struct StoreLoad {
    bool ok = false;
    std::string error;
    StorePlayback playback;
};

// Reads `store`/"playbill.lpp" and the program data files and packs it names, and keeps the
// programs that play at `now` by the store's schedule ("playbill.rsf") or else its timed-play
// table ("playbill.lpt"). GIF files and animations carried whole are written to `workFolder`
// (none: they are not played); videos and animations named by a record play from the store.
StoreLoad LoadStore(const std::filesystem::path& store, const std::filesystem::path& workFolder,
                    const DateTime& now);

// The content factory for a loaded store: items carrying pages play them, the others (GIF
// files, movies, text cells, clocks and counters) through the registered renderer of their kind.
ContentSourceFactory StoreContentFactory(const StorePlayback& playback);
// The program backgrounds of a loaded store, for the play engine.
BackgroundLoader StoreBackgroundLoader(const StorePlayback& playback);

} // namespace lumivo::sim

namespace lumivo::sim {

struct RenderOptions {
    std::filesystem::path store;
    std::string out;             // folder for frame-NNNN.ppm, or a .gif file
    uint32_t ms = 1000;          // milliseconds to play
    uint32_t frameMs = 40;       // between written frames
    int type = 6;                // screen TYPE the effects play for
    int fontlib = 1;             // character set of the dot-matrix fonts (FONTLIB)
    std::filesystem::path fonts; // folder of the font files; empty: the program's folder
    // Clocks and counters start at this local time and run with the play; none: the real time.
    std::optional<DateTime> now;
};

struct RenderResult {
    bool ok = false;
    std::string error;
    int frames = 0;
    int width = 0, height = 0;
    std::vector<std::string> skipped;
};

// Plays the store on a stepped clock from 0 and writes a frame every frameMs up to ms, named
// and timed as the command line's preview writes them.
RenderResult RenderStore(const RenderOptions& options);

} // namespace lumivo::sim
