// NSSound through SDL's disk audio driver (the device's samples land in a file
// of the test's own folder: 48 kHz signed 16-bit, one channel for the mono files
// used here) and silently on the fake clock with no audio device; NSMovie's
// length and frames of a clip made by ffmpeg.
#include "KitTestSupport.h"

#include "platform/AppKit/NSMovie.h"
#include "platform/AppKit/NSSound.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/NSImage.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace krtest;

namespace {

class Listener : public NSObject, public NSSoundDelegate {
public:
    void soundDidFinishPlaying(NSSound *, bool finished) override { told.push_back(finished); }
    std::vector<bool> told;
};

std::vector<int16_t> readSamples(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The samples without their leading and trailing zeros and their runs of 16 or
// more zeros (the device's silence before, after and while paused; a 440 Hz
// sine has no such run).
std::vector<int16_t> withoutSilence(const std::vector<int16_t> &s) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (j < s.size() && s[j] == 0) ++j;
        if (j - i < 16) out.insert(out.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(j));
        if (j < s.size()) out.push_back(s[j]);
        i = j + 1;
    }
    size_t lead = 0;
    while (lead < out.size() && out[lead] == 0) ++lead;
    out.erase(out.begin(), out.begin() + static_cast<long>(lead));
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

// The first sample louder than 1000: where two renderings of the sine line up.
size_t onset(const std::vector<int16_t> &s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 1000) return i;
    return s.size();
}

class SoundTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        setenv("LC_ALL", "C", 1);
        mDir = mHome + "/sound";
        ASSERT_EQ(0, system(("mkdir -p '" + mDir + "'").c_str()));
        mDisk = mDir + "/device.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", mDisk.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        KitTest::TearDown();
    }

    // 1 s of a 440 Hz sine at 48 kHz, 16-bit mono, by python's wave module,
    // and its samples as raw little-endian words.
    std::string writeSineWav(const std::string &name) {
        std::string wav = mDir + "/" + name;
        std::string script =
            "import math, struct, sys, wave\n"
            "s = [int(round(12000 * math.sin(2 * math.pi * 440 * n / 48000))) for n in range(48000)]\n"
            "data = struct.pack('<%dh' % len(s), *s)\n"
            "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)\n"
            "w.writeframes(data); w.close()\n"
            "open(sys.argv[1] + '.raw', 'wb').write(data)\n";
        std::ofstream(mDir + "/sine.py") << script;
        EXPECT_EQ(0, system(("python3 '" + mDir + "/sine.py' '" + wav + "'").c_str()));
        return wav;
    }

    // Runs the main loop until the delegate was told or `seconds` of real time passed.
    void waitForFinish(Listener *listener, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (listener->told.empty() && std::chrono::steady_clock::now() < deadline) {
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, mClock.now());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void runFor(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, mClock.now());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string mDir, mDisk;
};

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(s); }

}  // namespace

TEST_F(SoundTest, WavPlaysToItsEndSampleForSample) {
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    ASSERT_TRUE(sound);
    EXPECT_DOUBLE_EQ(1.0, sound->duration());
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    ASSERT_TRUE(sound->play());
    EXPECT_FALSE(sound->play());
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(1, sound->deviceChannels());
    waitForFinish(listener.get(), 5);
    runFor(0.2);
    ASSERT_EQ(std::vector<bool>{true}, listener->told);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(0, sound->deviceChannels());

    std::vector<int16_t> expected = readSamples(wav + ".raw");
    std::vector<int16_t> device = readSamples(mDisk);
    ASSERT_GT(device.size(), expected.size());
    EXPECT_EQ(withoutSilence(expected), withoutSilence(device));
}

