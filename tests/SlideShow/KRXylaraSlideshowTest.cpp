// A themed show's settings: attributes of a delegate with the user defaults
// as fallback, the defaults, the style, the title, fitting to the music and
// the song analysis, against fakes of the framework's controller and songs.
#include "SlideShow/KRXylaraSlideshow.h"

#include "SlideShowGLSupport.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string Text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class MapDelegate : public KRAttributeProtocol {
public:
    KRLibraryStore *db() const override { return nullptr; }
    id attributeForKey(const Ref<NSString> &key) override {
        auto found = values.find(Text(key));
        return found == values.end() ? nullptr : found->second;
    }
    void setAttribute(const id &value, const Ref<NSString> &key) override {
        if (value) values[Text(key)] = value;
        else values.erase(Text(key));
    }
    std::map<std::string, id> values;
};

// A document that keeps the options it was styled with.
class RecordingDocument : public XMDocument {
public:
    long applyStyle(const Ref<NSString> &styleID) override {
        styledWith = kr_cast<NSDictionary>(documentAttributeForKey(kXMDocumentAuthoringOptions));
        return XMDocument::applyStyle(styleID);
    }
    Ref<NSDictionary> styledWith;
};

// A show that counts the document steps its settings ask for.
class CountingShow : public KRXylaraSlideshow {
public:
    ~CountingShow() override {
        if (gone) *gone = true;
    }
    void configureCaptions() override { ++captions; }
    void _saveSlideshowToDatabase() override { ++saves; }
    void _applyDefaults() override { ++defaultsApplied; }
    void _photoOrderChanged() override { ++orders; }
    void updateStyle() override {
        ++styleUpdates;
        cropKeptWhileStyling = keepsUserCrop();
    }
    int captions = 0, saves = 0, defaultsApplied = 0, orders = 0, styleUpdates = 0;
    bool cropKeptWhileStyling = true;
    std::atomic<bool> *gone = nullptr;  // set when the show is let go
};

class FakeAuthoring : public XMAuthoringController {
public:
    bool respondsToMoveSlides() const override { return newer; }
    bool canDocumentFitToAudio(XMDocument *, const Ref<NSDictionary> &, double *) override { return fits; }
    void scaleDurationsInDocument(XMDocument *, const Ref<NSDictionary> &) override { ++scaled; }
    bool newer = true, fits = true;
    std::atomic<int> scaled{0};
};

// Songs whose analysis waits until the test lets it go.
class GatedSongs : public XMSongManager {
public:
    Ref<NSArray> analyseSong(const Ref<NSString> &) override {
        std::unique_lock<std::mutex> hold(mLock);
        ++started;
        mChanged.notify_all();
        mChanged.wait_for(hold, std::chrono::seconds(20), [&] { return open; });
        return NSArray::arrayWithObject(NSNumber::numberWithDouble(0.5));
    }
    void release() {
        std::lock_guard<std::mutex> hold(mLock);
        open = true;
        mChanged.notify_all();
    }
    bool waitForStart(int count) {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(20), [&] { return started >= count; });
    }
    void cache(const char *path) { setCachedBeats(NSString::stringWithUTF8String(path), NSArray::array()); }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    int started = 0;
    bool open = false;
};

class KRXylaraSlideshowTest : public slidetest::PrivateHomeTest {
protected:
    void SetUp() override {
        PrivateHomeTest::SetUp();
        show = makeRef<CountingShow>();
        show->setSettingsDelegate(&delegate);
        document = makeRef<RecordingDocument>();
        show->setSlideshowDocument(document);
        XMAuthoringController::setSharedController(&authoring);
    }
    void TearDown() override {
        show = nullptr;
        XMAuthoringController::setSharedController(nullptr);
        XMSongManager::setSharedManager(nullptr);
        PrivateHomeTest::TearDown();
    }
    id option(const char *key) {
        auto options = kr_cast<NSDictionary>(document->documentAttributeForKey(kXMDocumentAuthoringOptions));
        return options ? options->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    }
    MapDelegate delegate;
    Ref<CountingShow> show;
    Ref<RecordingDocument> document;
    FakeAuthoring authoring;
};

