#pragma once
// Test videos made on the spot with FFmpeg's own encoders: frame i is filled with
// frameColor(i), so a decoded frame tells which one it is.
#include "preview/effects/surface.h"

#include <string>

namespace lumivo::test {

struct VideoSpec {
    int width = 64, height = 48;
    int frames = 10;
    int rateNumerator = 25, rateDenominator = 1;
    bool audio = false;      // one MP3 sound stream
    bool videoStream = true; // false: sound only
    // Left half and right half differ (green / blue on top of the frame's red), for crops.
    bool halves = false;
};

Rgb frameColor(int i);
// Writes the video (container by the extension: .avi, .mp4, ...); throws on failure.
void makeVideo(const std::string& path, const VideoSpec& spec = {});
// Whether a decoded pixel is near the colour (lossy coding moves them a little).
bool near(Rgb a, Rgb b, int tolerance = 24);

} // namespace lumivo::test
