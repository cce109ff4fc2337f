// Videos into animation files, and what a video or animation file holds.
#include "preview/player/play_engine.h"
#include "render/anx/anx.h"
#include "render/video/video.h"

#include <algorithm>
#include <cctype>

namespace lumivo::video {

namespace {

// Merged frames show at least this long: shorter ones are dropped into the next.
constexpr int kMergeBelowMs = 49;

// Compares the last four characters, lowered, so a bare ".anx" also counts; paths shorter than
// four characters never do.
bool hasAnxExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".anx";
}

} // namespace

// Display times are summed frame by frame, and the latest frame is written once the sum passes
// kMergeBelowMs. With 20 ms frames, the sums run 20, 40, 60, so every third frame is stored with
// 60 ms. The earlier frames of each group are dropped, not blended.
Status convertVideoToAnx(Decoder& decoder, const std::string& destination, int width, int height,
                         uint16_t color, int fitMode, NotificationSink* progress,
                         AnxResult* result) {
    if (!decoder.isOpen()) return Status::failure("no video open");
    // The writer takes the colour as one byte, so larger values are refused rather than cut.
    if (color > 0xFF) return Status::failure("unknown screen colour " + std::to_string(color));
    anx::Writer out;
    if (Status s = out.create(destination, width, height, uint8_t(color)); !s) return s;
    out.setFileType(anx::kDefaultFileType);
    // The latest decoded frame at its own size; fitted only when it becomes an animation frame.
    Surface frame(decoder.width(), decoder.height());
    Surface page;
    int64_t sum = 0;
    bool pendingFrame = false;
    int32_t decoded = 0;
    const int32_t total = decoder.frameCount();
    // Fits the latest frame only when it is written, and clamps the summed delay to 32 bits.
    auto emit = [&]() -> Status {
        page = Surface(width, height);
        fitPicture(frame, page, fitMode, false);
        return out.addFrame(page, uint32_t(std::min<int64_t>(sum, UINT32_MAX)));
    };
    for (;;) {
        // The frame is cleared to Rgb{} before each draw, so nothing of the previous frame remains
        // where the new one does not reach.
        frame.fill(Rgb{});
        const int r = decoder.drawNext(frame, 0, 0, -1, -1);
        if (r < 0) break; // a frame that cannot be decoded ends the film there
        if (r == 0) break;
        ++decoded;
        // The header promises at least 1 ms per frame, so the sum grows with every decoded frame.
        sum += decoder.intervalMs();
        pendingFrame = true;
        if (sum > kMergeBelowMs) {
            if (Status s = emit(); !s) return s;
            sum = 0;
            pendingFrame = false;
        }
        // Reports on every 8th frame and on the frame that reaches the frame count; the total is
        // never below the value, even when the count was too low.
        if (progress && (decoded % 8 == 0 || decoded == total))
            progress->notify({kAnxConvertProgress, decoded, std::max(total, decoded), {}});
    }
    // Frames still being merged at the end are written with what they have summed.
    if (pendingFrame && sum >= 1)
        if (Status s = emit(); !s) return s;
    if (result) {
        result->decodedFrames = decoded;
        result->animationFrames = out.frameCount();
    }
    // A film with no stored frame fails with the decoder's last error instead of finishing an
    // empty file.
    if (out.frameCount() == 0)
        return Status::failure("no frame of the video could be decoded: " + decoder.lastError());
    return out.finish();
}

// info is reset first, so a failure leaves only defaults in it. An ".anx" file is read whole with
// its per-frame delays; anything else is only opened as a video.
Status probeVideoFile(const std::string& path, VideoInfo& info) {
    info = VideoInfo{};
    if (hasAnxExtension(path)) {
        anx::Reader r;
        if (Status s = r.loadFile(path); !s) return s;
        info.kind = "anx";
        info.width = r.width();
        info.height = r.height();
        info.frames = int32_t(r.frameCount());
        info.color = r.color();
        info.durationMs = int64_t(r.totalDurationMs());
        for (uint32_t i = 0; i < r.frameCount(); ++i)
            info.delaysMs.push_back(r.frameDelayMs(i));
        return Status::success();
    }
    Decoder d;
    if (Status s = d.open(path); !s) return s;
    info.kind = "video";
    info.width = d.width();
    info.height = d.height();
    info.frames = d.frameCount();
    info.rateNumerator = d.rateNumerator();
    info.rateDenominator = d.rateDenominator();
    info.durationMs = d.durationMs();
    return Status::success();
}

} // namespace lumivo::video
