// A themed show fitted to its music with the framework's own readers: a
// song's length from its file, its beats from the tempo tracker, and the
// slide changes placed on those beats. The songs are click tracks written
// by python's wave module (a click every 0.5 s over a faint noise floor).
#include "XylaraShowSupport.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace xylaratest;

constexpr double kClickEvery = 0.5;

class XylaraMusicTest : public XylaraDocumentTest {
protected:
    // A 48 kHz mono click track of the given length.
    std::string clickTrack(const char *name, int seconds) {
        const std::string script = mHome + "/clicks.py", wav = mHome + "/" + name;
        std::ofstream(script) << "import math, random, struct, sys, wave\n"
                                 "rate, period = 48000, 24000\n"
                                 "random.seed(1)\n"
                                 "click = [int(26000 * math.sin(2 * math.pi * 1000 * i / rate) * (1 - i / 480))"
                                 " for i in range(480)]\n"
                                 "rest = [random.randint(-30, 30) for _ in range(period - 480)]\n"
                                 "one = struct.pack('<%dh' % period, *(click + rest))\n"
                                 "w = wave.open(sys.argv[1], 'wb')\n"
                                 "w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)\n"
                                 "w.writeframes(one * int(sys.argv[2]) * 2)\n"
                                 "w.close()\n";
        EXPECT_EQ(std::system(("python3 " + script + " " + wav + " " + std::to_string(seconds)).c_str()), 0);
        return wav;
    }
    static std::vector<double> Numbers(const Ref<NSArray> &list) {
        std::vector<double> numbers;
        for (NSUInteger i = 0, n = list ? list->count() : 0; i < n; ++i)
            numbers.push_back(kr_cast<NSNumber>(list->objectAtIndex(i))->doubleValue());
        return numbers;
    }
    // A song's beats as a new song manager finds them.
    static Ref<NSArray> BeatsOf(const std::string &path) {
        XMSongManager songs;
        Ref<NSDictionary> found =
            songs.descriptionForSongsAtPaths(NSArray::arrayWithObject(S(path.c_str())), nullptr, nullptr);
        return kr_cast<NSArray>(found->objectForKey(S(path.c_str())));
    }
    // How far a time is from the nearest click.
    static double OffClick(double t) { return std::fabs(t - kClickEvery * std::round(t / kClickEvery)); }
    Ref<PhotoShow> tenPhotosWith(const std::string &song) {
        std::vector<int> keys(10);
        for (int i = 0; i < 10; ++i) keys[static_cast<size_t>(i)] = i + 1;
        auto show = showWith(keys);
        show->initWithNewAlbum(album.get());
        show->xmDocument()->setAudioPaths(NSArray::arrayWithObject(S(song.c_str())));
        show->setAudioScaleMode(1);
        show->_applyDefaults();
        return show;
    }
};

TEST_F(XylaraMusicTest, AClickTracksBeatsLieOnItsClicksAt120BeatsAMinute) {
    const std::string wav = clickTrack("clicks.wav", 20);
    EXPECT_NEAR(XMAssetManager::sharedManager().durationForAssetAtPath(S(wav.c_str())), 20.0, 0.001);
    const std::vector<double> beats = Numbers(BeatsOf(wav));
    ASSERT_GE(beats.size(), 30u) << "the tracker locks on within the first seconds";
    for (double beat : beats) EXPECT_LT(OffClick(beat), 0.020) << beat;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(60.0 / gaps[gaps.size() / 2], 120.0, 3.0);
}

TEST_F(XylaraMusicTest, TenPhotosFittedToThirtySecondsChangeOnBeats) {
    const std::string wav = clickTrack("thirty.wav", 30);
    auto show = tenPhotosWith(wav);
    show->analyzeSongs(NSArray::arrayWithObject(S(wav.c_str())));
    show->waitForSongAnalysis();
    const std::vector<double> beats = Numbers(XMSongManager::sharedManager().cachedBeatsForSongAtPath(S(wav.c_str())));
    ASSERT_FALSE(beats.empty());
    const auto &containers = show->xmDocument()->layers()[0]->effectContainers();
    ASSERT_EQ(containers.size(), 10u);
    double at = 0;
    for (size_t i = 0; i < containers.size(); ++i) {
        EXPECT_GT(containers[i]->duration(), 0.0) << i;
        at += containers[i]->duration();
        if (i + 1 == containers.size()) break;
        EXPECT_TRUE(std::any_of(beats.begin(), beats.end(), [at](double b) { return std::fabs(b - at) < 1e-9; }))
            << "change " << i << " at " << at;
        EXPECT_LT(OffClick(at), 0.020) << at;
    }
    EXPECT_NEAR(at, 30.0, 1.0 / 30);
    ASSERT_EQ(show->xmDocument()->layers().size(), 2u);
    EXPECT_EQ(show->xmDocument()->layers()[1]->effectContainers()[0]->duration(), containers[0]->duration())
        << "the title stays over the first slide";
}