TEST_F(SoundTest, Mp3DecodesAsFfmpegDoesWithinOne) {
    std::string mp3 = mDir + "/tone.mp3", ref = mDir + "/tone.s16";
    ASSERT_EQ(0, system(("ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                         "-c:a libmp3lame -b:a 128k '" + mp3 + "'").c_str()));
    ASSERT_EQ(0, system(("ffmpeg -nostdin -loglevel error -i '" + mp3 + "' -f s16le -ac 1 -ar 48000 '" + ref + "'").c_str()));
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(mp3), false);
    ASSERT_TRUE(sound);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    ASSERT_TRUE(sound->play());
    EXPECT_EQ(1, sound->deviceChannels());
    waitForFinish(listener.get(), 5);
    ASSERT_EQ(std::vector<bool>{true}, listener->told);

    std::vector<int16_t> expected = readSamples(ref), device = readSamples(mDisk);
    size_t e0 = onset(expected), d0 = onset(device);
    ASSERT_LT(e0, expected.size());
    ASSERT_GE(d0, e0);
    ASSERT_GE(device.size() - (d0 - e0), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int(device[d0 - e0 + i]) - int(expected[i])));
    EXPECT_LE(worst, 1);
}

TEST_F(SoundTest, PauseAndResumeLeaveNoGapAndNoRepeat) {
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    ASSERT_TRUE(sound);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    EXPECT_FALSE(sound->pause());
    ASSERT_TRUE(sound->play());
    runFor(0.3);
    ASSERT_TRUE(sound->pause());
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(sound->pause());
    double at = sound->currentTime();
    EXPECT_GT(at, 0.0);
    EXPECT_LT(at, 1.0);
    runFor(0.3);
    EXPECT_DOUBLE_EQ(at, sound->currentTime());
    ASSERT_TRUE(sound->resume());
    EXPECT_FALSE(sound->resume());
    waitForFinish(listener.get(), 5);
    ASSERT_EQ(std::vector<bool>{true}, listener->told);

    std::vector<int16_t> device = readSamples(mDisk);
    // The pause put at least 0.2 s of the device's silence into the file.
    ASSERT_GT(device.size(), size_t(48000 + 9600));
    EXPECT_EQ(withoutSilence(readSamples(wav + ".raw")), withoutSilence(device));
}

TEST_F(SoundTest, StopTellsTheDelegateOnceNotFinished) {
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    ASSERT_TRUE(sound->play());
    runFor(0.2);
    double at = sound->currentTime();
    EXPECT_GT(at, 0.0);
    EXPECT_LT(at, 1.0);
    ASSERT_TRUE(sound->stop());
    EXPECT_FALSE(sound->stop());
    runFor(1.2);
    EXPECT_EQ(std::vector<bool>{false}, listener->told);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(0.0, sound->currentTime());
}

TEST_F(SoundTest, StartsAtTheChosenPosition) {
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    sound->setCurrentTime(0.5);
    EXPECT_DOUBLE_EQ(0.5, sound->currentTime());
    ASSERT_TRUE(sound->play());
    waitForFinish(listener.get(), 5);
    ASSERT_EQ(std::vector<bool>{true}, listener->told);
    std::vector<int16_t> expected = readSamples(wav + ".raw");
    expected.erase(expected.begin(), expected.begin() + 24000);
    EXPECT_EQ(withoutSilence(expected), withoutSilence(readSamples(mDisk)));
}

TEST_F(SoundTest, VolumeScalesTheSamples) {
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    sound->setVolume(0.5f);
    EXPECT_FLOAT_EQ(0.5f, sound->volume());
    sound->setVolume(3.0f);
    EXPECT_FLOAT_EQ(1.0f, sound->volume());
    sound->setVolume(0.5f);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    ASSERT_TRUE(sound->play());
    waitForFinish(listener.get(), 5);
    std::vector<int16_t> source = withoutSilence(readSamples(wav + ".raw"));
    std::vector<int16_t> device = withoutSilence(readSamples(mDisk));
    // Half of 12000 sin(...), rounded: python's values halved by hand.
    ASSERT_EQ(source.size(), device.size());
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) worst = std::max(worst, std::abs(2 * device[i] - source[i]));
    EXPECT_LE(worst, 1);
}

TEST_F(SoundTest, WithoutADevicePlaysSilentlyOnTheClock) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string wav = writeSineWav("sine.wav");
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(wav), true);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    ASSERT_TRUE(sound->play());
    EXPECT_EQ(0, sound->deviceChannels());
    NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + 0.25);
    EXPECT_NEAR(0.25, sound->currentTime(), 1e-6);
    ASSERT_TRUE(sound->pause());
    NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + 5);
    EXPECT_NEAR(0.25, sound->currentTime(), 1e-6);
    EXPECT_TRUE(listener->told.empty());
    ASSERT_TRUE(sound->resume());
    sound->setCurrentTime(0.5);
    NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + 0.4);
    EXPECT_NEAR(0.9, sound->currentTime(), 1e-6);
    EXPECT_TRUE(listener->told.empty());
    NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + 0.2);
    EXPECT_EQ(std::vector<bool>{true}, listener->told);
    EXPECT_FALSE(sound->isPlaying());
}

