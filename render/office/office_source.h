#pragma once
// Office documents (ACT_OFFICE), dispatched by extension: ".rtf" goes to the rich-text pages;
// a ".doc" with "View as text" goes there too when its rich-text conversion exists; ".doc" and
// ".xls" are otherwise shown as a picture of their natural extent, cut into window-high slices.
// Conversions and pictures come from LibreOffice (`soffice --headless --convert-to`) when it is
// on the PATH; without it such documents load as 0 (nothing).
#include "preview/effects/surface.h"
#include "preview/player/content_source.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lumivo::office {

// The folder for converted documents ("~..." files, removed by the shell at exit). The
// programs set the temporary folder of their Folders; by default the system's temporary folder.
void setTemporaryFolder(const std::filesystem::path& folder);
std::filesystem::path temporaryFolder();

// The 32-bit sum over the characters of the path's folder part (up to and including the last
// separator) of (1 + 6 k) x c, c the byte in upper case and k its position from 0.
uint32_t folderHash(std::string_view documentPath);
// temporary folder / "~" + folderHash as lower-case hex + "_" + the name without extension +
// `extension` (".rtf" for the rich-text conversion).
std::filesystem::path convertedPath(std::string_view documentPath,
                                    std::string_view extension = ".rtf");

// The soffice program on the PATH, or empty.
std::filesystem::path findOfficeConverter();

// Converts a ".doc" into its rich-text file (convertedPath). Nothing is done (true) when that
// file exists and is not older than the document; otherwise LibreOffice converts it. False
// when the conversion cannot be made (no LibreOffice, a failed or timed-out conversion).
bool ConvertDocToRtf(const std::string& documentPath);

// What preview starts and the data making run on every element before play: a ".doc" item
// with VWASTEXT set gets its rich-text conversion.
void prepareOfficeItem(const tagPrgItem& element);

// A vertical stack of the pages of a PDF file at 96 dots per inch, drawn a slice at a time.
class PageStack {
public:
    PageStack();
    ~PageStack();
    PageStack(PageStack&&) noexcept;
    PageStack& operator=(PageStack&&) noexcept;
    bool open(const std::filesystem::path& pdf);
    int width() const { return width_; }   // the widest page
    int height() const { return height_; } // all pages one below the other
    // The rectangle (0, y0, w, h) of the stack on white; rows past the stack stay white.
    Surface slice(int y0, int w, int h) const;

private:
    struct Doc;
    std::unique_ptr<Doc> doc_;
    int width_ = 0, height_ = 0;
};

// A ".doc" or ".xls" as a PDF in the temporary folder (made again when older than the document);
// empty when LibreOffice is missing or fails.
std::filesystem::path documentAsPdf(const std::string& documentPath);

std::unique_ptr<ContentSource> makeOfficeSource();

} // namespace lumivo::office
