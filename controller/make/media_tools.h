#pragma once
// The outside tools the job converts movies with: a video converter (frame size, conversion to
// a window's size) and an animation maker (".anx" files from videos and animations). The media
// libraries' tools are registered by registerMediaTools() (media_layers.h). Without one the job
// takes the fallbacks: videos are referenced as they are and movies become records without data.
#include "base/notify.h"
#include "playbill/prg_item.h"

#include <filesystem>
#include <memory>

namespace lumivo::make {

class VideoConverter {
public:
    virtual ~VideoConverter() = default;
    // The source's frame size; false when it cannot be read.
    virtual bool frameSize(const std::filesystem::path& source, int& width, int& height) = 0;
    // Converts to width x height with fit mode `mode`; false on failure. Progress goes to
    // `progress` when given.
    virtual bool convert(const std::filesystem::path& source, const std::filesystem::path& target,
                         int width, int height, int mode, NotificationSink* progress) = 0;
};

class AnimationMaker {
public:
    virtual ~AnimationMaker() = default;
    // Makes `target` from the movie item (a video, an ".anx" or a converted film) for a window
    // of width x height on a screen of `color`; false when nothing was made. Progress goes to
    // `progress` when given.
    virtual bool make(const tagPrgItem& item, const std::filesystem::path& source,
                      const std::filesystem::path& target, int width, int height, uint16_t color,
                      NotificationSink* progress) = 0;
    // Frames of an animation file; 0 when it cannot be read.
    virtual int frameCount(const std::filesystem::path& file) = 0;
};

// Process-wide; set at start-up (null removes it).
void setVideoConverter(std::shared_ptr<VideoConverter> converter);
void setAnimationMaker(std::shared_ptr<AnimationMaker> maker);
std::shared_ptr<VideoConverter> videoConverter();
std::shared_ptr<AnimationMaker> animationMaker();

} // namespace lumivo::make