TEST_F(SoundTest, LoopingSoundWrapsAndNeverFinishesByItself) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Ref<NSSound> sound = NSSound::soundWithContentsOfFile(str(writeSineWav("sine.wav")), true);
    auto listener = makeRef<Listener>();
    sound->setDelegate(listener.get());
    sound->setLoops(true);
    ASSERT_TRUE(sound->play());
    NSRunLoop::mainRunLoop()->runUntilDate(mClock.now() + 2.25);
    EXPECT_NEAR(0.25, sound->currentTime(), 1e-6);
    EXPECT_TRUE(listener->told.empty());
    sound->stop();
    EXPECT_EQ(std::vector<bool>{false}, listener->told);
}

TEST_F(SoundTest, NamedSoundsComeFromTheMainBundle) {
    std::string resources = mDir + "/Resources";
    ASSERT_EQ(0, system(("mkdir -p '" + resources + "'").c_str()));
    writeSineWav("Resources/Chime.wav");
    NSBundle::setMainResourcesPath(str(resources));
    Ref<NSSound> chime = NSSound::soundNamed(str("Chime"));
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime.get(), NSSound::soundNamed(str("Chime")).get());
    EXPECT_EQ("Chime", std::string(chime->name()->UTF8String()));
    EXPECT_DOUBLE_EQ(1.0, chime->duration());
    EXPECT_FALSE(NSSound::soundNamed(str("Gong")));
    EXPECT_FALSE(NSSound::soundNamed(str("../Resources/Chime")));
    NSBundle::setMainResourcesPath(nullptr);
    EXPECT_FALSE(NSSound::soundWithContentsOfFile(str(mDir + "/none.wav"), true));
    std::ofstream(mDir + "/text.wav") << "not a sound";
    EXPECT_FALSE(NSSound::soundWithContentsOfFile(str(mDir + "/text.wav"), true));
}

TEST_F(SoundTest, MovieFramesAtOrAfterTheTime) {
    std::string clip = mDir + "/clip.mp4";
    ASSERT_EQ(0, system(("ffmpeg -nostdin -loglevel error -f lavfi -i color=c=red:s=64x48:r=10:d=1 "
                         "-f lavfi -i color=c=blue:s=64x48:r=10:d=1 -filter_complex '[0:v][1:v]concat=n=2:v=1:a=0' "
                         "-c:v mpeg4 -q:v 1 '" + clip + "'").c_str()));
    Ref<NSMovie> movie = NSMovie::movieWithContentsOfFile(str(clip));
    ASSERT_TRUE(movie);
    EXPECT_NEAR(2.0, movie->duration(), 1e-9);
    EXPECT_EQ(64, movie->pixelsWide());
    EXPECT_EQ(48, movie->pixelsHigh());
    struct Case { double t; int r, g, b; } cases[] = {
        {0.0, 255, 0, 0}, {0.9, 255, 0, 0}, {0.91, 0, 0, 255}, {1.0, 0, 0, 255}, {1.95, 0, 0, 255}, {7.0, 0, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        Ref<NSImage> frame = movie->frameImageAtTime(c.t);
        ASSERT_TRUE(frame);
        Ref<NSBitmapImageRep> rep = frame->bestRepresentation();
        ASSERT_TRUE(rep);
        ASSERT_EQ(64, rep->pixelsWide());
        const uint8_t *p = rep->bitmapData() + 20 * rep->bytesPerRow() + 30 * 4;
        EXPECT_NEAR(c.r, p[0], 8);
        EXPECT_NEAR(c.g, p[1], 8);
        EXPECT_NEAR(c.b, p[2], 8);
        EXPECT_EQ(255, p[3]);
    }
    std::ofstream(mDir + "/text.mp4") << "not a movie";
    EXPECT_FALSE(NSMovie::movieWithContentsOfFile(str(mDir + "/text.mp4")));
}
