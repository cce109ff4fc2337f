#pragma once
// The media libraries of this build as the data making job's tools: videos are converted with
// the FFmpeg converter, movies become ".anx" animation files through the video decoder and the
// animation-file library.
#include "controller/make/media_tools.h"

namespace lumivo::make {

// Sets both tools process-wide (idempotent).
void registerMediaTools();

// The tools themselves, for callers that want them without registering.
std::shared_ptr<VideoConverter> makeFfmpegVideoConverter();
std::shared_ptr<AnimationMaker> makeAnxAnimationMaker();

} // namespace lumivo::make
