#pragma once
// "Auto detect" of the font setting: the controller's running information, item 2, read over the
// screen's own route.
#include "controller/fonts/font_setting.h"

#include <functional>
#include <memory>

namespace lumivo {
struct tagScreenInfo;
struct tagCommInfo;
struct tagLinkParam;
} // namespace lumivo

namespace lumivo::ui {

// `prepareRoute` is the route's outside setup (serial device names, relay client); may be empty.
std::unique_ptr<FontInfoReader>
MakeChannelFontInfoReader(const tagScreenInfo& screen, const tagCommInfo& comm,
                          std::function<void(const tagLinkParam&)> prepareRoute);

} // namespace lumivo::ui
