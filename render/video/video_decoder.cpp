/*
 * Opens a file's best video stream through FFmpeg and hands its frames out one at a time, either
 * drawn as RGB into a Surface or only decoded. Decoder::open reads the stream's size, time base,
 * rate, duration and frame count, counting packets and rewinding when neither the stream nor the
 * container states a count. Impl::decode pulls frames by feeding packets to the codec until one
 * comes out, and drawNext and decodeOnly then advance `next` and the interval. Seek jumps by
 * timestamp when the rate is known, or by counting, and leaves the frame it stops on pending for
 * the next decode. The VxVideo functions wrap one Decoder behind an owning pointer.
 */
#include "preview/player/play_engine.h"
#include "render/anx/anx.h"
#include "render/video/ffmpeg_util.h"
#include "render/video/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace lumivo::video {

namespace {

// Packets that fail to decode one after the other before the stream counts as broken.
constexpr int kMaxBadPackets = 64;
// A stream without a frame count is counted by its packets, up to this many.
constexpr int64_t kMaxCountedPackets = 10'000'000;

} // namespace

// Every piece of FFmpeg state sits here; Decoder's d_ stays null until open succeeds, so each
// accessor falls back to a default value.
struct Decoder::Impl {
    FormatInput input;
    CodecContext codec;
    Frame frame;
    Packet packet;
    SwsContext* sws = nullptr;
    std::vector<uint8_t> scratch; // one converted frame, rows padded
    int stream = -1;
    int width = 0, height = 0;
    int32_t frames = 0;
    // A numerator of 0 means the rate is unknown; indexOf, takeInterval and seek test for it
    // before dividing by it.
    AVRational rate{0, 1};
    AVRational timeBase{1, 1000};
    int64_t startPts = 0;
    int64_t durationMs = 0;
    int32_t next = 0; // index of the frame drawNext delivers
    int interval = kDefaultIntervalMs;
    bool draining = false;
    bool ended = false;
    bool pending = false; // frame holds the next frame already (after a seek)
    std::string error;

    ~Impl() { sws_freeContext(sws); }

