/*
 * Picks a frame source for a movie item by extension, wraps the video handle calls and the
 * animation reader behind CVideoEx, and hands their frames to the player as pages.
 * MovieSource::loadFirst checks the item, opens a CVideoVxv or CVideoAnx2 and produces the first
 * page. produceNext then draws frame index_ on each call. For videos whose SHOWMODE places a
 * single copy, the frame is drawn straight into the page; otherwise it is drawn into frame_ at
 * full size and passed through fitPicture. A frame that cannot be drawn drops the source, so every
 * later call returns false and the item ends there.
 */
#include "render/video/movie_source.h"

#include "playbill/prg_item.h"
#include "preview/player/play_engine.h"
#include "render/anx/anx.h"
#include "render/video/video.h"
#include "screens/screen_info.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace lumivo::video {

namespace {

// Returns the extension from the last dot, dot included and lowered, or empty when there is no dot
// or the last dot lies in a directory name: "a/B.MP4" gives ".mp4", "dir.v/clip" gives "".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// stat follows links, and only a regular file passes, so a directory or device path loads as
// nothing.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int movieClassOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == ".avi" || ext == ".mpg" || ext == ".mpeg" || ext == ".wmv" || ext == ".mp4")
        return 1;
    if (ext == ".anx") return 2;
    if (ext == ".swf") return 3;
    return 0;
}

// Open calls this, so a failed open reports a 0 x 0 size and no frames.
void CVideoEx::Reset() {
    width_ = height_ = 0;
    frames_ = current_ = interval_ = 0;
}

void CVideoEx::GetSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

// ---- videos ----

CVideoVxv::~CVideoVxv() {
    close();
}

void CVideoVxv::close() {
    VxVideo_Destroy(handle_);
    handle_ = nullptr;
}

// Any earlier handle is closed first, so one object can be reopened for another file.
bool CVideoVxv::Open(const std::string& path) {
    close();
    Reset();
    handle_ = VxVideo_Create(path);
    if (!handle_) return false;
    // The packed size has the width in the low 32 bits and the height in the high 32 bits:
    // 0x000001E0'00000280 gives 640 x 480.
    const uint64_t size = VxVideo_GetSize(handle_);
    width_ = int(uint32_t(size));
    height_ = int(uint32_t(size >> 32));
    frames_ = VxVideo_GetFrameCount(handle_);
    // Only a placeholder until the first frame is drawn; DrawFrame replaces it with the decoder's
    // value.
    interval_ = 100;
    // A new handle is taken to deliver frame 0 next, so drawing frame 0 right after opening does
    // not seek.
    next_ = 0;
    return true;
}

bool CVideoVxv::DrawFrame(int32_t index, Surface& target, int x, int y, int w, int h) {
    if (!handle_) return false;
    // Seeks only when the requested frame is not the one the decoder would give next, so playing
    // 0, 1, 2, … decodes without seeking; a failed seek fails the draw.
    if (index != next_ && VxVideo_Seek(handle_, index, 0) < 0) return false;
    next_ = index;
    // No further frame (a frame count that promised more) ends the movie like a damaged frame,
    // rather than showing a black page.
    if (VxVideo_DrawNextFrame(handle_, target, x, y, w, h) <= 0) return false;
    // Read after the draw, so the interval belongs to the frame just drawn.
    interval_ = VxVideo_GetInterval(handle_);
    current_ = index;
    ++next_;
    return true;
}

void CVideoVxv::DrawCurrent(Surface& target) {
    DrawFrame(next_, target, 0, 0, -1, -1);
}

// ---- animation files ----

CVideoAnx2::~CVideoAnx2() {
    close();
}

void CVideoAnx2::close() {
    AnxReader_Destroy(reader_);
    reader_ = nullptr;
}

// The reader is created and loaded in one guarded step; on failure frames_ stays 0 from Reset, and
// the interval is still set.
bool CVideoAnx2::Open(const std::string& path) {
    close();
    Reset();
    reader_ = AnxReader_Create();
    bool ok = false;
    if (reader_ && AnxReader_Load(reader_, path)) {
        uint16_t w = 0, h = 0;
        uint8_t color = 0;
        AnxReader_GetInfo(reader_, &w, &h, &color);
        width_ = w;
        height_ = h;
        frames_ = AnxReader_FrameCount(reader_);
        ok = true;
    }
    interval_ = 10;
    return ok;
}

// The w and h arguments are ignored and the frame is blitted at its own size; produceNext never
// asks an animation for a scaled draw, because isVideo_ is false for it.
bool CVideoAnx2::DrawFrame(int32_t index, Surface& target, int x, int y, int, int) {
    int32_t delay = 0;
    if (!reader_ || AnxReader_GetFrameImage(reader_, index, frame_, &delay) < 0) return false;
    target.blit(x, y, frame_, 0, 0, frame_.width(), frame_.height());
    interval_ = delay;
    current_ = index;
    return true;
}

void CVideoAnx2::DrawCurrent(Surface& target) {
    DrawFrame(current_, target, 0, 0, -1, -1);
}

// ---- the renderer ----