TEST_F(KRXylaraSlideshowTest, WithoutAttributeOrUserDefaultTheGettersGiveTheirOwnAnswers) {
    EXPECT_EQ(Text(show->style()), "Classic");
    EXPECT_TRUE(show->isCustomizable());
    EXPECT_EQ(Text(show->transitionID()), "Default");
    EXPECT_EQ(Text(show->backgroundColor()), "Dark");
    EXPECT_EQ(show->transitionDuration(), 0.0) << "not the 1.0 the defaults would write";
    EXPECT_FALSE(show->repeatSlideshow());
    EXPECT_EQ(show->seed(), 0);
    EXPECT_EQ(show->songs(), nullptr);
    EXPECT_EQ(show->playlistName(), nullptr);
    auto bare = makeRef<KRXylaraSlideshow>();
    EXPECT_EQ(Text(bare->stringValueForKey("XylaraStyle"_ns)), "(nil)") << "no delegate reads nothing";
    EXPECT_FALSE(bare->hasAttributeForKey("XylaraStyle"_ns));
}

TEST_F(KRXylaraSlideshowTest, TheAttributeWinsOverTheUserDefaultAndAWrongKindCountsAsAbsent) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(3, "XylaraCaptionType"_ns);
    EXPECT_EQ(show->captionType(), 3) << "the user default when the album has none";
    EXPECT_FALSE(show->hasAttributeForKey("XylaraCaptionType"_ns));
    show->setCaptionType(2);
    EXPECT_EQ(show->captionType(), 2);
    EXPECT_TRUE(show->hasAttributeForKey("XylaraCaptionType"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(delegate.values["XylaraCaptionType"])->intValue(), 2);
    EXPECT_EQ(show->modificationCount(), 1);
    delegate.values["XylaraStyle"] = NSArray::array();
    EXPECT_EQ(Text(show->style()), "Classic");
    delegate.values["XylaraTransitionDuration"] = "2.5"_ns;
    EXPECT_EQ(show->transitionDuration(), 0.0);
}

TEST_F(KRXylaraSlideshowTest, EnsureDefaultsFillsOnlyMissingUserDefaults) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("Scrapbook"_ns, "XylaraStyle"_ns);
    KRXylaraSlideshow::ensureDefaults();
    EXPECT_EQ(Text(kr_cast<NSString>(defaults->objectForKey("XylaraStyle"_ns))), "Scrapbook");
    struct Expected {
        const char *key;
        double number;
    };
    for (Expected e : {Expected{"XylaraRepeatSlideshow", 1}, {"XylaraShowTitleSlides", 1}, {"XylaraAuthoringTimeScale", 1.0},
                       {"XylaraTransitionDuration", 1.0}, {"XylaraPlaysMusicAttr", 1}, {"XylaraSeedAttr", -1},
                       {"XylaraShowCaptions", 0}, {"XylaraHasUserDefaults", 0}}) {
        auto n = kr_cast<NSNumber>(defaults->objectForKey(NSString::stringWithUTF8String(e.key)));
        ASSERT_TRUE(n) << e.key;
        EXPECT_EQ(n->doubleValue(), e.number) << e.key;
    }
    EXPECT_EQ(kr_cast<NSArray>(defaults->objectForKey("XylaraSongsAttr"_ns))->count(), 0u);
    EXPECT_EQ(Text(kr_cast<NSString>(defaults->objectForKey("XylaraPlaylistIDAttr"_ns))), "");
    EXPECT_EQ(show->transitionDuration(), 1.0);
    EXPECT_EQ(Text(show->style()), "Scrapbook");
    EXPECT_FALSE(show->isCustomizable());
}

