// Settings of older saved slideshows: defaults by constructor, the
// dictionary form read with and without the show's settings, a slide
// writing only what differs, flags, formats, and values of the wrong kind.
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShowGLSupport.h"

#include "Album/Album.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"

#include <set>

using namespace slidetest;

namespace {

// Looks names up as "id." + name, for the identifier lookups.
struct NamingServices : KRSlideshowSettingsServices {
    NamingServices() { KRSetSlideshowSettingsServices(this); }
    ~NamingServices() override { KRSetSlideshowSettingsServices(nullptr); }
    Ref<NSString> pluginIdentifierForName(const Ref<NSString> &name) override {
        return name ? NSString::stringWithFormat("id.%@"_ns, name) : nullptr;
    }
};

std::set<std::string> keysOf(const Ref<NSMutableDictionary> &d) {
    std::set<std::string> keys;
    Ref<NSArray> all = d->allKeys();
    for (const auto &k : all->objects()) keys.insert(kr_cast<NSString>(k)->UTF8String());
    return keys;
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class KRSlideshowSettingsTest : public PrivateHomeTest {};

}  // namespace

TEST_F(KRSlideshowSettingsTest, DefaultsByConstructor) {
    auto plain = makeRef<KRSlideshowSettings>();
    EXPECT_FLOAT_EQ(plain->zoom(), 0);
    EXPECT_EQ(plain->useDefaultFlags(), 0x0FFFFFFFu);
    EXPECT_EQ(plain->secondsPerSlide(), 1) << "the getter raises 0 to 1";

    NSUserDefaults::standardUserDefaults()->setInteger(4, "SlideTransitionDirection"_ns);
    auto d = KRSlideshowSettings::defaultSettings();
    EXPECT_FLOAT_EQ(d->zoom(), 1);
    EXPECT_FLOAT_EQ(d->endZoom(), 1);
    EXPECT_FLOAT_EQ(d->animationEndTime(), 1);
    EXPECT_EQ(text(d->transitionIdentifier()), "Dissolve");
    EXPECT_EQ(text(d->effectIdentifier()), "None");
    EXPECT_EQ(d->transitionDirection(), 4);
    EXPECT_EQ(d->secondsPerSlide(), 3);
    EXPECT_TRUE(d->loop() && d->playMusic() && d->autoPanAndZoom());
    EXPECT_FALSE(d->fillScreen() || d->randomOrder() || d->fitToMusic());
    EXPECT_FLOAT_EQ(d->storedPanAndZoomMaxZoom(), 1.4f);
    EXPECT_FLOAT_EQ(d->fontSize(), 18);
    EXPECT_EQ(d->slideshowFormat(), 1);

    auto read = KRSlideshowSettings::settingsWithDictionary(NSDictionary::dictionary(), nullptr);
    EXPECT_FLOAT_EQ(read->zoom(), 1);
    EXPECT_FLOAT_EQ(read->transitionSpeed(), 1);
    EXPECT_EQ(read->transitionDirection(), 1);
    EXPECT_EQ(read->secondsPerSlide(), 1);
    EXPECT_EQ(read->useDefaultFlags(), 0u);
    EXPECT_FALSE(read->transitionName());
    EXPECT_FLOAT_EQ(read->fontSize(), 18);
    EXPECT_EQ(read->slideshowFormat(), 1);
}

TEST_F(KRSlideshowSettingsTest, TheShowsDictionaryRoundTrips) {
    auto s = KRSlideshowSettings::settingsWithDictionary(nullptr, nullptr);
    s->setZoom(1.5f);
    s->setPanX(0.25f);
    s->setAnimatePanAndZoom(true);
    s->setTransitionName("Cube"_ns);
    s->setTransitionIdentifier("com.example.cube"_ns);
    s->setTransitionDirection(3);
    s->setSecondsPerSlide(0);
    s->setLoop(true);
    s->setSongPath("/music/a.mp3"_ns);
    s->setSlideshowFormat(3);
    s->setUseDefaultFlags(0x2);
    auto d = NSMutableDictionary::dictionary();
    s->encodeWithDictionary(d, nullptr);
    EXPECT_FALSE(d->objectForKey("Effect_Name"_ns)) << "nil texts are not written";
    EXPECT_FALSE(d->objectForKey("Playlist_Name"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("Seconds_Per_Slide"_ns))->intValue(), 0) << "the stored value";
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("Animatate_PanAndZoom"_ns))->intValue(), 1);
    EXPECT_EQ(keysOf(d).size(), 26u) << "29 keys less the three unset texts";

    auto back = KRSlideshowSettings::settingsWithDictionary(d, nullptr);
    EXPECT_FLOAT_EQ(back->zoom(), 1.5f);
    EXPECT_FLOAT_EQ(back->panX(), 0.25f);
    EXPECT_TRUE(back->animatePanAndZoom());
    EXPECT_EQ(text(back->transitionIdentifier()), "com.example.cube");
    EXPECT_EQ(back->transitionDirection(), 3);
    EXPECT_TRUE(back->loop());
    EXPECT_EQ(text(back->songPath()), "/music/a.mp3");
    EXPECT_EQ(back->slideshowFormat(), 3);
    EXPECT_EQ(back->useDefaultFlags(), 0x2u);
}