TEST_F(XylaraMusicTest, MusicTooShortForItsSlidesDoesNotFitAndTheShowStopsFitting) {
    const std::string wav = clickTrack("five.wav", 5);
    auto show = tenPhotosWith(wav);
    double required = -1;
    auto options = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    XMAuthoringController &controller = XMAuthoringController::sharedController();
    EXPECT_FALSE(controller.canDocumentFitToAudio(show->xmDocument(), options, &required));
    EXPECT_DOUBLE_EQ(required, 10.0) << "ten slides of at least a second";
    show->checkForFitToAudio();
    EXPECT_EQ(show->audioScaleMode(), 0);
    const double styled = show->xmDocument()->layers()[0]->effectContainers()[0]->duration();
    EXPECT_DOUBLE_EQ(styled, 4.0) << "two seconds between two one-second transitions";
}

TEST_F(XylaraMusicTest, WithoutFittingTheTimeScaleStretchesTheStylesTimes) {
    auto show = tenPhotosWith(clickTrack("short.wav", 1));
    Ref<NSMutableDictionary> options =
        kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions))->mutableCopy();
    options->removeObjectForKey(S("kXMAuthoringAudioScalingMode"));
    options->setObject(NSNumber::numberWithDouble(1.5), S("kXMAuthoringLayerTimeScale"));
    XMAuthoringController::sharedController().scaleDurationsInDocument(show->xmDocument(), options);
    for (const auto &container : show->xmDocument()->layers()[0]->effectContainers())
        EXPECT_DOUBLE_EQ(container->duration(), 6.0);
}

TEST_F(XylaraMusicTest, ALinkedOrMissingSongHasNoLengthAndNoBeats) {
    const std::string wav = clickTrack("real.wav", 2), link = mHome + "/link.wav";
    std::filesystem::create_symlink(wav, link);
    for (const std::string &path : {link, mHome + "/none.wav"}) {
        EXPECT_EQ(XMAssetManager::sharedManager().durationForAssetAtPath(S(path.c_str())), 0.0) << path;
        EXPECT_EQ(BeatsOf(path)->count(), 0u) << path;
    }
}

TEST_F(XylaraMusicTest, ThePlaylistPlacesEachSongAfterTheOneBefore) {
    const std::string a = clickTrack("a.wav", 2), b = clickTrack("b.wav", 3);
    auto document = makeRef<XMDocument>();
    document->setAudioPaths(NSArray::arrayWithObjects(S(a.c_str()), S(b.c_str())));
    Ref<NSArray> playlist = document->audioPlaylist();
    ASSERT_EQ(playlist->count(), 2u);
    auto second = kr_cast<NSDictionary>(playlist->objectAtIndex(1));
    EXPECT_EQ(Text(second->objectForKey(S("path"))), b);
    EXPECT_NEAR(kr_cast<NSNumber>(second->objectForKey(S("startTime")))->doubleValue(), 2.0, 0.001);
    EXPECT_NEAR(kr_cast<NSNumber>(second->objectForKey(S("duration")))->doubleValue(), 3.0, 0.001);
}

TEST_F(XylaraMusicTest, PlaybackLaysOutADocumentNeverLaidOut) {
    auto document = makeRef<XMDocument>();
    document->setVideoPaths(NSArray::arrayWithObjects(S("kestro://1"), S("kestro://2")));
    XMAuthoringController::sharedController().prepareDocumentForPlayback(document.get(), nullptr);
    EXPECT_EQ(document->allSlides().size(), 2u);
}

}  // namespace
