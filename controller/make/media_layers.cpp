/*
 * Supplies the job's two media tools from the linked media libraries. The converter reads a
 * video's size and frame rate, then converts it to a window's size with a fit mode. The animation
 * maker writes an ".anx" file, either from an existing ".anx" or by decoding one of five video
 * extensions. registerMediaTools installs fresh instances of both through the process-wide
 * setters, replacing whatever was set before. The factory functions hand out instances without
 * installing them.
 */
#include "controller/make/media_layers.h"

#include "render/anx/anx.h"
#include "render/video/video.h"
#include "render/video/video_convert.h"

#include <algorithm>
#include <cctype>

namespace lumivo::make {

namespace fs = std::filesystem;

namespace {

// Lowercases the extension so comparisons ignore case; each char goes through unsigned char
// because tolower is undefined for negative values other than EOF.
std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool isVideoExtension(const std::string& e) {
    return e == ".avi" || e == ".mpg" || e == ".mpeg" || e == ".wmv" || e == ".mp4";
}

class FfmpegVideoConverter : public VideoConverter {
public:
    // Rejects sources whose reported width or height is not positive.
    bool frameSize(const fs::path& source, int& width, int& height) override {
        video::MediaInfo info;
        if (VideoTrans_GetFileMediaInfo(source.string(), info) < 0) return false;
        if (info.width <= 0 || info.height <= 0) return false;
        width = info.width;
        height = info.height;
        return true;
    }

    bool convert(const fs::path& source, const fs::path& target, int width, int height, int mode,
                 NotificationSink* progress) override {
        video::MediaInfo info;
        if (VideoTrans_GetFileMediaInfo(source.string(), info) < 0) return false;
        // The source's size and frame rate come from a fresh read of its media info on each call.
        const video::ConvertParams params = video::makeConvertParams(
            info.width, info.height, width, height, mode, info.rateNumerator, info.rateDenominator);
        const auto block = video::formatConvertBlock(params);
        return VideoTrans_Convert(source.string(), target.string(), block, progress) >= 0;
    }
};

class AnxAnimationMaker : public AnimationMaker {
public:
    bool make(const tagPrgItem& item, const fs::path& source, const fs::path& target, int width,
              int height, uint16_t color, NotificationSink* progress) override {
        if (width <= 0 || height <= 0) return false;
        // The item's SHOWMODE is the fit mode on both paths: an ".anx" source is converted
        // directly, and any extension other than the five video ones makes nothing.
        const int mode = item.actor.SHOWMODE;
        const std::string ext = lowerExtension(source);
        if (ext == ".anx")
            return Anx_ConvertAnxFile(target.string(), width, height, color, mode, 0,
                                      source.string()) != 0;
        if (!isVideoExtension(ext)) return false;
        video::Decoder decoder;
        if (!decoder.open(source.string())) return false;
        // A video that tells no size or no frames is not converted at all.
        if (decoder.width() <= 0 || decoder.height() <= 0 || decoder.frameCount() <= 0)
            return false;
        return static_cast<bool>(video::convertVideoToAnx(decoder, target.string(), width, height,
                                                          color, mode, progress));
    }

    int frameCount(const fs::path& file) override {
        AnxReader* reader = AnxReader_Create();
        if (!reader) return 0;
        int32_t n = 0;
        // The count is read only when loading succeeds, the reader is destroyed on both paths, and
        // a negative count becomes 0.
        if (AnxReader_Load(reader, file.string()) != 0) n = AnxReader_FrameCount(reader);
        AnxReader_Destroy(reader);
        return std::max(n, 0);
    }
};

} // namespace

std::shared_ptr<VideoConverter> makeFfmpegVideoConverter() {
    return std::make_shared<FfmpegVideoConverter>();
}

std::shared_ptr<AnimationMaker> makeAnxAnimationMaker() {
    return std::make_shared<AnxAnimationMaker>();
}

void registerMediaTools() {
    // Replaces whichever tools were set before.
    setVideoConverter(makeFfmpegVideoConverter());
    setAnimationMaker(makeAnxAnimationMaker());
}

} // namespace lumivo::make