TEST_F(KRSlideshowSettingsTest, ASlideWritesOnlyWhatDiffersFromTheShow) {
    auto show = KRSlideshowSettings::defaultSettings();
    auto same = KRSlideshowSettings::settingsWithDictionary(NSDictionary::dictionary(), show.get());
    auto d = NSMutableDictionary::dictionary();
    same->encodeWithDictionary(d, show.get());
    EXPECT_TRUE(keysOf(d).empty());

    same->setUseDefaultFlags(0);
    d = NSMutableDictionary::dictionary();
    same->encodeWithDictionary(d, show.get());
    EXPECT_EQ(keysOf(d), (std::set<std::string>{"Use_Default_Flags"}));

    auto slide = KRSlideshowSettings::settingsWithDictionary(NSDictionary::dictionary(), show.get());
    slide->setUseDefaultFlags(KRUseDefaultTransition | KRUseDefaultSecondsPerSlide);
    slide->setTransitionName("Push"_ns);
    slide->setTransitionIdentifier("Push"_ns);
    slide->setTransitionSpeed(2.5f);
    slide->setSecondsPerSlide(9);
    slide->setLoop(false);
    slide->setZoom(2);
    d = NSMutableDictionary::dictionary();
    slide->encodeWithDictionary(d, show.get());
    EXPECT_EQ(keysOf(d), (std::set<std::string>{"Transition_Speed", "Zoom", "Use_Default_Flags"}));

    slide->setUseDefaultFlags(0);
    d = NSMutableDictionary::dictionary();
    slide->encodeWithDictionary(d, show.get());
    EXPECT_EQ(keysOf(d), (std::set<std::string>{"Transition_Name", "Transition_ID", "Transition_Speed", "Seconds_Per_Slide",
                                                "Zoom", "Use_Default_Flags"}));
}

TEST_F(KRSlideshowSettingsTest, ReadingWithTheShowsSettingsAndLookingUpNames) {
    NamingServices naming;
    auto show = KRSlideshowSettings::defaultSettings();
    show->setSongPath("/show.mp3"_ns);
    auto d = NSDictionary::dictionaryWithObjectsAndKeys("Twirl"_ns, "Transition_Name"_ns, "/slide.mp3"_ns, "Song_Path"_ns,
                                                        "Sepia"_ns, "Effect_Name"_ns, "x"_ns, "Playlist_Name"_ns);
    auto slide = KRSlideshowSettings::settingsWithDictionary(d, show.get());
    EXPECT_EQ(text(slide->transitionName()), "Twirl");
    EXPECT_EQ(text(slide->transitionIdentifier()), "Dissolve") << "the show's identifier stays";
    EXPECT_FALSE(slide->songPath()) << "a slide has no song of its own";
    EXPECT_FALSE(slide->playlistName());
    EXPECT_EQ(slide->secondsPerSlide(), 3);
    auto alone = KRSlideshowSettings::settingsWithDictionary(d, nullptr);
    EXPECT_EQ(text(alone->transitionIdentifier()), "id.Twirl");
    EXPECT_EQ(text(alone->effectIdentifier()), "id.Sepia");
    EXPECT_EQ(text(alone->songPath()), "/slide.mp3");
}

TEST_F(KRSlideshowSettingsTest, AValueOfTheWrongKindCountsAsAbsent) {
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(NSArray::array(), "Zoom"_ns, NSNumber::numberWithInt(5), "Transition_Name"_ns,
                                                        NSDictionary::dictionary(), "Seconds_Per_Slide"_ns, "2"_ns,
                                                        "Transition_Direction"_ns, NSArray::array(), "Use_Default_Flags"_ns,
                                                        NSArray::array(), "Screen_Format"_ns);
    auto s = KRSlideshowSettings::settingsWithDictionary(d, nullptr);
    EXPECT_FLOAT_EQ(s->zoom(), 1);
    EXPECT_FALSE(s->transitionName());
    EXPECT_EQ(s->secondsPerSlide(), 1);
    EXPECT_EQ(s->transitionDirection(), 2) << "a numeric text reads as its number";
    EXPECT_EQ(s->useDefaultFlags(), 0u);
    EXPECT_EQ(s->slideshowFormat(), 1);
}

