// The framework's readers of media files: a song's or movie's length
// (libavformat) and a song's beats (aubio's tempo tracker). Each file is
// opened once without following a last symbolic link and read through its
// descriptor.
#include "platform/TambaSlideshow/XMDocument.h"

#include "platform/Foundation/NSNumber.h"

#include <aubio/aubio.h>
extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A media file held open by descriptor, named for the readers through the
// process's descriptor folder.
class OpenedMedia {
public:
    explicit OpenedMedia(const Ref<NSString> &path)
        : mFd(path ? ::open(path->fileSystemRepresentation().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1) {}
    ~OpenedMedia() {
        if (mFd >= 0) ::close(mFd);
    }
    OpenedMedia(const OpenedMedia &) = delete;
    OpenedMedia &operator=(const OpenedMedia &) = delete;
    bool isOpen() const { return mFd >= 0; }
    std::string name() const { return "/proc/self/fd/" + std::to_string(mFd); }

private:
    int mFd;
};

// The samples the trackers take at a time, and their window.
constexpr uint_t kHop = 512;
constexpr uint_t kWindow = 1024;
// How far the tempo tracker's beat may be from the onset it stands for.
constexpr double kOnsetReach = 0.06;

struct AubioParts {
    aubio_source_t *source = nullptr;
    aubio_tempo_t *tempo = nullptr;
    aubio_onset_t *onset = nullptr;
    fvec_t *in = nullptr;
    fvec_t *out = nullptr;
    ~AubioParts() {
        if (out) del_fvec(out);
        if (in) del_fvec(in);
        if (onset) del_aubio_onset(onset);
        if (tempo) del_aubio_tempo(tempo);
        if (source) del_aubio_source(source);
    }
};

// The tempo tracker's beats follow its beat period and drift between the
// notes: each moves onto the nearest onset within reach.
Ref<NSArray> BeatsOnOnsets(const std::vector<double> &beats, const std::vector<double> &onsets) {
    Ref<NSMutableArray> placed = NSMutableArray::array();
    double previous = -1;
    for (double beat : beats) {
        auto next = std::lower_bound(onsets.begin(), onsets.end(), beat);
        double at = beat;
        if (next != onsets.end() && *next - beat <= kOnsetReach) at = *next;
        if (next != onsets.begin() && beat - *(next - 1) <= kOnsetReach && beat - *(next - 1) < std::fabs(at - beat))
            at = *(next - 1);
        if (at <= previous) continue;
        placed->addObject(NSNumber::numberWithDouble(at));
        previous = at;
    }
    return placed;
}

}  // namespace

double XMAssetManager::durationForAssetAtPath(const Ref<NSString> &path) {
    OpenedMedia media(path);
    if (!media.isOpen()) return 0;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, media.name().c_str(), nullptr, nullptr) != 0) return 0;
    double seconds = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return std::isfinite(seconds) ? seconds : 0;
}

Ref<NSArray> XMSongManager::analyseSong(const Ref<NSString> &path) {
    OpenedMedia media(path);
    if (!media.isOpen()) return NSArray::array();
    AubioParts parts;
    parts.source = new_aubio_source(media.name().c_str(), 0, kHop);
    const uint_t rate = parts.source ? aubio_source_get_samplerate(parts.source) : 0;
    if (rate == 0) return NSArray::array();
    parts.tempo = new_aubio_tempo("default", kWindow, kHop, rate);
    parts.onset = new_aubio_onset("default", kWindow, kHop, rate);
    parts.in = new_fvec(kHop);
    parts.out = new_fvec(1);
    if (!parts.tempo || !parts.onset || !parts.in || !parts.out) return NSArray::array();
    std::vector<double> beats, onsets;
    uint_t read = kHop;
    while (read == kHop) {
        aubio_source_do(parts.source, parts.in, &read);
        aubio_tempo_do(parts.tempo, parts.in, parts.out);
        if (parts.out->data[0] != 0) beats.push_back(aubio_tempo_get_last_s(parts.tempo));
        aubio_onset_do(parts.onset, parts.in, parts.out);
        if (parts.out->data[0] != 0) onsets.push_back(aubio_onset_get_last_s(parts.onset));
    }
    std::sort(onsets.begin(), onsets.end());
    return BeatsOnOnsets(beats, onsets);
}
