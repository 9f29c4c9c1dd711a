#include "platform/AppKit/KRMediaStream.h"

bool KROpenMediaStream(const std::string &path, AVMediaType type, AVFormatContext **format, AVCodecContext **codec,
                       int *stream) {
    if (avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(*format, nullptr) < 0) return false;
    const AVCodec *decoder = nullptr;
    *stream = av_find_best_stream(*format, type, -1, -1, &decoder, 0);
    if (*stream < 0 || !decoder) return false;
    *codec = avcodec_alloc_context3(decoder);
    if (!*codec || avcodec_parameters_to_context(*codec, (*format)->streams[*stream]->codecpar) < 0) return false;
    return avcodec_open2(*codec, decoder, nullptr) >= 0;
}