TEST_F(KRSlideshowSettingsTest, FlagsCopiesAndFormats) {
    auto s = makeRef<KRSlideshowSettings>();
    s->setUseDefaultFlagsExcept(0x1);
    EXPECT_EQ(s->useDefaultFlags(), 0x0FFFFFFEu);
    EXPECT_FALSE(s->usingAllDefaultSettings());
    s->setUseDefaultFlag(0x1);
    s->clearUseDefaultFlag(0x2);
    EXPECT_TRUE(s->usingAllDefaultSettings()) << "no transition name: the seconds alone";
    s->setTransitionName("Cube"_ns);
    EXPECT_FALSE(s->usingAllDefaultSettings());
    EXPECT_TRUE(s->getUseDefaultFlag(0x3));
    s->setPanAndZoomMaxZoom(3);
    EXPECT_FLOAT_EQ(s->panAndZoomMaxZoom(), 1.4f);
    EXPECT_TRUE(s->transitionIsNone()) << "no identifier";
    s->setTransitionIdentifier("None"_ns);
    EXPECT_TRUE(s->transitionIsNone());
    s->setTransitionIdentifier("Cube"_ns);
    EXPECT_FALSE(s->transitionIsNone());

    s->setSecondsPerSlide(-4);
    s->setUseDefaultFlags(0);
    s->setAnimationStartTime(0.3f);
    s->setFitToMusic(true);
    auto copy = s->copyWithDefaults();
    EXPECT_EQ(copy->secondsPerSlide(), 1);
    EXPECT_EQ(copy->useDefaultFlags(), 0x0FFFFFFFu);
    EXPECT_FLOAT_EQ(copy->animationStartTime(), 0);
    EXPECT_FLOAT_EQ(copy->animationEndTime(), 1);
    EXPECT_FALSE(copy->fitToMusic());
    EXPECT_EQ(text(copy->transitionIdentifier()), "Cube");

    EXPECT_FLOAT_EQ(KRSlideshowSettings::formatAspectRatio(1, NSMakeRect(0, 0, 1440, 900)), 1.6f);
    EXPECT_FLOAT_EQ(KRSlideshowSettings::formatAspectRatio(2, NSMakeRect(0, 0, 1440, 900)), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(KRSlideshowSettings::formatAspectRatio(3, NSMakeRect(0, 0, 1440, 900)), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(KRSlideshowSettings::screenFrameForFrame(3, NSMakeRect(0, 0, 1440, 900)).size.height, 810);
    EXPECT_FLOAT_EQ(KRSlideshowSettings::screenFrameForFrame(2, NSMakeRect(0, 0, 1440, 900)).size.height, 1080);
    EXPECT_FLOAT_EQ(KRSlideshowSettings::screenFrameForFrame(1, NSMakeRect(0, 0, 1440, 900)).size.height, 900);
}

TEST_F(KRSlideshowSettingsTest, AnAlbumsSlideshowAnswersBecomeTheSettings) {
    auto album = makeRef<Album>();
    album->setAttribute("XylaraRepeatSlideshow"_ns, NSNumber::numberWithBool(true));
    album->setAttribute("XylaraShuffleSlides"_ns, NSNumber::numberWithBool(true));
    album->setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(2.5));
    album->setAttribute("XylaraTransitionDirection"_ns, NSNumber::numberWithInt(4));
    album->setAttribute("XylaraStyle"_ns, "KenBurns"_ns);
    album->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject("/music/b.mp3"_ns));
    auto s = KRSlideshowSettings::settingsWithAlbum(*album);
    EXPECT_TRUE(s->loop());
    EXPECT_TRUE(s->randomOrder());
    EXPECT_FLOAT_EQ(s->transitionSpeed(), 2.5f);
    EXPECT_EQ(s->transitionDirection(), 4);
    EXPECT_TRUE(s->autoPanAndZoom());
    EXPECT_FALSE(s->fitToMusic());
    EXPECT_EQ(text(s->songPath()), "/music/b.mp3");
    EXPECT_EQ(s->secondsPerSlide(), 3);
    EXPECT_FLOAT_EQ(s->zoom(), 1);
    EXPECT_FLOAT_EQ(s->animationEndTime(), 1);
    EXPECT_FLOAT_EQ(s->fontSize(), 18);
    EXPECT_EQ(s->slideshowFormat(), 1);
    EXPECT_EQ(s->useDefaultFlags(), 0x0FFFFFFFu);
    EXPECT_FLOAT_EQ(s->storedPanAndZoomMaxZoom(), 0);
}
