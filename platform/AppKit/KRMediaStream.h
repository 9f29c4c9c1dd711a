// The one stream of a media file that sounds and movies decode (FFmpeg).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

// Opens the file, finds its best stream of the type and opens a decoder for
// it. What it opened stays in the pointers for the caller to free
// (avformat_close_input, avcodec_free_context), on success and on failure.
bool KROpenMediaStream(const std::string &path, AVMediaType type, AVFormatContext **format, AVCodecContext **codec,
                       int *stream);