TEST_F(KRXylaraSlideshowTest, ResettingAndSavingAsDefaultsFollowTheirKeyLists) {
    show->setStyle("KenBurns"_ns, false);
    show->setSeed(9);
    show->setPlaylistName("Jazz"_ns);
    show->setTransitionDuration(4.0);
    show->useSettingsAsDefault();
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(show->hasUserDefaults());
    EXPECT_EQ(Text(kr_cast<NSString>(defaults->objectForKey("XylaraStyle"_ns))), "KenBurns");
    EXPECT_EQ(kr_cast<NSNumber>(defaults->objectForKey("XylaraTransitionDuration"_ns))->doubleValue(), 4.0);
    EXPECT_EQ(defaults->objectForKey("XylaraSeedAttr"_ns), nullptr) << "the seed is the show's own";
    EXPECT_EQ(defaults->objectForKey("XylaraPlaylistNameAttr"_ns), nullptr);

    show->resetDefaults();
    EXPECT_FALSE(show->hasUserDefaults());
    EXPECT_EQ(Text(kr_cast<NSString>(delegate.values["XylaraStyle"])), "KenBurns") << "the style is reset in the defaults only";
    EXPECT_EQ(Text(kr_cast<NSString>(defaults->objectForKey("XylaraStyle"_ns))), "Classic");
    EXPECT_EQ(kr_cast<NSNumber>(delegate.values["XylaraSeedAttr"])->intValue(), -1);
    EXPECT_EQ(kr_cast<NSNumber>(delegate.values["XylaraTransitionDuration"])->doubleValue(), 1.0);
    EXPECT_EQ(Text(kr_cast<NSString>(delegate.values["XylaraPlaylistNameAttr"])), "");
    EXPECT_EQ(delegate.values.count("XylaraHasUserDefaults"), 0u);
}

TEST_F(KRXylaraSlideshowTest, SettingAStyleWithoutApplyingTouchesOnlyTheStyle) {
    show->setTransitionID("Cube/ToLeft"_ns);
    const size_t before = delegate.values.size();
    show->setStyle("Scrapbook"_ns, false);
    EXPECT_EQ(Text(show->style()), "Scrapbook");
    EXPECT_EQ(delegate.values.size(), before + 1);
    EXPECT_EQ(Text(show->transitionID()), "Cube/ToLeft");
    EXPECT_EQ(document->styledWith, nullptr);
    EXPECT_EQ(show->captions, 1);
    EXPECT_EQ(show->saves, 1);
    EXPECT_EQ(show->orders, 0);
}

TEST_F(KRXylaraSlideshowTest, ApplyingAStyleResetsTheShowAndReusesTheSeedOnlyForTheSameStyle) {
    Ref<NSMutableDictionary> options = NSMutableDictionary::dictionary();
    options->setObject("list"_ns, "kXMAuthoringTransitionList"_ns);
    options->setObject(NSNumber::numberWithBool(true), "kXMAuthoringUseLoopTransition"_ns);
    options->setObject(NSArray::arrayWithObject(NSAttributedString::attributedStringWithString("Summer"_ns)),
                       "kXMAuthoringTitleStrings"_ns);
    document->setDocumentAttribute(options, kXMDocumentAuthoringOptions);
    document->setAudioPaths(NSArray::arrayWithObject("/music/a.mp3"_ns));
    document->setLoopingMode(4);
    show->setTransitionID("Cube/ToLeft"_ns);
    show->setShowCaptions(true);
    show->setRepeatSlideshow(false);
    show->setSeed(7);

    show->setStyle("Classic"_ns, true);  // the current style
    ASSERT_TRUE(document->styledWith);
    EXPECT_EQ(kr_cast<NSNumber>(document->styledWith->objectForKey("kXMAuthoringSeed"_ns))->intValue(), 7);
    EXPECT_EQ(show->seed(), 7);
    EXPECT_EQ(option("kXMAuthoringTransitionList"), nullptr);
    EXPECT_EQ(option("kXMAuthoringUseLoopTransition"), nullptr);
    EXPECT_EQ(kr_cast<NSNumber>(option("kXMAuthoringImageOrderingMode"))->intValue(), 2);
    EXPECT_EQ(kr_cast<NSNumber>(option("kXMAuthoringMinimumEffectDuration"))->doubleValue(), 1.0);
    EXPECT_TRUE(kr_cast<NSNumber>(option("kXMAuthoringUseDefaultAudio"))->boolValue());
    auto titles = kr_cast<NSArray>(option("kXMAuthoringTitleStrings"));
    ASSERT_TRUE(titles && titles->count() == 2);
    EXPECT_EQ(Text(kr_cast<NSString>(titles->objectAtIndex(0))), "Summer") << "a plain string now";
    EXPECT_EQ(Text(kr_cast<NSString>(titles->objectAtIndex(1))), "");
    EXPECT_EQ(document->loopingMode(), 2);
    EXPECT_EQ(document->audioPaths()->count(), 0u);
    EXPECT_EQ(Text(show->transitionID()), "Default");
    EXPECT_FALSE(show->showCaptions());
    EXPECT_TRUE(show->repeatSlideshow());
    EXPECT_TRUE(show->playsMusic());
    EXPECT_EQ(show->songs()->count(), 0u);
    EXPECT_EQ(show->defaultsApplied, 1);
    EXPECT_EQ(show->orders, 1);

    show->setStyle("Scrapbook"_ns, true);  // a new style draws a new seed
    EXPECT_EQ(document->styledWith->objectForKey("kXMAuthoringSeed"_ns), nullptr);
    EXPECT_EQ(option("kXMAuthoringMinimumEffectDuration"), nullptr) << "not customisable";
    for (int seed : {0, -1}) {
        show->setSeed(seed);
        show->setStyle("Scrapbook"_ns, true);
        EXPECT_EQ(document->styledWith->objectForKey("kXMAuthoringSeed"_ns), nullptr) << seed;
    }
}

