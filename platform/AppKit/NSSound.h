// NSSound: a sound file played through the audio device. FFmpeg decodes the
// file on a thread of its own a little ahead of the device (a bounded buffer);
// libswresample turns it into the device's format, 48 kHz signed 16-bit with
// the file's channels (one for a mono file, two for any other). The position is
// that of the samples handed to the device. With no audio device the sound plays
// silently on the run loops' clock: the position still advances and the end is
// still told. The delegate is told on the main thread; a playing sound holds
// itself until it ends or is stopped.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/KRClock.h"

#include <atomic>
#include <memory>

class NSSound;
class NSTimer;

// The delegate's message; the default is that of a delegate that implements none.
class NSSoundDelegate {
public:
    virtual ~NSSoundDelegate() = default;
    // The sound reached its end (finished YES) or was stopped (NO).
    virtual void soundDidFinishPlaying(NSSound *sound, bool finished) {}
};

class NSSound : public NSObject {
    KR_DECLARE_CLASS(NSSound, NSObject)
public:
    // The device's sample rate.
    static constexpr int kDeviceRate = 48000;

    NSSound();
    ~NSSound() override;

    // initWithContentsOfFile:byReference: nil when the file holds no sound
    // that decodes. The file is read again at each play either way.
    static Ref<NSSound> soundWithContentsOfFile(const Ref<NSString> &path, bool byReference);
    // A sound of the main bundle's resources ("Glass" finds Glass.aiff,
    // Glass.wav...), the same object each time; nil when there is none.
    static Ref<NSSound> soundNamed(const Ref<NSString> &name);
    Ref<NSString> name() const { return mName; }

    // Each answers NO when it does nothing (play while playing, pause while
    // not playing, resume while not paused, stop while stopped).
    bool play();
    bool pause();
    bool resume();
    bool stop();
    // Playing and not paused.
    bool isPlaying() const;

    // Seconds into the sound; a playing sound goes on from the new position.
    NSTimeInterval currentTime() const;
    void setCurrentTime(NSTimeInterval seconds);
    NSTimeInterval duration() const { return mDuration; }
    // 0...1 (clamped).
    float volume() const { return mVolume.load(); }
    void setVolume(float volume);
    // A looping sound starts again at its end and never finishes by itself.
    bool loops() const { return mLoops.load(); }
    void setLoops(bool loops) { mLoops.store(loops); }
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // The channels of the device the sound plays to (0: none, silent on the clock).
    int deviceChannels() const;

    struct Playback;

private:
    void finish(bool finished, unsigned generation);
    void scheduleSilentEnd();
    NSTimeInterval silentTime() const;
    NSSoundDelegate *delegateProtocol() const;

    std::string mPath;
    Ref<NSString> mName;
    NSTimeInterval mDuration = 0;
    int mChannels = 1;  // of the device format
    std::atomic<float> mVolume{1};
    std::atomic<bool> mLoops{false};
    KRWeak<NSObject> mDelegate;
    std::unique_ptr<Playback> mPlay;  // while playing or paused
    NSTimeInterval mPosition = 0;     // where play starts
    unsigned mGeneration = 0;         // counts plays; stale end notices are ignored
    Ref<NSSound> mHold;               // the sound holds itself while it plays
};
