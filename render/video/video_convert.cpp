/*
 * Converts a video into an MPEG-4 part 2 picture stream with MP3 sound, and turns parameter blocks
 * to and from their byte layout. Converter::run checks the codec numbers and output size, opens
 * the source's best video stream and, when it decodes, its sound, then opens the output, the
 * encoders and the header in that order. Packets are read in file order. Video goes through
 * decodeVideo and encodeVideoFrame, which assign output time slots, crop and scale to YUV 4:2:0.
 * Sound goes through decodeAudio and resample into a FIFO that drainAudio empties in encoder-sized
 * frames. At the end the decoders, the resampler, the FIFO and the encoders are flushed, and
 * Output::finish renames the temporary file over the destination.
 */
#include "render/video/video_convert.h"

#include "render/video/ffmpeg_util.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo::video {

namespace {

// The block's codec numbers and today's codecs.
struct CodecMapping {
    uint32_t blockNumber;
    AVCodecID codec;
    AVMediaType type;
};
// Two entries, one per media type; any other number, or a number given for the other media type,
// is refused by mapCodec.
constexpr CodecMapping kCodecTable[] = {
    {kBlockCodecMpeg4Part2, AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO},
    {kBlockCodecMp3, AV_CODEC_ID_MP3, AVMEDIA_TYPE_AUDIO},
};

bool mapCodec(uint32_t number, AVMediaType type, AVCodecID& out) {
    for (const CodecMapping& m : kCodecTable)
        if (m.blockNumber == number && m.type == type) {
            out = m.codec;
            return true;
        }
    return false;
}

// Little-endian: bytes 01 02 00 00 give 513.
uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Little-endian, like load32, so a stored block reads back unchanged.
void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void store64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr int kMaxOutputSide = 4096;

// Scope holders that free their FFmpeg objects when the Converter goes away, on every return path.
struct Swr {
    SwrContext* ctx = nullptr;
    ~Swr() { swr_free(&ctx); }
};
struct Sws {
    SwsContext* ctx = nullptr;
    ~Sws() { sws_freeContext(ctx); }
};
struct Fifo {
    AVAudioFifo* fifo = nullptr;
    ~Fifo() {
        if (fifo) av_audio_fifo_free(fifo);
    }
};

// The output file: a temporary beside the destination, renamed over it when complete.
class Output {
public:
    // The temporary file is unlinked unless finish has renamed it and cleared temp_, so a failed
    // conversion leaves any existing destination untouched.
    ~Output() {
        if (ctx_) {
            if (ctx_->pb) avio_closep(&ctx_->pb);
            avformat_free_context(ctx_);
        }
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    // An existing destination that is not a regular file is refused. The container comes from the
    // destination's name, with MP4 when the name gives none.
    Status open(const std::string& destination) {
        struct stat st {};
        if (::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return Status::failure(destination + " is not a regular file");
        int r = avformat_alloc_output_context2(&ctx_, nullptr, nullptr, destination.c_str());
        if (r < 0 || !ctx_) r = avformat_alloc_output_context2(&ctx_, nullptr, "mp4", nullptr);
        if (r < 0 || !ctx_) return Status::failure("no container for " + destination);
        // mkstemp creates a new file with a unique name beside the destination, so the later
        // rename stays within one directory. The descriptor is closed because start reopens the
        // file by name.
        std::string tmpl = destination + ".XXXXXX";
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            return Status::failure("cannot create " + destination + ": " + std::strerror(errno));
        ::fchmod(fd, kSharedFileMode);
        ::close(fd);
        temp_ = tmpl;
        destination_ = destination;
        return Status::success();
    }
    // Must run after every stream has been added, since writing the header fixes the streams. Only
    // the file protocol may open the temporary file.
    Status start() {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int r =
            avio_open2(&ctx_->pb, ("file:" + temp_).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (r < 0) return Status::failure("cannot write " + destination_ + ": " + avError(r));
        r = avformat_write_header(ctx_, nullptr);
        if (r < 0) return Status::failure("cannot write " + destination_ + ": " + avError(r));
        return Status::success();
    }
    // The trailer and close come before the rename, so the destination only ever appears complete.
    Status finish() {
        int r = av_write_trailer(ctx_);
        if (r < 0) return Status::failure("cannot write " + destination_ + ": " + avError(r));
        r = avio_closep(&ctx_->pb);
        if (r < 0) return Status::failure("cannot write " + destination_ + ": " + avError(r));
        if (::rename(temp_.c_str(), destination_.c_str()) != 0)
            return Status::failure("cannot write " + destination_ + ": " + std::strerror(errno));
        // Cleared so the destructor does not unlink the file now under the destination's name.
        temp_.clear();
        return Status::success();
    }
    AVFormatContext* get() const { return ctx_; }

private:
    AVFormatContext* ctx_ = nullptr;
    std::string temp_, destination_;
};

// Sends one frame (null: flush) to an encoder and writes what comes out.
Status encodeAndWrite(AVCodecContext* enc, AVStream* st, AVFormatContext* out, AVFrame* frame) {
    // AVERROR_EOF from sending means the encoder is already flushed; the loop still collects
    // whatever packets remain.
    int r = avcodec_send_frame(enc, frame);
    if (r < 0 && r != AVERROR_EOF) return Status::failure("encoding failed: " + avError(r));
    Packet pkt;
    for (;;) {
        r = avcodec_receive_packet(enc, pkt.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return Status::success();
        if (r < 0) return Status::failure("encoding failed: " + avError(r));
        // A video frame lasts one tick; without a duration the MP4 edit list cuts the last.
        if (pkt->duration == 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO) pkt->duration = 1;
        // Packets carry the encoder's time base, while the stream's time base may have been
        // changed by the header, so times are rescaled for every packet.
        av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // The interleaving write takes the packet's contents and leaves pkt blank for the next
        // receive.
        r = av_interleaved_write_frame(out, pkt.get());
        if (r < 0) return Status::failure("writing failed: " + avError(r));
    }
}

class Converter {
public:
    Status run(const std::string& source, const std::string& destination, const ConvertParams& p,
               NotificationSink* progress) {
        AVCodecID videoId{}, audioId{};
        // Codec numbers and sizes are checked before any file is opened or created.
        if (!mapCodec(p.videoCodec, AVMEDIA_TYPE_VIDEO, videoId))
            return Status::failure("unknown video codec number " + std::to_string(p.videoCodec));
        if (!mapCodec(p.audioCodec, AVMEDIA_TYPE_AUDIO, audioId))
            return Status::failure("unknown audio codec number " + std::to_string(p.audioCodec));
        if (p.width < 2 || p.height < 2 || p.width > kMaxOutputSide || p.height > kMaxOutputSide ||
            p.x < 0 || p.y < 0)
            return Status::failure("output size " + std::to_string(p.width) + "x" +
                                   std::to_string(p.height) + " is not usable");
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0)
            return Status::failure("cannot open " + source + ": no such file");
        if (!S_ISREG(st.st_mode)) return Status::failure(source + " is not a regular file");
        if (Status s = in_.open(source); !s) return s;
        vIn_ = av_find_best_stream(in_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vIn_ < 0) return Status::failure(source + " has no video stream");
        if (Status s = vDec_.openDecoder(in_->streams[vIn_]->codecpar); !s)
            return Status::failure(source + ": " + s.error);
        // The audio stream is looked up as related to the video stream. When its decoder cannot be
        // opened, aIn_ becomes -1 and the film is converted without sound.
        aIn_ = av_find_best_stream(in_.get(), AVMEDIA_TYPE_AUDIO, -1, vIn_, nullptr, 0);
        if (aIn_ >= 0 && !aDec_.openDecoder(in_->streams[aIn_]->codecpar)) aIn_ = -1;
        // The container's duration is in microseconds; total_ is in milliseconds for progress, 0
        // when unknown.
        total_ = in_->duration > 0 ? in_->duration / 1000 : 0;

        // Output first, because both encoders read its container flags; start last, because the
        // header needs both streams.
        if (Status s = out_.open(destination); !s) return s;
        if (Status s = openVideoEncoder(videoId, p); !s) return s;
        if (aIn_ >= 0)
            if (Status s = openAudioEncoder(audioId); !s) return s;
        if (Status s = out_.start(); !s) return s;

        Packet pkt;
        // Packets of other streams are skipped; each packet is unreferenced before the next read
        // reuses it.
        while (av_read_frame(in_.get(), pkt.get()) >= 0) {
            Status s;
            if (pkt->stream_index == vIn_)
                s = decodeVideo(pkt.get(), p, progress);
            else if (pkt->stream_index == aIn_)
                s = decodeAudio(pkt.get());
            av_packet_unref(pkt.get());
            if (!s) return s;
        }
        // A null packet flushes the decoder of its delayed frames.
        if (Status s = decodeVideo(nullptr, p, progress); !s) return s;
        if (aIn_ >= 0) {
            if (Status s = decodeAudio(nullptr); !s) return s;
            // Flushes the resampler and writes the last, possibly short, sound frame before the
            // encoder itself is flushed.
            if (Status s = drainAudio(true); !s) return s;
            if (Status s = encodeAndWrite(aEnc_.get(), aSt_, out_.get(), nullptr); !s) return s;
        }
        if (Status s = encodeAndWrite(vEnc_.get(), vSt_, out_.get(), nullptr); !s) return s;
        // With no picture written, the Output destructor removes the temporary file.
        if (framesOut_ == 0) return Status::failure("no frame of " + source + " could be decoded");
        if (progress) progress->notify({kVideoConvertProgress, total_, total_, {}});
        return out_.finish();
    }

private:
    Status openVideoEncoder(AVCodecID id, const ConvertParams& p) {
        const AVCodec* codec = avcodec_find_encoder(id);
        if (!codec) return Status::failure("this system's FFmpeg has no MPEG-4 part 2 encoder");
        vEnc_.reset(avcodec_alloc_context3(codec));
        if (!vEnc_.get()) return Status::failure("out of memory");
        AVCodecContext* e = vEnc_.get();
        // Rounded down to even: 641 becomes 640.
        e->width = p.width & ~1; // 4:2:0 pictures have even sides
        e->height = p.height & ~1;
        e->pix_fmt = AV_PIX_FMT_YUV420P;
        // A forced rate wins. Otherwise the guessed rate is reduced to parts of at most 65535, so
        // 30000/1001 stays as it is, and 25/1 is used when nothing usable is found.
        AVRational rate{25, 1};
        const AVRational guessed = av_guess_frame_rate(in_.get(), in_->streams[vIn_], nullptr);
        if (p.useFrameRate && p.frameRate > 0)
            rate = AVRational{p.frameRate, 1};
        else if (guessed.num > 0 && guessed.den > 0)
            av_reduce(&rate.num, &rate.den, guessed.num, guessed.den, 65535);
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
        // One time-base tick per output frame, which the slot arithmetic in encodeVideoFrame
        // relies on.
        e->time_base = av_inv_q(rate);
        e->framerate = rate;
        e->gop_size = 12;
        // A fixed quantizer of 3 and a key frame every 12 frames, not a target bit rate.
        e->flags |= AV_CODEC_FLAG_QSCALE;
        e->global_quality = FF_QP2LAMBDA * 3;
        e->thread_count = 1;
        if (out_.get()->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(e, codec, nullptr);
        if (r < 0) return Status::failure("cannot open the video encoder: " + avError(r));
        vSt_ = avformat_new_stream(out_.get(), nullptr);
        if (!vSt_) return Status::failure("out of memory");
        r = avcodec_parameters_from_context(vSt_->codecpar, e);
        if (r < 0) return Status::failure("video encoder: " + avError(r));
        vSt_->time_base = e->time_base;
        // The conversion target is allocated once at the encoder's size and reused for every
        // frame.
        vFrame_->format = e->pix_fmt;
        vFrame_->width = e->width;
        vFrame_->height = e->height;
        r = av_frame_get_buffer(vFrame_.get(), 0);
        if (r < 0) return Status::failure("out of memory");
        return Status::success();
    }

    Status openAudioEncoder(AVCodecID id) {
        const AVCodec* codec = avcodec_find_encoder(id);
        if (!codec)
            return Status::failure("this system's FFmpeg has no MP3 encoder, so the video's "
                                   "sound cannot be converted");
        aEnc_.reset(avcodec_alloc_context3(codec));
        if (!aEnc_.get()) return Status::failure("out of memory");
        AVCodecContext* e = aEnc_.get();
        const AVCodecContext* d = aDec_.get();
        // The encoder's first listed sample format. The source rate is kept only when the encoder
        // lists it, otherwise 44100, which is also used when it lists no rates at all.
        e->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
        int rate = 44100;
        for (const int* r = codec->supported_samplerates; r && *r; ++r)
            if (*r == d->sample_rate) rate = *r;
        e->sample_rate = rate;
        // At most stereo and at least mono; av_channel_layout_default gives the standard layout
        // for that count.
        const int channels = std::clamp(d->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&e->ch_layout, channels);
        e->bit_rate = 128000;
        e->time_base = AVRational{1, rate};
        if (out_.get()->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(e, codec, nullptr);
        if (r < 0) return Status::failure("cannot open the MP3 encoder: " + avError(r));
        aSt_ = avformat_new_stream(out_.get(), nullptr);
        if (!aSt_) return Status::failure("out of memory");
        r = avcodec_parameters_from_context(aSt_->codecpar, e);
        if (r < 0) return Status::failure("audio encoder: " + avError(r));
        aSt_->time_base = e->time_base;
        // A decoder with no channel count is treated as mono input.
        AVChannelLayout inLayout{};
        if (d->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &d->ch_layout);
        else
            av_channel_layout_default(&inLayout, 1);
        r = swr_alloc_set_opts2(&swr_.ctx, &e->ch_layout, e->sample_fmt, e->sample_rate, &inLayout,
                                d->sample_fmt, d->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (r < 0 || swr_init(swr_.ctx) < 0) return Status::failure("cannot resample the sound");
        // The starting capacity is one encoder frame, or 1152 samples when the encoder reports no
        // frame size; writing grows the FIFO as needed.
        fifo_.fifo = av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels,
                                         std::max(e->frame_size, 1152));
        if (!fifo_.fifo) return Status::failure("out of memory");
        return Status::success();
    }

    // Up to 64 rejected packets in a row are skipped; the 65th ends the conversion, and any
    // accepted packet resets the count.
    Status decodeVideo(AVPacket* pkt, const ConvertParams& p, NotificationSink* progress) {
        int r = avcodec_send_packet(vDec_.get(), pkt);
        if (r < 0 && r != AVERROR_EOF) {
            // A damaged packet is skipped; too many in a row end the conversion.
            return ++badPackets_ > 64 ? Status::failure("the video is damaged: " + avError(r))
                                      : Status::success();
        }
        badPackets_ = 0;
        for (;;) {
            r = avcodec_receive_frame(vDec_.get(), frame_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return Status::success();
            if (r < 0) return Status::failure("decoding failed: " + avError(r));
            Status s = encodeVideoFrame(p);
            // Progress is in milliseconds of source time, clamped to the duration, and is only
            // reported once a timestamped frame has been seen.
            if (progress && total_ > 0 && lastMs_ >= 0)
                progress->notify({kVideoConvertProgress, std::min(lastMs_, total_), total_, {}});
            av_frame_unref(frame_.get());
            if (!s) return s;
        }
    }

    Status encodeVideoFrame(const ConvertParams& p) {
        AVFrame* f = frame_.get();
        // A decoded frame with no picture is passed over without failing.
        if (f->width < 1 || f->height < 1 || f->format < 0) return Status::success();
        const AVStream* st = in_->streams[vIn_];
        const int64_t ts = f->best_effort_timestamp;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        int64_t pts = nextPts_;
        if (ts != AV_NOPTS_VALUE) {
            // The output slot nearest the frame's time, a tie going to the earlier slot, so
            // that halving the rate keeps frames 0, 2, 4, ... and not one extra at the end.
            const double slots =
                double(ts - start) * av_q2d(st->time_base) / av_q2d(vEnc_->time_base);
            pts = int64_t(std::ceil(slots - 0.5 - 1e-6));
            lastMs_ = av_rescale_q(ts - start, st->time_base, AVRational{1, 1000});
        }
        // A lower output rate drops the frames that fall on an output time already taken.
        if (framesOut_ > 0 && pts < nextPts_) return Status::success();
        if (p.crop) {
            // The crop is limited to what the frame has. From a 720-wide frame with x 40 and width
            // 640, cw is 640 and crop_right is 40. An x beyond the frame leaves cw at 0 and fails.
            const int cw = std::min(p.width, f->width - std::min(p.x, f->width));
            const int ch = std::min(p.height, f->height - std::min(p.y, f->height));
            if (cw < 1 || ch < 1)
                return Status::failure("the crop rectangle lies outside the video");
            f->crop_left = size_t(p.x);
            f->crop_top = size_t(p.y);
            f->crop_right = size_t(f->width - p.x - cw);
            f->crop_bottom = size_t(f->height - p.y - ch);
            // Unaligned cropping keeps the exact offsets instead of rounding them to alignment.
            if (av_frame_apply_cropping(f, AV_FRAME_CROP_UNALIGNED) < 0)
                return Status::failure("cannot crop the video");
        }
        // The scaler is rebuilt only when the source's size or pixel format changes; a crop
        // smaller than the encoder's size is scaled up to it.
        sws_.ctx = sws_getCachedContext(sws_.ctx, f->width, f->height, AVPixelFormat(f->format),
                                        vEnc_->width, vEnc_->height, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_.ctx) return Status::failure("cannot convert the video's pixel format");
        // The encoder may still hold a reference to the last frame's buffer, so a shared buffer is
        // copied before it is overwritten.
        if (av_frame_make_writable(vFrame_.get()) < 0) return Status::failure("out of memory");
        sws_scale(sws_.ctx, f->data, f->linesize, 0, f->height, vFrame_->data, vFrame_->linesize);
        // Keeps the times strictly increasing: a slot before the next free one, such as a negative
        // slot for the first frame, is raised to it.
        vFrame_->pts = std::max(pts, nextPts_);
        nextPts_ = vFrame_->pts + 1;
        ++framesOut_;
        return encodeAndWrite(vEnc_.get(), vSt_, out_.get(), vFrame_.get());
    }

    Status decodeAudio(AVPacket* pkt) {
        int r = avcodec_send_packet(aDec_.get(), pkt);
        // Damaged sound packets are skipped without a limit, unlike video packets.
        if (r < 0 && r != AVERROR_EOF) return Status::success(); // a damaged sound packet
        for (;;) {
            r = avcodec_receive_frame(aDec_.get(), frame_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return Status::failure("decoding the sound failed: " + avError(r));
            Status s = resample(frame_.get());
            av_frame_unref(frame_.get());
            if (!s) return s;
            // After each decoded sound frame, only full encoder frames are taken out of the FIFO.
            if (Status d = drainAudio(false); !d) return d;
        }
        return Status::success();
    }

    Status resample(const AVFrame* in) {
        AVCodecContext* e = aEnc_.get();
        // An upper bound on what the resampler can give for this input. A null input asks only for
        // the samples it still holds.
        const int outCount = swr_get_out_samples(swr_.ctx, in ? in->nb_samples : 0);
        if (outCount <= 0) return Status::success();
        uint8_t** data = nullptr;
        int r = av_samples_alloc_array_and_samples(&data, nullptr, e->ch_layout.nb_channels,
                                                   outCount, e->sample_fmt, 0);
        if (r < 0) return Status::failure("out of memory");
        const int got = swr_convert(swr_.ctx, data, outCount,
                                    in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                    in ? in->nb_samples : 0);
        // Only what was actually converted goes into the FIFO; the scratch buffer is freed on
        // every call.
        if (got > 0) av_audio_fifo_write(fifo_.fifo, reinterpret_cast<void**>(data), got);
        av_freep(&data[0]);
        av_freep(&data);
        return got < 0 ? Status::failure("cannot resample the sound") : Status::success();
    }

    Status drainAudio(bool all) {
        AVCodecContext* e = aEnc_.get();
        const int frameSize = e->frame_size > 0 ? e->frame_size : 1152;
        if (all) resample(nullptr);
        // Full frames only, unless all is set, in which case a last short frame is written too.
        while (av_audio_fifo_size(fifo_.fifo) >= frameSize ||
               (all && av_audio_fifo_size(fifo_.fifo) > 0)) {
            const int n = std::min(av_audio_fifo_size(fifo_.fifo), frameSize);
            Frame out;
            out->nb_samples = n;
            out->format = e->sample_fmt;
            out->sample_rate = e->sample_rate;
            av_channel_layout_copy(&out->ch_layout, &e->ch_layout);
            if (av_frame_get_buffer(out.get(), 0) < 0) return Status::failure("out of memory");
            av_audio_fifo_read(fifo_.fifo, reinterpret_cast<void**>(out->data), n);
            // The encoder's delay moves its packets earlier; starting later by as much keeps
            // the sound from starting before 0, which would push the first picture later.
            out->pts = samplesOut_ + e->initial_padding;
            samplesOut_ += n;
            if (Status s = encodeAndWrite(e, aSt_, out_.get(), out.get()); !s) return s;
        }
        return Status::success();
    }

    // lastMs_ stays -1 until a frame with a timestamp arrives, and nextPts_ is the next free
    // output slot.
    FormatInput in_;
    CodecContext vDec_, aDec_, vEnc_, aEnc_;
    Output out_;
    AVStream* vSt_ = nullptr;
    AVStream* aSt_ = nullptr;
    Frame frame_, vFrame_;
    Sws sws_;
    Swr swr_;
    Fifo fifo_;
    int vIn_ = -1, aIn_ = -1;
    int badPackets_ = 0;
    int64_t nextPts_ = 0, framesOut_ = 0, samplesOut_ = 0;
    int64_t total_ = 0, lastMs_ = -1;
};

} // namespace

// Mode 0 crops a centred piece of at most w x h without scaling: 1920x1080 into 1280x720 gives x
// 320, y 180, 1280x720. Modes 1 and 2 scale the whole frame to w x h. Any other mode crops the
// top-left min(sw, w) x min(sh, h).
ConvertParams makeConvertParams(int sw, int sh, int w, int h, int mode, int64_t rateNumerator,
                                int64_t rateDenominator) {
    ConvertParams p;
    switch (mode) {
    case 0:
        p.crop = true;
        if (sw > w) {
            p.x = (sw - w) / 2;
            p.width = w;
        } else {
            p.width = sw;
        }
        if (sh > h) {
            p.y = (sh - h) / 2;
            p.height = h;
        } else {
            p.height = sh;
        }
        break;
    case 1:
    case 2:
        p.width = w;
        p.height = h;
        break;
    default:
        p.crop = true;
        p.width = std::min(sw, w);
        p.height = std::min(sh, h);
        break;
    }
    // Only a rate with a part above 65535 is replaced by a whole frame rate, truncated and capped
    // at 1000: 2997000/100000 gives 29. Any other rate is left to the source's guess at conversion
    // time.
    if (rateNumerator > 65535 || rateDenominator > 65535) {
        p.useFrameRate = true;
        const int64_t fps =
            rateNumerator > 0 && rateDenominator > 0 ? rateNumerator / rateDenominator : 0;
        // A fraction below one frame a second would force a rate of 0.
        p.frameRate = fps >= 1 ? int32_t(std::min<int64_t>(fps, 1000)) : 25;
    }
    return p;
}

// Only the size and the rate are stored; every other byte, duration and sound included, stays
// zero.
std::array<uint8_t, kMediaInfoBlockSize> formatMediaInfoBlock(const MediaInfo& info) {
    std::array<uint8_t, kMediaInfoBlockSize> b{};
    store32(&b[0], uint32_t(info.width));
    store32(&b[4], uint32_t(info.height));
    store32(&b[24], uint32_t(info.rateNumerator));
    store32(&b[28], uint32_t(info.rateDenominator));
    return b;
}

// The offsets match what VideoTrans_ParamsFromRaw reads back; bytes in between stay zero.
std::array<uint8_t, kConvertBlockSize> formatConvertBlock(const ConvertParams& p) {
    std::array<uint8_t, kConvertBlockSize> b{};
    b[0] = p.crop ? 1 : 0;
    store32(&b[4], uint32_t(p.x));
    store32(&b[8], uint32_t(p.y));
    store32(&b[12], uint32_t(p.width));
    store32(&b[16], uint32_t(p.height));
    store32(&b[20], p.videoCodec);
    store32(&b[24], p.audioCodec);
    store32(&b[36], uint32_t(p.frameRate));
    store32(&b[40], p.useFrameRate ? 1 : 0);
    return b;
}

Status convertVideo(const std::string& source, const std::string& destination,
                    const ConvertParams& params, NotificationSink* progress) {
    // A new Converter for each call, so each conversion starts with fresh counters, and everything
    // it opened is released when it returns.
    Converter c;
    return c.run(source, destination, params, progress);
}

bool canEncodeMp3() {
    return avcodec_find_encoder(AV_CODEC_ID_MP3) != nullptr;
}

} // namespace lumivo::video

namespace lumivo {

// Returns 0 or -1; info is reset first and filled only when the best video stream has a positive
// size.
int VideoTrans_GetFileMediaInfo(const std::string& path, video::MediaInfo& info) {
    info = video::MediaInfo{};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    video::FormatInput in;
    if (!in.open(path)) return -1;
    const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0) return -1;
    const AVStream* s = in->streams[v];
    if (s->codecpar->width < 1 || s->codecpar->height < 1) return -1;
    info.width = s->codecpar->width;
    info.height = s->codecpar->height;
    const AVRational rate = av_guess_frame_rate(in.get(), in->streams[v], nullptr);
    info.rateNumerator = rate.num;
    info.rateDenominator = rate.den;
    info.durationMs = in->duration > 0 ? in->duration / 1000 : 0;
    info.hasAudio = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0) >= 0;
    return 0;
}

// The block must have exactly kConvertBlockSize bytes, a crop byte of 0 or 1, known codec numbers
// and no negative values. Sizes above the output limit are left for Converter::run to refuse.
Status VideoTrans_ParamsFromRaw(std::span<const uint8_t> raw, video::ConvertParams& p) {
    p = video::ConvertParams{};
    if (raw.size() != video::kConvertBlockSize)
        return Status::failure("a parameter block has 52 bytes, not " + std::to_string(raw.size()));
    const uint8_t* b = raw.data();
    if (b[0] > 1) return Status::failure("bad crop switch");
    p.crop = b[0] == 1;
    const auto i32 = [&](size_t at) { return int32_t(video::load32(b + at)); };
    p.x = i32(4);
    p.y = i32(8);
    p.width = i32(12);
    p.height = i32(16);
    p.videoCodec = video::load32(b + 20);
    p.audioCodec = video::load32(b + 24);
    p.frameRate = i32(36);
    p.useFrameRate = video::load32(b + 40) != 0;
    AVCodecID ignored{};
    if (!video::mapCodec(p.videoCodec, AVMEDIA_TYPE_VIDEO, ignored))
        return Status::failure("unknown video codec number " + std::to_string(p.videoCodec));
    if (!video::mapCodec(p.audioCodec, AVMEDIA_TYPE_AUDIO, ignored))
        return Status::failure("unknown audio codec number " + std::to_string(p.audioCodec));
    if (p.x < 0 || p.y < 0 || p.width < 0 || p.height < 0 || p.frameRate < 0)
        return Status::failure("negative sizes in the parameter block");
    return Status::success();
}

// 0 on success, -1 on any failure; the error text is not passed on.
int VideoTrans_Convert(const std::string& source, const std::string& destination,
                       std::span<const uint8_t> block, NotificationSink* progress) {
    video::ConvertParams p;
    if (!VideoTrans_ParamsFromRaw(block, p)) return -1;
    return video::convertVideo(source, destination, p, progress) ? 0 : -1;
}

// Only progress notifications are copied: the total as 64 bits little-endian at byte 16 and the
// value at byte 32. Any other code leaves the block zeroed and returns -1.
int VideoTrans_ParamsFromRaw(const Notification& raw, ProgressBlock& block) {
    block.fill(0);
    if (raw.code != video::kVideoConvertProgress) return -1;
    video::store64(&block[16], uint64_t(raw.total));
    video::store64(&block[32], uint64_t(raw.value));
    return 0;
}

} // namespace lumivo
