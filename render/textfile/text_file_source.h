#pragma once
// Plain text files (ACTTYPE 2): the file's lines broken into display lines by advance width in the
// item's LOGFONT, drawn a page at a time with tab expansion. "Scroll up" carries a line cut by the
// page's bottom over to the top of the next page.
#include "preview/player/content_source.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace lumivo {

// Text files above this size are not shown (the window stays blank for the item).
inline constexpr std::size_t kTextFileLimit = 64 * 1024 * 1024;

std::unique_ptr<ContentSource> makeTextFileSource();

// True for a path whose extension is ".txt" in any letter case.
bool isTextFilePath(std::string_view path);

} // namespace lumivo
