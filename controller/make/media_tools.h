#pragma once
// The outside tools the job converts movies with: a video converter (frame size, conversion to
// a window's size) and an animation maker (".anx" files from videos and animations). None is
// built in; the media libraries register theirs. Without one the job takes the fallbacks: videos
// are referenced as they are and movies become records without data.
#include "playbill/prg_item.h"

#include <filesystem>
#include <memory>

namespace lumivo::make {

class VideoConverter {
public:
    virtual ~VideoConverter() = default;
    // The source's frame size; false when it cannot be read.
    virtual bool frameSize(const std::filesystem::path& source, int& width, int& height) = 0;
    // Converts to width x height with fit mode `mode`; false on failure.
    virtual bool convert(const std::filesystem::path& source, const std::filesystem::path& target,
                         int width, int height, int mode) = 0;
};

class AnimationMaker {
public:
    virtual ~AnimationMaker() = default;
    // Makes `target` from the movie item (a video, an ".anx" or a converted film) for a window
    // of width x height on a screen of `color`; false when nothing was made.
    virtual bool make(const tagPrgItem& item, const std::filesystem::path& source,
                      const std::filesystem::path& target, int width, int height,
                      uint16_t color) = 0;
    // Frames of an animation file; 0 when it cannot be read.
    virtual int frameCount(const std::filesystem::path& file) = 0;
};

// Process-wide; set at start-up (null removes it).
void setVideoConverter(std::shared_ptr<VideoConverter> converter);
void setAnimationMaker(std::shared_ptr<AnimationMaker> maker);
std::shared_ptr<VideoConverter> videoConverter();
std::shared_ptr<AnimationMaker> animationMaker();

} // namespace lumivo::make
