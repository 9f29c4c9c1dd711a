#include "platform/AppKit/NSSound.h"

#include "platform/AppKit/KRMediaStream.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <vector>

KR_DEFINE_CLASS(NSSound, NSObject)

namespace {

// The decoder stays at most this far ahead of the device.
constexpr size_t kBufferSeconds = 1;
// The decoder thread looks at its stop flag at least this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// A sound file's first audio stream decoded and converted to the device format.
class AudioDecoder {
public:
    ~AudioDecoder() {
        swr_free(&mSwr);
        avcodec_free_context(&mCodec);
        avformat_close_input(&mFormat);
        av_packet_free(&mPacket);
        av_frame_free(&mFrame);
    }

    bool open(const std::string &path) {
        if (!KROpenMediaStream(path, AVMEDIA_TYPE_AUDIO, &mFormat, &mCodec, &mStream)) return false;
        mChannels = mCodec->ch_layout.nb_channels == 1 ? 1 : 2;
        mPacket = av_packet_alloc();
        mFrame = av_frame_alloc();
        return mPacket && mFrame && makeResampler();
    }

    int channels() const { return mChannels; }

    double duration() const {
        const AVStream *s = mFormat->streams[mStream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * av_q2d(s->time_base);
        if (mFormat->duration != AV_NOPTS_VALUE && mFormat->duration > 0)
            return static_cast<double>(mFormat->duration) / AV_TIME_BASE;
        return 0;
    }

    // Appends the next samples (interleaved); false once everything is out.
    bool decode(std::vector<int16_t> &out) {
        if (mDone) return false;
        while (true) {
            int got = avcodec_receive_frame(mCodec, mFrame);
            if (got == 0) {
                convert(mFrame, out);
                av_frame_unref(mFrame);
                return true;
            }
            if (got == AVERROR_EOF) {
                convert(nullptr, out);  // what the resampler still holds
                mDone = true;
                return !out.empty();
            }
            if (got != AVERROR(EAGAIN)) return fail();
            if (!feed()) return fail();
        }
    }

    // The next samples start at `seconds`.
    bool seek(double seconds) {
        const AVStream *s = mFormat->streams[mStream];
        int64_t ts = static_cast<int64_t>(std::floor(seconds / av_q2d(s->time_base)));
        if (av_seek_frame(mFormat, mStream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(mFormat, mStream, 0, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(mCodec);
        swr_free(&mSwr);
        mDone = false;
        mFlushing = false;
        mTarget = static_cast<int64_t>(std::llround(seconds * NSSound::kDeviceRate));
        mNext = -1;
        return makeResampler();
    }

private:
    bool makeResampler() {
        AVChannelLayout out;
        av_channel_layout_default(&out, mChannels);
        int failed = swr_alloc_set_opts2(&mSwr, &out, AV_SAMPLE_FMT_S16, NSSound::kDeviceRate, &mCodec->ch_layout,
                                         mCodec->sample_fmt, mCodec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        return failed >= 0 && swr_init(mSwr) >= 0;
    }

    // Sends the next packet of the stream (or the end) to the decoder.
    bool feed() {
        if (mFlushing) return false;
        while (true) {
            int read = av_read_frame(mFormat, mPacket);
            if (read < 0) {
                mFlushing = true;
                return avcodec_send_packet(mCodec, nullptr) >= 0;
            }
            bool ours = mPacket->stream_index == mStream;
            int sent = ours ? avcodec_send_packet(mCodec, mPacket) : 0;
            av_packet_unref(mPacket);
            if (ours) return sent >= 0 || sent == AVERROR_INVALIDDATA;
        }
    }

    bool fail() {
        mDone = true;
        return false;
    }

    void convert(const AVFrame *frame, std::vector<int16_t> &out) {
        if (frame && mNext < 0) {
            int64_t pts = frame->best_effort_timestamp;
            const AVStream *s = mFormat->streams[mStream];
            mNext = pts == AV_NOPTS_VALUE ? mTarget
                                          : std::llround(pts * av_q2d(s->time_base) * NSSound::kDeviceRate);
        }
        int inCount = frame ? frame->nb_samples : 0;
        int room = swr_get_out_samples(mSwr, inCount);
        if (room <= 0) return;
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(room) * mChannels);
        uint8_t *dst = reinterpret_cast<uint8_t *>(out.data() + at);
        int made = swr_convert(mSwr, &dst, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                               inCount);
        made = std::max(made, 0);
        out.resize(at + static_cast<size_t>(made) * mChannels);
        // After a seek: drop what lies before the asked position.
        if (mNext >= 0 && mNext < mTarget) {
            int64_t drop = std::min<int64_t>(mTarget - mNext, made);
            out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + drop * mChannels));
        }
        if (mNext >= 0) mNext += made;
    }

    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    SwrContext *mSwr = nullptr;
    AVPacket *mPacket = nullptr;
    AVFrame *mFrame = nullptr;
    int mStream = -1;
    int mChannels = 1;
    bool mFlushing = false;
    bool mDone = false;
    int64_t mTarget = 0;  // the first output sample wanted (after a seek)
    int64_t mNext = -1;   // the output sample the next conversion starts at (-1: not known yet)
};

std::mutex gNamedLock;
std::map<std::string, Ref<NSSound>> &namedSounds() {
    static std::map<std::string, Ref<NSSound>> sounds;
    return sounds;
}

bool safeName(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

// One play: the device (or the silent clock), the decoder thread and the buffer between them.
struct NSSound::Playback {
    NSSound *owner = nullptr;
    unsigned generation = 0;
    int channels = 1;
    std::unique_ptr<AudioDecoder> decoder;
    SDL_AudioDeviceID device = 0;
    bool audioInitialised = false;
    bool paused = false;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int16_t> buffer;
    bool decoderDone = false;
    bool quit = false;
    bool endPosted = false;
    int64_t handed = 0;  // frames handed to the device since `base`
    NSTimeInterval base = 0;
    std::thread thread;

    // The silent clock.
    NSTimeInterval silentStart = 0;
    Ref<NSTimer> endTimer;

    size_t capacity() const { return kBufferSeconds * NSSound::kDeviceRate * channels; }

    void decodeLoop() {
        std::vector<int16_t> chunk;
        while (true) {
            chunk.clear();
            if (!decoder->decode(chunk)) {
                if (owner->loops() && decoder->seek(0)) continue;
                std::lock_guard<std::mutex> hold(mutex);
                decoderDone = true;
                return;
            }
            size_t at = 0;
            while (at < chunk.size()) {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, kWaitSlice, [&] { return quit || buffer.size() < capacity(); });
                if (quit) return;
                size_t n = std::min(chunk.size() - at, capacity() - std::min(capacity(), buffer.size()));
                buffer.insert(buffer.end(), chunk.begin() + static_cast<long>(at),
                              chunk.begin() + static_cast<long>(at + n));
                at += n;
            }
        }
    }

    void startDecoder() {
        quit = false;
        thread = std::thread([this] { decodeLoop(); });
    }

    void stopDecoder() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            quit = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    // SDL's audio thread: the next samples, silence where the decoder is behind.
    static void fill(void *context, Uint8 *stream, int length) {
        auto *p = static_cast<Playback *>(context);
        auto *out = reinterpret_cast<int16_t *>(stream);
        size_t want = static_cast<size_t>(length) / sizeof(int16_t);
        float gain = p->owner->volume();
        bool ended = false;
        {
            std::lock_guard<std::mutex> hold(p->mutex);
            size_t n = std::min(want, p->buffer.size());
            n -= n % static_cast<size_t>(p->channels);
            for (size_t i = 0; i < n; ++i) {
                int16_t s = p->buffer[i];
                out[i] = gain >= 1.0f ? s : static_cast<int16_t>(std::lround(s * gain));
            }
            p->buffer.erase(p->buffer.begin(), p->buffer.begin() + static_cast<long>(n));
            std::fill(out + n, out + want, int16_t(0));
            p->handed += static_cast<int64_t>(n) / p->channels;
            if (p->decoderDone && p->buffer.empty() && !p->endPosted) ended = p->endPosted = true;
        }
        p->changed.notify_all();
        if (ended) {
            Ref<NSSound> sound(p->owner);
            unsigned generation = p->generation;
            KRPerformOnMainThread([sound, generation] { sound->finish(true, generation); }, false);
        }
    }

    bool openDevice() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audioInitialised = true;
        SDL_AudioSpec want{};
        want.freq = NSSound::kDeviceRate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        want.callback = &Playback::fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return device != 0;
    }

    // Ends the play: the device, the thread, the timer.
    void close() {
        if (device) SDL_CloseAudioDevice(device);  // waits for the callback to return
        device = 0;
        stopDecoder();
        if (audioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioInitialised = false;
        if (endTimer) endTimer->invalidate();
        endTimer = nullptr;
    }

    ~Playback() { close(); }
};

NSSound::NSSound() = default;

NSSound::~NSSound() { mPlay.reset(); }

Ref<NSSound> NSSound::soundWithContentsOfFile(const Ref<NSString> &path, bool) {
    if (!path) return nullptr;
    AudioDecoder probe;
    if (!probe.open(path->UTF8String())) return nullptr;
    auto sound = makeRef<NSSound>();
    sound->mPath = path->UTF8String();
    sound->mDuration = probe.duration();
    sound->mChannels = probe.channels();
    return sound;
}

Ref<NSSound> NSSound::soundNamed(const Ref<NSString> &nameString) {
    if (!nameString) return nullptr;
    std::string name = nameString->UTF8String();
    std::lock_guard<std::mutex> hold(gNamedLock);
    if (auto it = namedSounds().find(name); it != namedSounds().end()) return it->second;
    if (!safeName(name)) return nullptr;
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    for (const char *type : {"", "aiff", "aif", "wav", "mp3", "m4a", "caf", "flac", "ogg"}) {
        Ref<NSString> path = bundle->pathForResource(nameString, NSString::stringWithUTF8String(type));
        if (!path) continue;
        Ref<NSSound> sound = soundWithContentsOfFile(path, true);
        if (!sound) continue;
        sound->mName = nameString;
        namedSounds().emplace(name, sound);
        return sound;
    }
    return nullptr;
}

NSSoundDelegate *NSSound::delegateProtocol() const { return dynamic_cast<NSSoundDelegate *>(mDelegate.get()); }

int NSSound::deviceChannels() const { return mPlay && mPlay->device ? mPlay->channels : 0; }

bool NSSound::play() {
    if (mPlay) return false;
    auto p = std::make_unique<Playback>();
    p->owner = this;
    p->generation = ++mGeneration;
    p->channels = mChannels;
    p->base = mPosition;
    p->decoder = std::make_unique<AudioDecoder>();
    if (!p->decoder->open(mPath) || (mPosition > 0 && !p->decoder->seek(mPosition))) return false;
    mHold = this;
    mPlay = std::move(p);
    if (mPlay->openDevice()) {
        mPlay->startDecoder();
        SDL_PauseAudioDevice(mPlay->device, 0);
    } else {
        mPlay->silentStart = KRClock::current().now();
        scheduleSilentEnd();
    }
    return true;
}

NSTimeInterval NSSound::silentTime() const {
    NSTimeInterval t = mPlay->base + (mPlay->paused ? 0 : KRClock::current().now() - mPlay->silentStart);
    if (!loops()) return std::min(t, mDuration);
    return mDuration > 0 ? std::fmod(t, mDuration) : 0;
}

void NSSound::scheduleSilentEnd() {
    if (mPlay->endTimer) mPlay->endTimer->invalidate();
    mPlay->endTimer = nullptr;
    if (loops()) return;
    unsigned generation = mGeneration;
    mPlay->endTimer = NSTimer::timerWithTimeInterval(std::max(0.0, mDuration - mPlay->base), false,
                                                     [this, generation](NSTimer *) { finish(true, generation); });
    NSRunLoop::mainRunLoop()->addTimer(mPlay->endTimer.get(), NSRunLoopCommonModes);
}

bool NSSound::pause() {
    if (!mPlay || mPlay->paused) return false;
    if (mPlay->device) {
        SDL_PauseAudioDevice(mPlay->device, 1);
    } else {
        mPlay->base = silentTime();
        if (mPlay->endTimer) mPlay->endTimer->invalidate();
        mPlay->endTimer = nullptr;
    }
    mPlay->paused = true;
    return true;
}

bool NSSound::resume() {
    if (!mPlay || !mPlay->paused) return false;
    mPlay->paused = false;
    if (mPlay->device) {
        SDL_PauseAudioDevice(mPlay->device, 0);
    } else {
        mPlay->silentStart = KRClock::current().now();
        scheduleSilentEnd();
    }
    return true;
}

bool NSSound::stop() {
    if (!mPlay) return false;
    finish(false, mGeneration);
    return true;
}

bool NSSound::isPlaying() const { return mPlay && !mPlay->paused; }

NSTimeInterval NSSound::currentTime() const {
    if (!mPlay) return mPosition;
    if (!mPlay->device) return silentTime();
    std::lock_guard<std::mutex> hold(mPlay->mutex);
    NSTimeInterval t = mPlay->base + static_cast<double>(mPlay->handed) / kDeviceRate;
    if (loops() && mDuration > 0) return std::fmod(t, mDuration);
    return std::min(t, mDuration);
}

void NSSound::setCurrentTime(NSTimeInterval seconds) {
    if (!std::isfinite(seconds)) return;
    seconds = std::clamp(seconds, 0.0, mDuration);
    if (!mPlay) {
        mPosition = seconds;
        return;
    }
    if (!mPlay->device) {
        mPlay->base = seconds;
        mPlay->silentStart = KRClock::current().now();
        if (!mPlay->paused) scheduleSilentEnd();
        return;
    }
    mPlay->stopDecoder();
    {
        std::lock_guard<std::mutex> hold(mPlay->mutex);
        mPlay->buffer.clear();
        mPlay->base = seconds;
        mPlay->handed = 0;
        mPlay->decoderDone = !mPlay->decoder->seek(seconds);
        mPlay->endPosted = false;
    }
    if (!mPlay->decoderDone) mPlay->startDecoder();
}

void NSSound::setVolume(float volume) {
    if (std::isnan(volume)) return;
    mVolume.store(std::clamp(volume, 0.0f, 1.0f));
}

void NSSound::finish(bool finished, unsigned generation) {
    if (!mPlay || generation != mGeneration) return;
    std::unique_ptr<Playback> ended = std::move(mPlay);
    ended->close();
    ended.reset();
    mPosition = 0;
    Ref<NSSound> keep = std::move(mHold);
    if (auto *d = delegateProtocol()) d->soundDidFinishPlaying(this, finished);
}
