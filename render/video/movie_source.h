#pragma once
// Movie play items (ACT_MOVIE): videos through the video decoder, ".anx" animation files
// through the animation reader; each frame fitted into the window with SHOWMODE and shown for
// its own display time.
#include "preview/effects/surface.h"
#include "preview/player/content_source.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivo {
struct VxVideo;
struct AnxReader;
} // namespace lumivo

namespace lumivo::video {

// Movie file classes by extension, letter case ignored: 1 video (".avi", ".mpg", ".mpeg",
// ".wmv", ".mp4"), 2 animation file (".anx"), 3 Flash film (".swf"), 0 anything else.
int movieClassOf(const std::string& path);

// The frame source of a movie.
class CVideoEx {
public:
    virtual ~CVideoEx() = default;
    virtual void Reset();
    virtual bool Open(const std::string& path) = 0;
    // Draws the current frame at its own size at (0, 0).
    virtual void DrawCurrent(Surface& target) = 0;
    virtual void GetSize(int& width, int& height) const;
    virtual int32_t GetFrameCount() const { return frames_; }
    virtual int32_t GetCurrentFrame() const { return current_; }
    // Draws frame `index` at (x, y), scaled to w x h (-1, -1: its own size); false when the
    // frame cannot be produced.
    virtual bool DrawFrame(int32_t index, Surface& target, int x, int y, int w, int h) = 0;
    // Display time of the frame drawn last, ms.
    virtual int32_t GetInterval() const { return interval_; }

protected:
    int width_ = 0, height_ = 0;
    int32_t frames_ = 0, current_ = 0, interval_ = 0;
};

// Class 1: a video through the decoder.
class CVideoVxv final : public CVideoEx {
public:
    ~CVideoVxv() override;
    bool Open(const std::string& path) override;
    void DrawCurrent(Surface& target) override;
    bool DrawFrame(int32_t index, Surface& target, int x, int y, int w, int h) override;

private:
    void close();
    lumivo::VxVideo* handle_ = nullptr;
    int32_t next_ = 0; // the frame the decoder delivers next
};

// Class 2: an animation file.
class CVideoAnx2 final : public CVideoEx {
public:
    ~CVideoAnx2() override;
    bool Open(const std::string& path) override;
    void DrawCurrent(Surface& target) override;
    bool DrawFrame(int32_t index, Surface& target, int x, int y, int w, int h) override;

private:
    void close();
    lumivo::AnxReader* reader_ = nullptr;
    Surface frame_;
};

// The movie renderer for the player's table (registered for ACT_MOVIE in render/renderers.cpp).
std::unique_ptr<ContentSource> makeMovieSource();

} // namespace lumivo::video
