// Movie facts through FFmpeg: duration, video, title, recorded location and
// the first video frame (FFmpeg knows no poster time).
#include "images/QTUtils.h"

#include "images/KRThumbRender.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// An opened container, closed with the object.
struct Container {
    AVFormatContext *context = nullptr;
    explicit Container(const Ref<NSString> &path) {
        av_log_set_level(AV_LOG_QUIET);
        if (!path || avformat_open_input(&context, path->UTF8String().c_str(), nullptr, nullptr) != 0) {
            context = nullptr;
            return;
        }
        if (avformat_find_stream_info(context, nullptr) < 0) avformat_close_input(&context);
    }
    ~Container() {
        if (context) avformat_close_input(&context);
    }
    int videoStream() const {
        return context ? av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    }
    const char *tag(const char *key) const {
        AVDictionaryEntry *entry = context ? av_dict_get(context->metadata, key, nullptr, 0) : nullptr;
        return entry ? entry->value : nullptr;
    }
};

// Reads "+DD.DDDD" style signed decimal numbers with optional minutes and
// seconds in the 2/4/6-digit integer forms.
bool parseCoordinate(const char *&p, int degreeDigits, double *value) {
    if (*p != '+' && *p != '-') return false;
    int sign = *p == '-' ? -1 : 1;
    ++p;
    const char *start = p;
    while (*p >= '0' && *p <= '9') ++p;
    int digits = int(p - start);
    double fraction = 0;
    if (*p == '.') {
        const char *f = p;
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
        fraction = std::strtod(std::string(f, p).c_str(), nullptr);
    }
    if (digits < degreeDigits) return false;
    std::string whole(start, size_t(digits));
    double d = std::atof(whole.substr(0, size_t(degreeDigits)).c_str());
    std::string rest = whole.substr(size_t(degreeDigits));
    if (rest.size() == 0) d += fraction;
    else if (rest.size() == 2) d += (std::atof(rest.c_str()) + fraction) / 60;
    else if (rest.size() == 4)
        d += std::atof(rest.substr(0, 2).c_str()) / 60 + (std::atof(rest.substr(2).c_str()) + fraction) / 3600;
    else return false;
    *value = sign * d;
    return true;
}

}  // namespace

bool KRParseISO6709Location(const std::string &text, double *latitude, double *longitude) {
    *latitude = 0, *longitude = 0;
    const char *p = text.c_str();
    double lat, lon;
    if (!parseCoordinate(p, 2, &lat) || !parseCoordinate(p, 3, &lon)) return false;
    if (std::fabs(lat) > 90 || std::fabs(lon) > 180) return false;
    *latitude = lat, *longitude = lon;
    return true;
}

double QTUtils::movieDurationSeconds(const Ref<NSString> &path) {
    Container movie(path);
    if (!movie.context || movie.context->duration <= 0) return 0;
    // Time scale 60: whole sixtieths of a second.
    int64_t sixtieths = movie.context->duration * 60 / AV_TIME_BASE;
    return double(sixtieths) / 60.0;
}

bool QTUtils::movieHasVideo(const Ref<NSString> &path) { return Container(path).videoStream() >= 0; }

Ref<NSString> QTUtils::getSongTitleForPath(const Ref<NSString> &path) {
    Container movie(path);
    if (const char *title = movie.tag("title"); title && *title) {
        if (auto text = NSString::stringWithUTF8String(title)) return text;
    }
    return path ? path->lastPathComponent()->stringByDeletingPathExtension() : nullptr;
}

bool QTUtils::getMovieLocation(const Ref<NSString> &path, float *lat, float *lon) {
    Container movie(path);
    const char *location = movie.tag("location");
    double la, lo;
    if (!location || !KRParseISO6709Location(location, &la, &lo)) return false;
    if (lat) *lat = float(la);
    if (lon) *lon = float(lo);
    return true;
}

CGImageRef QTUtils::createMoviePosterImage(const Ref<NSString> &path) {
    Container movie(path);
    int index = movie.videoStream();
    if (index < 0) return nullptr;
    AVStream *stream = movie.context->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        return nullptr;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(movie.context, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            got = avcodec_receive_frame(decoder, frame) == 0;
        av_packet_unref(packet);
    }
    if (!got && avcodec_send_packet(decoder, nullptr) >= 0) got = avcodec_receive_frame(decoder, frame) == 0;
    CGImageRef image = nullptr;
    int w = frame->width, h = frame->height;
    if (got && w > 0 && h > 0 && uint64_t(w) * uint64_t(h) <= (uint64_t(1) << 28)) {
        SwsContext *scale = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGBA, SWS_BICUBIC,
                                           nullptr, nullptr, nullptr);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        uint8_t *planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        if (scale && sws_scale(scale, frame->data, frame->linesize, 0, h, planes, strides) == h)
            image = KRImageCreateWithPixels(std::move(pixels), size_t(w), size_t(h), 32, size_t(w) * 4, nullptr,
                                            kCGImageAlphaNoneSkipLast);
        sws_freeContext(scale);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return image;
}
