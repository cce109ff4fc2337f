#pragma once
// Owners of FFmpeg's handles for the files of this folder only; no public header includes it.
#include "base/file_access.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <mutex>
#include <string>

namespace lumivo::video {

// FFmpeg writes notes about damaged input to stderr; the program reports failures itself.
inline void quietFfmpeg() {
    av_log_set_level(AV_LOG_QUIET);
}

inline std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class FormatInput {
public:
    FormatInput() = default;
    ~FormatInput() { avformat_close_input(&ctx_); }
    FormatInput(const FormatInput&) = delete;
    FormatInput& operator=(const FormatInput&) = delete;

    // Local files only: the path is never read as a URL, and only the containers of video
    // files are read, so a playlist or concatenation script dressed as a video cannot make
    // FFmpeg open other files and carry their bytes into a conversion.
    Status open(const std::string& path) {
        quietFfmpeg();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        av_dict_set(&options, "format_whitelist",
                    "avi,mpeg,mpegts,mpegvideo,m4v,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,flv,"
                    "h264,hevc",
                    0);
        const std::string url = "file:" + path;
        const int r = avformat_open_input(&ctx_, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (r < 0) return Status::failure("cannot open " + path + ": " + avError(r));
        const int info = avformat_find_stream_info(ctx_, nullptr);
        if (info < 0) return Status::failure("cannot read " + path + ": " + avError(info));
        return Status::success();
    }
    AVFormatContext* get() const { return ctx_; }
    AVFormatContext* operator->() const { return ctx_; }

private:
    AVFormatContext* ctx_ = nullptr;
};

class CodecContext {
public:
    CodecContext() = default;
    ~CodecContext() { avcodec_free_context(&ctx_); }
    CodecContext(const CodecContext&) = delete;
    CodecContext& operator=(const CodecContext&) = delete;

    Status openDecoder(const AVCodecParameters* par) {
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Status::failure("no decoder for its video codec");
        ctx_ = avcodec_alloc_context3(codec);
        if (!ctx_) return Status::failure("out of memory");
        int r = avcodec_parameters_to_context(ctx_, par);
        if (r < 0) return Status::failure("bad codec parameters: " + avError(r));
        ctx_->thread_count = 1;
        r = avcodec_open2(ctx_, codec, nullptr);
        if (r < 0) return Status::failure("cannot open the decoder: " + avError(r));
        return Status::success();
    }
    // Takes an allocated context (encoders).
    void reset(AVCodecContext* c) {
        avcodec_free_context(&ctx_);
        ctx_ = c;
    }
    AVCodecContext* get() const { return ctx_; }
    AVCodecContext* operator->() const { return ctx_; }

private:
    AVCodecContext* ctx_ = nullptr;
};

class Frame {
public:
    Frame() : f_(av_frame_alloc()) {}
    ~Frame() { av_frame_free(&f_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    AVFrame* get() const { return f_; }
    AVFrame* operator->() const { return f_; }

private:
    AVFrame* f_;
};

class Packet {
public:
    Packet() : p_(av_packet_alloc()) {}
    ~Packet() { av_packet_free(&p_); }
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    AVPacket* get() const { return p_; }
    AVPacket* operator->() const { return p_; }

private:
    AVPacket* p_;
};

} // namespace lumivo::video
