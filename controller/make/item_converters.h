#pragma once
// One converter per play-item kind: the item's record and data block for its window, with the
// pages drawn by the content source registered for its kind.
#include "controller/files/program_data.h"
#include "controller/make/conversion_log.h"
#include "playbill/prg_item.h"
#include "preview/effects/surface.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo::make {

// What the converters of one making run share.
struct ConvertContext {
    uint16_t screenId = 0;
    uint16_t color = 0;
    uint16_t model = 0;
    int width = 0, height = 0;        // the screen's
    std::filesystem::path outFolder;  // where the run writes its files
    std::filesystem::path diskFolder; // where they end up (names in the external-file list)
    std::filesystem::path workFolder; // temporary GIF pages
    std::filesystem::path conversionFolder;
    bool convertVideo = true;
    int dpi = 96;
    int maxPages = 1000; // pages taken from one item at most
    int programOrdinal = 0;
    int windowOrdinal = 0;
    uint16_t nextDataIndex = 0; // the data index the next record with a block gets
    uint16_t lastImageWidth = 0, lastImageHeight = 0; // the latest kind-7 record
    std::vector<std::string> externalFiles;           // lines of SSSS.log
    std::vector<std::filesystem::path> referencedVideos;
    ConversionLog* log = nullptr;
};

// The pages of an item as the job stores them: window-sized, in play order, without the blank
// page a plain scroll ends with; a page larger than the window is cut into window-sized pieces,
// left to right and top to bottom. Empty when no source is registered or it loads nothing.
std::vector<Surface> ItemPages(const tagPrgItem& item, int width, int height, uint16_t color,
                               int maxPages);

// The record of a play item, or nothing when no record is made for it.
std::optional<ctl::ItemRecord> ConvertItem(const tagPrgItem& item, int width, int height,
                                           uint8_t border, ConvertContext& ctx);

// The kind-1 background block of a program (blank when its picture cannot be read).
ctl::DataBlock BackgroundBlock(const tagPrgItem& program, const ConvertContext& ctx);

// Pages joined into one animated GIF (delay 100 hundredths, reversed when asked); empty when it
// cannot be made. `scratch` is the temporary file it passes through.
std::string GifPages(const std::vector<Surface>& pages, bool reverse,
                     const std::filesystem::path& scratch);

// The kinds whose pages or files wait for a media library that is not registered in this
// process: items of these kinds are made as records without data (or blank pages).
std::vector<uint16_t> KindsWaitingForMedia();

} // namespace lumivo::make