TEST_F(KRXylaraSlideshowTest, RestylingToChangeTheCroppingLetsTheStyleCropThenKeepsTheUsersCrops) {
    EXPECT_FALSE(show->keepsUserCrop());
    show->updateStyleAndChangeCropping();
    EXPECT_EQ(show->styleUpdates, 1);
    EXPECT_FALSE(show->cropKeptWhileStyling) << "the style crops every slide anew";
    EXPECT_TRUE(show->keepsUserCrop());
    show->updateStyleAndChangeCropping();
    EXPECT_FALSE(show->cropKeptWhileStyling);
    EXPECT_TRUE(show->keepsUserCrop());
}

TEST_F(KRXylaraSlideshowTest, TheTitleGoesIntoTheOptionsAsTheFrameworkReleaseTakesIt) {
    show->setTitle(nullptr);
    EXPECT_EQ(option("kXMAuthoringTitleStrings"), nullptr);
    EXPECT_EQ(show->modificationCount(), 0);
    auto title = NSAttributedString::attributedStringWithString("Trip"_ns);
    show->setTitle(title);
    auto titles = kr_cast<NSArray>(option("kXMAuthoringTitleStrings"));
    ASSERT_TRUE(titles);
    EXPECT_TRUE(kr_cast<NSAttributedString>(titles->objectAtIndex(0))) << "the newer release keeps the attributes";
    EXPECT_TRUE(show->isDirty());
    authoring.newer = false;
    EXPECT_FALSE(KRXylaraSlideshow::isSnowDotFramework());
    show->setTitle(title);
    titles = kr_cast<NSArray>(option("kXMAuthoringTitleStrings"));
    EXPECT_EQ(Text(kr_cast<NSString>(titles->objectAtIndex(0))), "Trip");
}

TEST_F(KRXylaraSlideshowTest, FittingToTheMusicFallsBackWhenTheDocumentCannotFit) {
    show->checkForFitToAudio();
    EXPECT_EQ(authoring.scaled, 0) << "audio scale mode 0: not even a rescale";
    show->setAudioScaleMode(1);
    show->checkForFitToAudio();
    EXPECT_EQ(authoring.scaled, 1);
    EXPECT_EQ(show->audioScaleMode(), 1);
    authoring.fits = false;
    show->checkForFitToAudio();
    EXPECT_EQ(authoring.scaled, 2);
    EXPECT_EQ(show->audioScaleMode(), 0);
    EXPECT_EQ(kr_cast<NSNumber>(option("kXMAuthoringAudioScalingMode"))->intValue(), 0);
}

