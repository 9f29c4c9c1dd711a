#include "platform/AppKit/NSMovie.h"

#include "platform/AppKit/KRMediaStream.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(NSMovie, NSObject)

namespace {
// A frame stamped this close before the asked time counts as at it.
constexpr double kTimeSlack = 1e-6;
}  // namespace

// The movie's first video stream and its decoder.
struct NSMovie::Reader {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *kept = nullptr;  // the last frame decoded before the one asked for
    SwsContext *scaler = nullptr;
    int stream = -1;

    ~Reader() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_frame_free(&kept);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const std::string &path) {
        if (!KROpenMediaStream(path, AVMEDIA_TYPE_VIDEO, &format, &codec, &stream)) return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        kept = av_frame_alloc();
        return packet && frame && kept && codec->width > 0 && codec->height > 0;
    }

    double timeBase() const { return av_q2d(format->streams[stream]->time_base); }

    double duration() const {
        const AVStream *s = format->streams[stream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * timeBase();
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            return static_cast<double>(format->duration) / AV_TIME_BASE;
        return 0;
    }

    double frameTime(const AVFrame *f) const {
        int64_t pts = f->best_effort_timestamp;
        double start = format->streams[stream]->start_time == AV_NOPTS_VALUE ? 0 : format->streams[stream]->start_time;
        return pts == AV_NOPTS_VALUE ? 0 : (pts - start) * timeBase();
    }

    // The next decoded frame into `frame`; false at the end.
    bool next(bool &flushing) {
        while (true) {
            int got = avcodec_receive_frame(codec, frame);
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN) || flushing) return false;
            int read = av_read_frame(format, packet);
            if (read < 0) {
                flushing = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }

    // Leaves in `frame` the first frame at or after `seconds` (the last one past the end).
    bool seekTo(double seconds) {
        const AVStream *s = format->streams[stream];
        int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        int64_t ts = start + static_cast<int64_t>(std::floor(std::max(0.0, seconds) / timeBase()));
        av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        av_frame_unref(kept);
        bool flushing = false;
        while (next(flushing)) {
            if (frameTime(frame) >= seconds - kTimeSlack) return true;
            av_frame_unref(kept);
            av_frame_move_ref(kept, frame);
        }
        if (!kept->data[0]) return false;
        av_frame_unref(frame);
        av_frame_move_ref(frame, kept);
        return true;
    }

    Ref<NSImage> image() {
        int w = frame->width, h = frame->height;
        scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return nullptr;
        Ref<NSBitmapImageRep> rep =
            NSBitmapImageRep::imageRepWithBitmapDataPlanes(w, h, 8, 4, true, NSDeviceRGBColorSpace);
        if (!rep) return nullptr;
        uint8_t *dst[4] = {rep->bitmapData(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(rep->bytesPerRow()), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, strides);
        Ref<NSImage> img = NSImage::imageWithSize(NSMakeSize(w, h));
        img->addRepresentation(rep);
        return img;
    }
};

NSMovie::NSMovie() = default;
NSMovie::~NSMovie() = default;

Ref<NSMovie> NSMovie::movieWithContentsOfFile(const Ref<NSString> &path) {
    if (!path) return nullptr;
    auto reader = std::make_unique<Reader>();
    if (!reader->open(path->UTF8String())) return nullptr;
    auto movie = makeRef<NSMovie>();
    movie->mPathString = path;
    movie->mDuration = reader->duration();
    movie->mReader = std::move(reader);
    return movie;
}

long NSMovie::pixelsWide() const { return mReader->codec->width; }
long NSMovie::pixelsHigh() const { return mReader->codec->height; }

Ref<NSImage> NSMovie::frameImageAtTime(NSTimeInterval seconds) {
    if (std::isnan(seconds)) return nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    if (!mReader->seekTo(seconds)) return nullptr;
    Ref<NSImage> img = mReader->image();
    av_frame_unref(mReader->frame);
    return img;
}