    // 1: a frame in `frame`; 0: end of stream; -1: failure.
    int decode() {
        // Seek leaves the frame it stopped on in `frame`, so it is handed over here without
        // decoding a further one.
        if (pending) {
            pending = false;
            return 1;
        }
        if (ended) return 0;
        int bad = 0;
        // The codec is asked for a frame first; EAGAIN means it needs input, so one packet is read
        // and sent, and the loop asks again.
        for (;;) {
            av_frame_unref(frame.get());
            int r = avcodec_receive_frame(codec.get(), frame.get());
            if (r == 0) {
                if (frame->width < 1 || frame->height < 1 || frame->width > kMaxFrameSide ||
                    frame->height > kMaxFrameSide || frame->format < 0) {
                    error = "a frame has no usable size or format";
                    return -1;
                }
                return 1;
            }
            if (r == AVERROR_EOF) {
                ended = true;
                return 0;
            }
            if (r != AVERROR(EAGAIN)) {
                error = "decoding failed: " + avError(r);
                return -1;
            }
            // After the empty flush packet, the codec should give only frames or EOF; a further
            // EAGAIN is taken as the end instead of reading on.
            if (draining) {
                ended = true;
                return 0;
            }
            r = av_read_frame(input.get(), packet.get());
            if (r < 0) {
                // End of file or a read error: what the decoder holds still comes out.
                draining = true;
                // A null packet switches the codec to flushing, so its buffered frames come out
                // before AVERROR_EOF.
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            r = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            // The count holds only consecutive failures, since any accepted packet resets it; the
            // 65th damaged packet in a row fails the decode.
            if (r < 0 && r != AVERROR(EAGAIN)) {
                // A damaged packet: skip it, but not forever.
                if (++bad > kMaxBadPackets) {
                    error = "too many damaged packets: " + avError(r);
                    return -1;
                }
            } else {
                bad = 0;
            }
        }
    }

    // Turns a timestamp into a frame index, for example startPts 0, timeBase 1/90000 and pts
    // 180000 give 2 s, which is frame 50 at 25/1.
    int64_t indexOf(int64_t pts) const {
        if (pts == AV_NOPTS_VALUE || rate.num <= 0) return -1;
        const double seconds = double(pts - startPts) * av_q2d(timeBase);
        return std::llround(seconds * av_q2d(rate));
    }

    // Example: pkt_duration 3600 at 1/90000 gives 40 ms; without a duration, 25 fps also gives 40.
    // The result is rounded and kept at 1 ms or more.
    void takeInterval() {
        double ms = 0;
        if (frame->pkt_duration > 0) ms = double(frame->pkt_duration) * av_q2d(timeBase) * 1000;
        if (ms <= 0 && rate.num > 0) ms = 1000.0 / av_q2d(rate);
        interval =
            ms > 0 ? int(std::clamp(std::lround(ms), 1L, long(INT32_MAX))) : kDefaultIntervalMs;
    }

    // Seeks to the stream's start, or else to time 0 of the whole file, then clears the codec and
    // all flags so frame 0 is next.
    bool restart() {
        const int64_t target = input->streams[stream]->start_time != AV_NOPTS_VALUE
                                   ? input->streams[stream]->start_time
                                   : 0;
        if (av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(input.get(), -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        avcodec_flush_buffers(codec.get());
        draining = ended = pending = false;
        next = 0;
        return true;
    }
};

Decoder::Decoder() = default;
Decoder::~Decoder() = default;

bool Decoder::isOpen() const {
    return d_ != nullptr;
}
int Decoder::width() const {
    return d_ ? d_->width : 0;
}
int Decoder::height() const {
    return d_ ? d_->height : 0;
}
int32_t Decoder::frameCount() const {
    return d_ ? d_->frames : 0;
}
int Decoder::rateNumerator() const {
    return d_ ? d_->rate.num : 0;
}
int Decoder::rateDenominator() const {
    return d_ ? d_->rate.den : 1;
}
int64_t Decoder::durationMs() const {
    return d_ ? d_->durationMs : 0;
}
int Decoder::intervalMs() const {
    return d_ ? d_->interval : kDefaultIntervalMs;
}
int32_t Decoder::nextIndex() const {
    return d_ ? d_->next : 0;
}
const std::string& Decoder::lastError() const {
    static const std::string none = "no video open";
    return d_ ? d_->error : none;
}

// The old state goes first, and the new Impl is kept only on full success, so a failed open leaves
// the decoder closed.
Status Decoder::open(const std::string& path) {
    d_.reset();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Status::failure("cannot open " + path + ": no such file");
    if (!S_ISREG(st.st_mode)) return Status::failure(path + " is not a regular file");
    auto d = std::make_unique<Impl>();
    if (Status s = d->input.open(path); !s) return s;
    AVFormatContext* fmt = d->input.get();
    int r = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (r < 0) return Status::failure(path + " has no video stream");
    d->stream = r;
    AVStream* st0 = fmt->streams[r];
    const AVCodecParameters* par = st0->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > kMaxFrameSide ||
        par->height > kMaxFrameSide)
        return Status::failure(path + ": frame size " + std::to_string(par->width) + "x" +
                               std::to_string(par->height) + " is not usable");
    if (Status s = d->codec.openDecoder(par); !s) return Status::failure(path + ": " + s.error);
    d->width = par->width;
    d->height = par->height;
    // An unusable time base falls back to milliseconds, which keeps the later rescaling and index
    // arithmetic defined.
    d->timeBase =
        st0->time_base.num > 0 && st0->time_base.den > 0 ? st0->time_base : AVRational{1, 1000};
    d->startPts = st0->start_time != AV_NOPTS_VALUE ? st0->start_time : 0;
    const AVRational rate = av_guess_frame_rate(fmt, st0, nullptr);
    if (rate.num > 0 && rate.den > 0) d->rate = rate;
    // The stream's own duration wins; the container's is in microseconds, hence the division by
    // 1000.
    if (st0->duration != AV_NOPTS_VALUE && st0->duration > 0)
        d->durationMs = av_rescale_q(st0->duration, d->timeBase, AVRational{1, 1000});
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        d->durationMs = fmt->duration / 1000;
    int64_t frames = st0->nb_frames;
    // Estimated from duration and rate, for example 10,000 ms at 25 fps gives 250 frames.
    if (frames <= 0 && d->durationMs > 0 && d->rate.num > 0)
        frames = std::llround(double(d->durationMs) / 1000.0 * av_q2d(d->rate));
    if (frames <= 0) {
        // Neither the container nor the stream says: count the stream's packets.
        frames = 0;
        // Counting reads the input to its end, so restart must rewind it; if it cannot, the count
        // is dropped and open fails.
        while (frames < kMaxCountedPackets && av_read_frame(fmt, d->packet.get()) >= 0) {
            if (d->packet->stream_index == d->stream) ++frames;
            av_packet_unref(d->packet.get());
        }
        if (!d->restart()) frames = 0;
    }
    d->frames = int32_t(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
    if (d->frames < 1) return Status::failure(path + " has no frames");
    d_ = std::move(d);
    return Status::success();
}

// Same bookkeeping as drawNext without any conversion, so index and interval stay in step when
// frames are skipped.
int Decoder::decodeOnly() {
    if (!d_) return -1;
    const int r = d_->decode();
    if (r == 1) {
        d_->takeInterval();
        ++d_->next;
    }
    return r;
}

int Decoder::drawNext(Surface& target, int x, int y, int w, int h) {
    if (!d_) return -1;
    const int r = d_->decode();
    if (r != 1) return r;
    Impl& d = *d_;
    const AVFrame* f = d.frame.get();
    // A size below 1 in either direction means the frame's native size.
    if (w < 1 || h < 1) {
        w = d.width;
        h = d.height;
    }
    if (w > kMaxFrameSide || h > kMaxFrameSide) {
        d.error = "drawing size too large";
        return -1;
    }
    // Nearest pixels, without smoothing, as pictures are fitted into pages.
    d.sws = sws_getCachedContext(d.sws, f->width, f->height, AVPixelFormat(f->format), w, h,
                                 AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!d.sws) {
        d.error = "cannot convert the frame's pixel format";
        return -1;
    }
    // swscale may write a little past the end of a row, so it draws into a padded buffer of
    // its own; the rows are then copied into the target, clipped.
    const int stride = (w * 3 + 63) & ~63;
    d.scratch.resize(size_t(stride) * size_t(h + 1));
    uint8_t* dst[4] = {d.scratch.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    // sws_scale returns the height it wrote; anything but h counts as a failed conversion.
    if (sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, dstStride) != h) {
        d.error = "the frame could not be converted";
        return -1;
    }
    // Clipped to the target, for example with target width 200, x -10 and w 50: columns 0 to 39
    // are written, taken from column 10 of the scratch row.
    const int x0 = std::max(0, x), x1 = std::min(target.width(), x + w);
    const int y0 = std::max(0, y), y1 = std::min(target.height(), y + h);
    if (x0 < x1)
        for (int row = y0; row < y1; ++row)
            std::memcpy(target.row(row) + size_t(x0) * 3,
                        d.scratch.data() + size_t(row - y) * size_t(stride) + size_t(x0 - x) * 3,
                        size_t(x1 - x0) * 3);
    d.takeInterval();
    ++d.next;
    return 1;
}

bool Decoder::seek(int32_t index) {
    if (!d_ || index < 0) return false;
    Impl& d = *d_;
    // The frame asked for is already the one delivered next, so nothing is decoded.
    if (index == d.next) return true;
    // Back to the nearest key frame at or before the frame's time, then decode up to it. A
    // stream without times is counted from its start.
    bool timed = false;
    if (d.rate.num > 0) {
        // The index becomes a stream time, for example index 50 at 25 fps with timeBase 1/1000 and
        // startPts 0 gives 2000.
        const int64_t ts = d.startPts + av_rescale_q(index, av_inv_q(d.rate), d.timeBase);
        if (av_seek_frame(d.input.get(), d.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(d.codec.get());
            d.draining = d.ended = d.pending = false;
            timed = true;
        }
    }
    // Without timestamps, a forward seek decodes on from the current frame and a backward one
    // starts over from frame 0.
    if (!timed) {
        if (index < d.next && !d.restart()) return false;
    }
    for (;;) {
        const int r = d.decode();
        if (r != 1) return false;
        // A decoded frame without a timestamp makes a timed seek fail, since its index cannot be
        // known.
        int64_t at = timed ? d.indexOf(d.frame->best_effort_timestamp) : d.next;
        if (at < 0) return false;
        // The first frame at or past the target is kept pending, and `next` is set to the target
        // even when that frame's own index is higher.
        if (at >= index) {
            d.pending = true;
            d.next = index;
            return true;
        }
        if (!timed) ++d.next;
    }
}

} // namespace lumivo::video

namespace lumivo {

struct VxVideo {
    video::Decoder decoder;
};

// Returns null when open fails; the caller owns the result and frees it with VxVideo_Destroy.
VxVideo* VxVideo_Create(const std::string& path) {
    auto v = std::make_unique<VxVideo>();
    if (!v->decoder.open(path)) return nullptr;
    return v.release();
}

// Width in the low 32 bits and height in the high ones, for example 640x480 gives
// 0x000001E000000280.
uint64_t VxVideo_GetSize(const VxVideo* v) {
    if (!v) return 0;
    return uint64_t(uint32_t(v->decoder.width())) | uint64_t(uint32_t(v->decoder.height())) << 32;
}

int32_t VxVideo_GetFrameCount(const VxVideo* v) {
    return v ? v->decoder.frameCount() : 0;
}

int VxVideo_DrawNextFrame(VxVideo* v, Surface& target, int x, int y, int w, int h) {
    return v ? v->decoder.drawNext(target, x, y, w, h) : -1;
}

int32_t VxVideo_GetInterval(const VxVideo* v) {
    return v ? v->decoder.intervalMs() : 0;
}

// The last argument is ignored; the result is 1 on success and -1 otherwise.
int VxVideo_Seek(VxVideo* v, int32_t index, int) {
    return v && v->decoder.seek(index) ? 1 : -1;
}

// Unlike the other calls, this one reports failure or a null video as 0, not -1; its last argument
// is ignored.
int VxVideo_SaveAsAnx(VxVideo* v, const std::string& path, int width, int height, uint16_t color,
                      int) {
    if (!v) return 0;
    return video::convertVideoToAnx(v->decoder, path, width, height, color, 0) ? 1 : 0;
}

void VxVideo_Destroy(VxVideo* v) {
    delete v;
}

} // namespace lumivo