// Counts the show's analysis notifications (posted on the analysing thread).
struct NotificationCount {
    explicit NotificationCount(NSObject *show) {
        Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
        tokens[0] = center->addObserverForName("XylaraBeatDetectionDidStartNotification"_ns, show, [this](NSNotification *) { ++starts; });
        tokens[1] = center->addObserverForName("XylaraBeatDetectionDidEndNotification"_ns, show, [this](NSNotification *) { ++ends; });
    }
    ~NotificationCount() {
        for (const id &token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
    bool waitForEnds(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ends < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ends >= count;
    }
    std::atomic<int> starts{0}, ends{0};
    id tokens[2];
};

TEST_F(KRXylaraSlideshowTest, SongsAlreadyAnalysedRescaleAtOnceOthersOnAThreadOfTheirOwn) {
    GatedSongs songs;
    XMSongManager::setSharedManager(&songs);
    songs.cache("/music/known.mp3");
    show->analyzeSongs(NSArray::array());
    show->analyzeSongs(NSArray::arrayWithObject("/music/known.mp3"_ns));
    EXPECT_EQ(authoring.scaled, 1);
    EXPECT_FALSE(show->isAnalyzingSongs());

    NotificationCount seen(show.get());
    show->analyzeSongs(NSArray::arrayWithObjects("/music/known.mp3"_ns, "/music/new.mp3"_ns));
    ASSERT_TRUE(songs.waitForStart(1));
    EXPECT_TRUE(show->isAnalyzingSongs());
    songs.release();
    ASSERT_TRUE(seen.waitForEnds(1));
    show->waitForSongAnalysis();
    EXPECT_EQ(seen.starts, 1);
    EXPECT_EQ(authoring.scaled, 2);
    EXPECT_FALSE(show->isAnalyzingSongs());
    EXPECT_TRUE(songs.cachedBeatsForSongAtPath("/music/new.mp3"_ns));
}

TEST_F(KRXylaraSlideshowTest, ANewAnalysisStopsTheRunningOneAndEachPostsItsOwnNotifications) {
    GatedSongs songs;
    XMSongManager::setSharedManager(&songs);
    NotificationCount seen(show.get());
    show->analyzeSongs(NSArray::arrayWithObjects("/music/a.mp3"_ns, "/music/b.mp3"_ns));
    ASSERT_TRUE(songs.waitForStart(1));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        songs.release();
    });
    // Stopped: the first run skips b and does not rescale; the second analyses b.
    show->analyzeSongs(NSArray::arrayWithObject("/music/b.mp3"_ns));
    release.join();
    ASSERT_TRUE(seen.waitForEnds(2));
    show->waitForSongAnalysis();
    EXPECT_EQ(seen.starts, 2);
    EXPECT_EQ(authoring.scaled, 1);
    EXPECT_TRUE(songs.cachedBeatsForSongAtPath("/music/b.mp3"_ns));
}

TEST_F(KRXylaraSlideshowTest, AShowLetGoMidAnalysisLivesUntilTheAnalysisEnds) {
    GatedSongs songs;
    XMSongManager::setSharedManager(&songs);
    NotificationCount seen(show.get());
    std::atomic<bool> gone{false};
    show->gone = &gone;
    show->analyzeSongs(NSArray::arrayWithObject("/music/a.mp3"_ns));
    ASSERT_TRUE(songs.waitForStart(1));
    show = nullptr;  // the test's reference: only the analysis holds the show now
    EXPECT_FALSE(gone) << "the running analysis keeps the show";
    songs.release();
    ASSERT_TRUE(seen.waitForEnds(1));
    EXPECT_EQ(authoring.scaled, 1) << "the show rescaled at the analysis' end";
    // The thread lets the show go after posting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(gone) << "the show is let go once its analysis has ended";
}

}  // namespace