namespace {

// The ACT_MOVIE renderer: one item at a time, with the open source in video_ and the next frame
// number in index_.
class MovieSource final : public PagedContentSource {
protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        // State from an earlier item is cleared before the checks, so a refused item leaves
        // nothing for produceNext to draw.
        video_.reset();
        index_ = 0;
        if (item.level != LEVEL_ACTOR || item.actor.ACTTYPE != ACT_MOVIE || width < 1 || height < 1)
            return kLoadNothing;
        const std::string path(FieldText(item.actor.MEDIA));
        const int kind = movieClassOf(path);
        // Flash films play from the animation file made when they were assigned; that file is
        // not made on this system, so they load as nothing.
        if (kind != 1 && kind != 2) return kLoadNothing;
        if (!isRegularFile(path)) return kLoadNothing;
        isVideo_ = kind == 1;
        if (kind == 1)
            video_ = std::make_unique<CVideoVxv>();
        else
            video_ = std::make_unique<CVideoAnx2>();
        if (!video_->Open(path)) {
            video_.reset();
            return kLoadNothing;
        }
        // The window size and SHOWMODE are kept for produceNext and directFit.
        width_ = width;
        height_ = height;
        mode_ = item.actor.SHOWMODE;
        // Frame 0 is produced here; an item whose first frame cannot be drawn loads as nothing
        // instead of as an animation.
        if (!produceNext(first)) {
            video_.reset();
            return kLoadNothing;
        }
        return kLoadAnimation;
    }

    bool produceNext(ContentPage& next) override {
        if (!video_ || index_ >= video_->GetFrameCount()) return false;
        int w = 0, h = 0;
        video_->GetSize(w, h);
        // A new window-sized page on each call, so nothing of the previous frame carries over.
        next.image = Surface(width_, height_);
        bool drawn = false;
        // Only videos take the direct path. When r.w is 0 the fitted rectangle has no area, and
        // the page counts as drawn with nothing put in it.
        if (FitRect r; isVideo_ && directFit(w, h, r)) {
            // The decoder converts and scales in one step straight into the page.
            drawn = r.w == 0 || video_->DrawFrame(index_, next.image, r.x, r.y, r.w, r.h);
        } else {
            // Tiling, animations and frames with no size are drawn whole into frame_ and then
            // fitted.
            frame_.resize(w, h);
            drawn = video_->DrawFrame(index_, frame_, 0, 0, -1, -1);
            if (drawn) fitPicture(frame_, next.image, mode_, false);
        }
        if (!drawn) {
            video_.reset(); // the item ends at the frame that could not be produced
            return false;
        }
        next.extentWidth = width_;
        next.extentHeight = height_;
        // A negative interval becomes a 0 ms delay.
        next.frameDelayMs = uint32_t(std::max(0, video_->GetInterval()));
        // Advances only after a page was produced.
        ++index_;
        return true;
    }

private:
    struct FitRect {
        int x = 0, y = 0, w = -1, h = -1; // w = h = -1: the frame's own size; w = 0: nothing
    };
    // Where fitting with SHOWMODE puts a sw x sh frame in the page, for the modes that place
    // one copy of it (all but tiling); the same rules as fitPicture.
    bool directFit(int sw, int sh, FitRect& r) const {
        const int W = width_, H = height_;
        // A frame with no size falls back to the fitPicture path.
        if (sw < 1 || sh < 1) return false;
        switch (mode_) {
        // Centred at its own size: a 320x240 frame in an 800x600 page goes to (240, 180); a frame
        // larger than the page gets negative offsets.
        case 0:
            r = {(W - sw) / 2, (H - sh) / 2, -1, -1};
            return true;
        // Keeps the aspect ratio. The side with the larger ratio fills the page and the other is
        // centred: 640x480 into 800x400 gives rw 0.8 and rh 1.2, so left = (800 - 533.3) / 2 = 133
        // and r = {133, 0, 534, 400}.
        case 1: {
            const double rw = double(sw) / W, rh = double(sh) / H;
            int left = 0, top = 0;
            if (rh < rw)
                top = std::max(0, static_cast<int>((H - sh / rw) * 0.5));
            else if (rh > rw)
                left = std::max(0, static_cast<int>((W - sw / rh) * 0.5));
            r = {left, top, W - 2 * left, H - 2 * top};
            // A fit too thin to cover a pixel is marked as drawing nothing.
            if (r.w < 1 || r.h < 1) r.w = 0;
            return true;
        }
        // Stretched over the whole page.
        case 2:
            r = {0, 0, W, H};
            return true;
        // Tiling places many copies, so it is left to fitPicture.
        case 3:
            return false;
        // Any other mode draws the frame at its own size at the top-left corner.
        default:
            r = {0, 0, -1, -1};
            return true;
        }
    }

    std::unique_ptr<CVideoEx> video_;
    bool isVideo_ = false;
    Surface frame_;
    int32_t index_ = 0;
    int width_ = 0, height_ = 0;
    int mode_ = 0;
};

} // namespace

std::unique_ptr<ContentSource> makeMovieSource() {
    return std::make_unique<MovieSource>();
}

} // namespace lumivo::video
