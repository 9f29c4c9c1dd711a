// Saved slideshows of the older kind: the stored form written by an outside
// writer (python plistlib) read back, slides' effective settings, removals
// and the selection.
#include "SlideShow/KRSlideshow.h"
#include "SlideShowGLSupport.h"

#include "Album/Album.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <cstdio>
#include <fstream>

using namespace slidetest;

namespace {

class KRSlideshowTest : public PrivateHomeTest {
protected:
    // A property list written by python's plistlib from a literal.
    Ref<NSDictionary> plist(const std::string &literal) {
        std::string path = mHome + "/show.plist";
        std::string script = mHome + "/write.py";
        std::ofstream(script) << "import plistlib\nwith open(" << '"' << path << '"'
                              << ", 'wb') as f:\n    plistlib.dump(" << literal << ", f)\n";
        EXPECT_EQ(std::system(("python3 " + script).c_str()), 0);
        return NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(path.c_str()));
    }
};

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

}  // namespace

TEST_F(KRSlideshowTest, AStoredShowFromAnOutsideWriterReadsBack) {
    auto d = plist(R"({"Settings": {"Transition_ID": "Cube", "Transition_Direction": 2, "Seconds_Per_Slide": 4,
                        "Repeat_Show": 1, "Song_Path": "/music/a.mp3", "Use_Default_Flags": 0},
                       "LastViewedSlideIndex": 1,
                       "Slides": [{"ImageKey": 7},
                                  {"ImageKey": 9, "Settings": {"Use_Default_Flags": 1, "Zoom": 1.5,
                                                               "Animatate_PanAndZoom": 1, "End_Zoom": 1.2,
                                                               "Transition_ID": "Push", "Seconds_Per_Slide": 8}},
                                  {"ImageKey": 11, "Settings": {"Use_Default_Flags": 3, "Transition_ID": "Twirl",
                                                                "Seconds_Per_Slide": 8}}]})");
    ASSERT_TRUE(d);
    auto show = KRSlideshow::slideshowWithDictionary(d, nullptr);
    ASSERT_EQ(show->slideCount(), 3);
    EXPECT_EQ(show->lastViewedSlideIndex(), 1);
    EXPECT_EQ(text(show->slideshowSettings()->transitionIdentifier()), "Cube");
    EXPECT_TRUE(show->slideshowSettings()->loop());
    EXPECT_EQ(text(show->slideshowSettings()->songPath()), "/music/a.mp3");
    uint32_t key = 0;
    EXPECT_TRUE(show->imageKeyForSlideIndex(2, &key));
    EXPECT_EQ(key, 11u);
    EXPECT_FALSE(show->imageKeyForSlideIndex(3, &key));
    EXPECT_EQ(key, 11u);

    EXPECT_EQ(show->settingsForSlideIndex(0).get(), show->slideshowSettings()) << "no settings of its own";
    EXPECT_EQ(show->settingsForSlideIndex(-1).get(), show->slideshowSettings());
    auto second = show->settingsForSlideIndex(1);
    EXPECT_FLOAT_EQ(second->zoom(), 1.5f);
    EXPECT_TRUE(second->animatePanAndZoom());
    EXPECT_EQ(second->secondsPerSlide(), 4) << "bit 1: the show's seconds";
    EXPECT_EQ(text(second->transitionIdentifier()), "Push") << "bit 2 clear: its own transition";
    auto third = show->settingsForSlideIndex(2);
    EXPECT_EQ(text(third->transitionIdentifier()), "Cube");
    EXPECT_EQ(third->transitionDirection(), 2);
    EXPECT_EQ(third->secondsPerSlide(), 4);

    // Written again, a slide without settings has only its key; the others
    // keep what differs from the show.
    auto again = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(again);
    auto slides = kr_cast<NSArray>(again->objectForKey("Slides"_ns));
    ASSERT_EQ(slides->count(), 3u);
    EXPECT_EQ(kr_cast<NSDictionary>(slides->objectAtIndex(0))->count(), 1u);
    auto reread = KRSlideshow::slideshowWithDictionary(again, nullptr);
    EXPECT_FLOAT_EQ(reread->settingsForSlideIndex(1)->endZoom(), 1.2f);
    EXPECT_EQ(text(reread->settingsForSlideIndex(1)->transitionIdentifier()), "Push");
}

TEST_F(KRSlideshowTest, WithoutSettingsTheShowHasTheDefaults) {
    auto d = plist(R"({"Slides": [{"ImageKey": 3}, {"Settings": []}, "not a slide"]})");
    ASSERT_TRUE(d);
    auto show = KRSlideshow::slideshowWithDictionary(d, nullptr);
    EXPECT_EQ(show->slideCount(), 2);
    EXPECT_EQ(show->slides()[1]->key(), 0u);
    EXPECT_FALSE(show->slides()[1]->slideshowSettings()) << "settings of the wrong kind are absent";
    EXPECT_EQ(text(show->slideshowSettings()->transitionIdentifier()), "Dissolve");
    EXPECT_EQ(show->slideshowSettings()->secondsPerSlide(), 3);
    EXPECT_EQ(show->lastViewedSlideIndex(), 0);
}

TEST_F(KRSlideshowTest, RemovingSlidesAndTheSelection) {
    auto show = KRSlideshow::slideshowWithDictionary(nullptr, nullptr);
    for (uint32_t k : {1u, 2u, 1u, 3u, 4u, 5u, 6u, 7u}) show->add(makeRef<KRSlide>(k));
    show->setSelectedIndices({2, 5, 7});
    show->removeSlideAtIndex(5);
    EXPECT_EQ(show->selectedIndices(), (std::vector<int32_t>{2, 7}));
    show->removeSlideAtIndex(40);
    EXPECT_EQ(show->slideCount(), 7);
    EXPECT_TRUE(show->hasSlideWithKey(1));
    EXPECT_TRUE(show->removeSlideWithKey(1));
    EXPECT_FALSE(show->hasSlideWithKey(1)) << "both slides with the key";
    EXPECT_EQ(show->slideCount(), 5);
    EXPECT_FALSE(show->removeSlideWithKey(99));
    show->setSelectedIndices({0});
    show->removeSlideAtIndex(0);
    EXPECT_EQ(show->selectedIndices(), (std::vector<int32_t>{0})) << "one entry stays";
}

TEST_F(KRSlideshowTest, MarkingModifiedTellsTheObservers) {
    auto show = KRSlideshow::slideshowWithAlbum(nullptr);
    EXPECT_EQ(show->slideCount(), 0);
    EXPECT_FALSE(show->slideshowSettings()->randomOrder());
    int told = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "SlideContentsChanged"_ns, show.get(), [&](const Ref<NSNotification> &) { ++told; });
    show->markAsModified();
    EXPECT_TRUE(show->isModified());
    EXPECT_EQ(told, 1);
    show->clearModified();
    EXPECT_FALSE(show->isModified());
    EXPECT_EQ(told, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}
