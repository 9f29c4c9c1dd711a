// A slideshow album's themed show through the installed engine: made and
// stored by the album, read back by a copy, retitled by a renaming.
#include "SlideShow/KRXylaraSlideshow.h"

#include "XylaraShowSupport.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumSlideshow.h"
#include "SqDB/Generated/SqSlideshowAlbum.h"

#include <gtest/gtest.h>

namespace {

using namespace xylaratest;

class XylaraEngineTest : public XylaraDocumentTest {
protected:
    void SetUp() override {
        XylaraDocumentTest::SetUp();
        KRXylaraSlideshow::installAlbumSlideshowEngine();
    }
    void TearDown() override {
        AlbumSetSlideshowEngine(nullptr);
        XylaraDocumentTest::TearDown();
    }
    static Ref<NSString> firstTitle(KRXylaraSlideshow *show) {
        auto options = kr_cast<NSDictionary>(show->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
        return kr_cast<NSString>(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")))->objectAtIndex(0));
    }
};

TEST_F(XylaraEngineTest, ASlideshowAlbumStoresItsShowAndACopyReadsItBack) {
    auto trip = makeRef<SlideshowAlbum>();
    trip->setName(S("Trip"));
    trip->newSlideshow();
    auto show = kr_cast<KRXylaraSlideshow>(trip->slideshow());
    ASSERT_TRUE(show);
    EXPECT_EQ(show->album(), trip.get());
    EXPECT_EQ(Text(firstTitle(show.get())), "Trip");
    EXPECT_TRUE(kr_cast<NSData>(trip->slideshowDict()->objectForKey(S("xylara-document"))));

    show->setTransitionID(S("Cube/ToLeft"));
    show->_applyDefaults();
    trip->saveSlideshowToDatabase();
    auto copy = makeRef<SlideshowAlbum>();
    copy->initWithAlbum(*trip);
    auto copied = kr_cast<KRXylaraSlideshow>(copy->slideshow());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied.get(), show.get());
    EXPECT_EQ(copied->album(), copy.get());
    EXPECT_EQ(Text(copied->transitionID()), "Cube/ToLeft");
    auto options = kr_cast<NSDictionary>(copied->xmDocument()->documentAttributeForKey(kXMDocumentAuthoringOptions));
    EXPECT_EQ(Text(kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTransitionList")))->objectAtIndex(0)),
              "Cube/ToLeft");
}

// A live show edited since it was last stored: the album's dictionary, and so
// a copy of the album, is the show as it is now; the row keeps what was
// stored until the show is saved.
TEST_F(XylaraEngineTest, TheAlbumsDictionaryAndACopyAreItsLiveShowAsItIsNow) {
    auto trip = makeRef<SlideshowAlbum>();
    trip->setName(S("Trip"));
    trip->newSlideshow();
    auto show = kr_cast<KRXylaraSlideshow>(trip->slideshow());
    ASSERT_TRUE(show);
    show->setTransitionID(S("Cube/ToLeft"));
    show->_applyDefaults();
    const auto transitionList = [](const Ref<NSDictionary> &dictionary) {
        auto data = kr_cast<NSData>(dictionary->objectForKey(S("xylara-document")));
        Ref<XMDocument> document = data ? XMDocument::unarchiveDocumentFromData(data, nullptr) : nullptr;
        auto options = document ? kr_cast<NSDictionary>(document->documentAttributeForKey(kXMDocumentAuthoringOptions))
                                : nullptr;
        auto list = options ? kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTransitionList"))) : nullptr;
        return list && list->count() == 1 ? Text(list->objectAtIndex(0)) : std::string("(none)");
    };
    EXPECT_EQ(transitionList(trip->slideshowDict()), "Cube/ToLeft");
    auto stored = kr_cast<NSDictionary>(SqSlideshowAlbumSlideshowData(trip->sqSlideshowAlbum()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(transitionList(stored), "(none)");
    auto copy = makeRef<SlideshowAlbum>();
    copy->initWithAlbum(*trip);
    EXPECT_EQ(transitionList(kr_cast<NSDictionary>(SqSlideshowAlbumSlideshowData(copy->sqSlideshowAlbum()))),
              "Cube/ToLeft");
    auto copied = kr_cast<KRXylaraSlideshow>(copy->slideshow());
    ASSERT_TRUE(copied);
    EXPECT_EQ(Text(copied->transitionID()), "Cube/ToLeft");
}

TEST_F(XylaraEngineTest, RenamingTheAlbumRetitlesItsShow) {
    auto trip = makeRef<SlideshowAlbum>();
    trip->setName(S("Trip"));
    trip->newSlideshow();
    trip->setName(S("Long Trip"));
    auto show = kr_cast<KRXylaraSlideshow>(trip->slideshow());
    ASSERT_TRUE(show);
    EXPECT_EQ(Text(firstTitle(show.get())), "Long Trip");
    EXPECT_TRUE(show->isDirty());
}

// The new title reaches the album's stored show: the show read back from the
// stored dictionary, as the next session reads it, has it too.
TEST_F(XylaraEngineTest, ARenamedAlbumsStoredShowHasTheNewTitle) {
    auto trip = makeRef<SlideshowAlbum>();
    trip->setName(S("Trip"));
    trip->newSlideshow();
    trip->setName(S("Long Trip"));
    auto data = kr_cast<NSData>(trip->slideshowDict()->objectForKey(S("xylara-document")));
    ASSERT_TRUE(data);
    Ref<XMDocument> stored = XMDocument::unarchiveDocumentFromData(data, nullptr);
    ASSERT_TRUE(stored);
    auto options = kr_cast<NSDictionary>(stored->documentAttributeForKey(kXMDocumentAuthoringOptions));
    ASSERT_TRUE(options);
    auto titles = kr_cast<NSArray>(options->objectForKey(S("kXMAuthoringTitleStrings")));
    ASSERT_TRUE(titles && titles->count() == 2);
    EXPECT_EQ(Text(titles->objectAtIndex(0)), "Long Trip");
    EXPECT_EQ(Text(titles->objectAtIndex(1)), "");
}

}  // namespace
