// The themed show's photos over a library of fake photos: lookups between
// photos, paths and slides, what the framework is told about a photo, and
// adding, inserting, removing and moving photos with either framework
// release; the show as the albums' slideshow engine.
#include "SlideShow/KRXylaraSlideshow.h"

#include "XylaraShowSupport.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumSlideshow.h"
#include "SqDB/Generated/SqPhotoInfo.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "tests/fixtures/model/ModelFixtures.h"
#include "model/KRPhotoInfo.h"
#include "Utils/PhotoDate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace xylaratest;

// A show over the fake library; every photo's file is "/photos/KEY.jpg".
class LibraryShow : public PhotoShow {
public:
    KRLibraryStore *store = nullptr;

protected:
    KRLibraryStore *photoStore() const override { return store; }
    Ref<NSString> _filePathForPhoto(KRPhotoInfo *photo, bool *asMovie) override {
        *asMovie = false;
        return NSString::stringWithFormat("/photos/%u.jpg", photo->key());
    }
};

// Faces given per photo key.
class FaceShow : public LibraryShow {
public:
    std::map<uint32_t, std::vector<NSRect>> faces;

protected:
    std::vector<NSRect> _faceRectsForPhoto(KRPhotoInfo *photo) override { return faces[photo->key()]; }
};

// The show's own caption texts, read from the library's photos.
class CaptionShow : public LibraryShow {
public:
    Ref<NSArray> ownTexts(int key, int type) {
        return KRXylaraSlideshow::_captionTextsForAssetPath(_assetPathForIndex(key), type);
    }
};

class OlderRelease : public XMAuthoringController {
public:
    bool respondsToMoveSlides() const override { return false; }
};

class XylaraPhotosTest : public XylaraDocumentTest {
protected:
    void SetUp() override {
        XylaraDocumentTest::SetUp();
        library = makeRef<fixtures::FakeLibraryStore>(mHome);
        for (uint32_t key = 1; key <= 5; ++key) photos.push_back(addPhoto(key));
    }
    void TearDown() override {
        XMAuthoringController::setSharedController(nullptr);
        AlbumSetSlideshowEngine(nullptr);
        XylaraDocumentTest::TearDown();
    }
    KRPhotoInfo *addPhoto(uint32_t key) {
        auto *photo = new KRPhotoInfo(library.get(), nullptr);
        library->beginWriteTransaction();
        photo->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(photo->record(), key);
        SqPhotoInfoSetIsVisible(photo->record(), true);
        KRPhotoInfo::flushPendingChanges(photo, false);
        library->endTransaction();
        library->adoptPhoto(photo);
        return photo;
    }
    Ref<LibraryShow> showOver(std::vector<int> keys) {
        auto show = makeRef<LibraryShow>();
        show->store = library.get();
        show->order = keys;
        show->initWithNewAlbum(album.get());
        return show;
    }
    KRPhotoInfo *photo(uint32_t key) { return photos[key - 1]; }
    static std::vector<std::string> paths(KRXylaraSlideshow *show) {
        std::vector<std::string> list;
        Ref<NSArray> all = show->_photoKeyPaths();
        for (NSUInteger i = 0; i < all->count(); ++i) list.push_back(Text(all->objectAtIndex(i)));
        return list;
    }
    static std::vector<std::string> P(std::initializer_list<int> keys) {
        std::vector<std::string> list;
        for (int k : keys) list.push_back("kestro://" + std::to_string(k));
        return list;
    }
    Ref<fixtures::FakeLibraryStore> library;
    std::vector<KRPhotoInfo *> photos;
    OlderRelease older;
};

TEST_F(XylaraPhotosTest, PhotosPathsAndSlidesFindEachOther) {
    auto show = showOver({2, 1});
    EXPECT_EQ(show->photoForAssetpath(S("kestro://2")), photo(2));
    EXPECT_EQ(show->photoForAssetpath(S("kestro://0")), nullptr);
    EXPECT_EQ(show->photoForAssetpath(S("kestro://99")), nullptr);
    EXPECT_EQ(show->photoForAssetpath(S("kestro://abc")), nullptr);
    XMSlide *slide = show->slideForPhoto(photo(1));
    ASSERT_TRUE(slide);
    EXPECT_EQ(Text(slide->path()), "kestro://1");
    EXPECT_EQ(show->photoForSlide(slide), photo(1));
    EXPECT_EQ(show->slideForPhoto(photo(3)), nullptr);
    EXPECT_EQ(show->photoList(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(XylaraPhotosTest, APhotosPropertiesTellItsSizeAndKind) {
    auto show = showOver({});
    show->_setPropertiesForPhoto(photo(2), S("kestro://2"));
    Ref<NSDictionary> properties = show->xmDocument()->propertiesForMediaPath(S("kestro://2"));
    ASSERT_TRUE(properties);
    // A photo without a full-size image yet tells a zero size.
    EXPECT_EQ(Text(properties->objectForKey(S("kXMMetaDataResolution"))), "{0, 0}");
    EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(S("kXMMetaDataMediaType")))->intValue(), 2);
    EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(S("kXMMetaDataDuration")))->floatValue(), 0.0f);
    EXPECT_FALSE(properties->objectForKey(S("kXMMetaDataStopTime")));
    show->_setPropertiesForPhoto(nullptr, S("kestro://3"));
    EXPECT_FALSE(show->xmDocument()->propertiesForMediaPath(S("kestro://3")));
}

TEST_F(XylaraPhotosTest, FacesInsideThePictureBecomeRegionsOfInterest) {
    auto show = makeRef<FaceShow>();
    show->store = library.get();
    show->faces[1] = {NSMakeRect(0.1, 0.1, 0.2, 0.2), NSMakeRect(0.9, 0.5, 0.2, 0.2), NSMakeRect(0.50005, 0.2, 0.5, 0.4)};
    show->faces[2] = {NSMakeRect(-0.1, 0.2, 0.3, 0.3)};
    show->initWithNewAlbum(album.get());
    auto regions = [&](uint32_t key) {
        Ref<NSDictionary> properties = show->xmDocument()->propertiesForMediaPath(KRXylaraSlideshow::_assetPathForIndex(int(key)));
        return properties ? kr_cast<NSArray>(properties->objectForKey(S("kXMMetaDataRegionOfInterestRectangles"))) : nullptr;
    };
    for (uint32_t key = 1; key <= 3; ++key) show->_setPropertiesForPhoto(photo(key), KRXylaraSlideshow::_assetPathForIndex(int(key)));
    ASSERT_TRUE(regions(1));
    ASSERT_EQ(regions(1)->count(), 2u);
    EXPECT_EQ(Text(regions(1)->objectAtIndex(0)), "{{0.1, 0.1}, {0.2, 0.2}}");
    EXPECT_EQ(Text(regions(1)->objectAtIndex(1)), "{{0.50005, 0.2}, {0.5, 0.4}}");
    EXPECT_FALSE(regions(2));  // its only face lies partly outside
    ASSERT_TRUE(regions(3));
    EXPECT_EQ(regions(3)->count(), 0u);  // no faces: an empty list
}

// Each edit with both releases: the paths that result and whether the
// added photos were described at once (the older release only).
TEST_F(XylaraPhotosTest, EditsGiveThePathsEachReleaseAnswers) {
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer release" : "older release");
        XMAuthoringController::setSharedController(newer ? nullptr : &older);
        auto show = showOver({1, 2});
        show->addPhotos({photo(3), photo(4)});
        EXPECT_EQ(paths(show.get()), P({1, 2, 3, 4}));
        EXPECT_EQ(show->xmDocument()->allSlides().size(), 4u);
        EXPECT_EQ(show->xmDocument()->propertiesForMediaPath(S("kestro://3")) != nullptr, !newer);
        show->insertPhoto(photo(5), 1);
        EXPECT_EQ(paths(show.get()), P({1, 5, 2, 3, 4}));
        show->removePhotos({photo(2), photo(1)});
        EXPECT_EQ(paths(show.get()), P({5, 3, 4}));
        show->removePhoto(photo(1));  // not in the show: nothing
        EXPECT_EQ(paths(show.get()), P({5, 3, 4}));
        EXPECT_TRUE(show->isDirty());
    }
}

TEST_F(XylaraPhotosTest, MovingPhotosKeepsTheirOrder) {
    // The newer release inserts before the slide at the target.
    auto newer = showOver({1, 2, 3, 4});
    newer->movePhotos({photo(1), photo(2)}, 3);
    EXPECT_EQ(paths(newer.get()), P({3, 1, 2, 4}));
    // The older release inserts at the target of what remains, appending
    // past its end.
    XMAuthoringController::setSharedController(&older);
    auto inside = showOver({1, 2, 3, 4});
    inside->movePhotos({photo(4), photo(3)}, 1);
    EXPECT_EQ(paths(inside.get()), P({1, 4, 3, 2}));
    auto past = showOver({1, 2, 3, 4});
    past->movePhotos({photo(1), photo(2)}, 3);
    EXPECT_EQ(paths(past.get()), P({3, 4, 1, 2}));
}

TEST_F(XylaraPhotosTest, AnAddedPhotoLeavesTheOthersOwnSettings) {
    auto show = showOver({1, 2});
    XMEffectContainer *container = show->xmDocument()->layers()[0]->effectContainers()[0].get();
    container->setDuration(11.0);
    show->xmDocument()->allSlides()[0]->setUserInfoAttribute(NSNumber::numberWithBool(true), S("keepDuration"));
    show->addPhoto(photo(3));
    EXPECT_DOUBLE_EQ(show->xmDocument()->layers()[0]->effectContainers()[0]->duration(), 11.0);
    // The added photo's slide takes the show's own duration, as the untouched second one has.
    const double shows = show->xmDocument()->layers()[0]->effectContainers()[1]->duration();
    EXPECT_NE(shows, 11.0);
    EXPECT_DOUBLE_EQ(show->xmDocument()->layers()[0]->effectContainers()[2]->duration(), shows);
}

TEST_F(XylaraPhotosTest, TheShowIsTheAlbumsSlideshowEngine) {
    KRXylaraSlideshow::installAlbumSlideshowEngine();
    ASSERT_TRUE(AlbumSlideshowEngineInstalled());
    AlbumSlideshowEngine &engine = AlbumSlideshow();
    EXPECT_EQ(Text(engine.oldTransitionIDToXylaraTransitionID(S("Page Flip"))), "PageFlip");
    EXPECT_EQ(Text(engine.oldTransitionIDFromXylaraTransitionID(S("Fade/Default"))), "Fade Through Black");
    id show = engine.newSlideshowForAlbum(album.get());
    ASSERT_TRUE(kr_cast<KRXylaraSlideshow>(show));
    engine.setDirty(show, true);
    EXPECT_TRUE(kr_cast<KRXylaraSlideshow>(show)->isDirty());
    Ref<NSDictionary> stored = engine.encodeSlideshow(show);
    ASSERT_TRUE(stored && stored->objectForKey(S("xylara-document")));
    id again = engine.slideshowWithDictionary(stored, nullptr, album.get(), false);
    ASSERT_TRUE(kr_cast<KRXylaraSlideshow>(again));
    EXPECT_TRUE(engine.photoList(again).empty());
    EXPECT_FALSE(engine.encodeSlideshow(S("not a show")));
}

// A saved slideshow's stored show follows every edit of its live document:
// after a removal or a move, the show read back from the album's stored
// dictionary (as the next session reads it) has the slides the user left,
// in the user's order, with either framework release.
TEST_F(XylaraPhotosTest, RemovingAndMovingPhotosReachTheAlbumsStoredShow) {
    KRXylaraSlideshow::installAlbumSlideshowEngine();
    const auto storedPaths = [](SlideshowAlbum *trip) {
        auto data = kr_cast<NSData>(trip->slideshowDict()->objectForKey(S("xylara-document")));
        std::vector<std::string> list;
        Ref<XMDocument> document = data ? XMDocument::unarchiveDocumentFromData(data, nullptr) : nullptr;
        if (document)
            for (const Ref<XMSlide> &slide : document->allSlides()) list.push_back(Text(slide->path()));
        return list;
    };
    for (bool newer : {true, false}) {
        XMAuthoringController::setSharedController(newer ? nullptr : &older);
        auto trip = makeRef<SlideshowAlbum>();
        trip->setName(S("Trip"));
        auto show = makeRef<LibraryShow>();
        show->store = library.get();
        show->order = {1, 2, 3, 4};
        show->initWithNewAlbum(trip.get());
        trip->setSlideshow(id(show));
        trip->saveSlideshowToDatabase();
        ASSERT_EQ(storedPaths(trip.get()), P({1, 2, 3, 4})) << newer;
        show->removePhoto(photo(2));
        EXPECT_EQ(storedPaths(trip.get()), P({1, 3, 4})) << newer;
        show->removePhotos({photo(4)});
        EXPECT_EQ(storedPaths(trip.get()), P({1, 3})) << newer;
        show->movePhotos({photo(1)}, 2);
        EXPECT_EQ(storedPaths(trip.get()), paths(show.get())) << newer;
        EXPECT_EQ(storedPaths(trip.get()), P({3, 1})) << newer;
        trip->setSlideshow(nullptr);
    }
}

}  // namespace

namespace {

using namespace xylaratest;

// Photo 1: title "Beach", comments "Sunny day", taken 1 June 2009 at
// 14:30:05, no place; photo 2: no date. Expected dates from python's
// strftime ("%B %-d, %Y" and "%-I:%M:%S %p", with the locale data's narrow
// no-break space before the period).
TEST_F(XylaraPhotosTest, CaptionTextsOfEachTypeComeFromThePhoto) {
    library->beginWriteTransaction();
    photo(1)->setCaption(S("Beach"), false, true);
    photo(1)->setComments(S("Sunny day"), false, true);
    SqPhotoInfoSetPhotoDate(photo(1)->record(), PhotoDateFromYearMonthDay(2009, 6, 1) + PhotoDateTimeOfDay(14, 30, 5));
    SqPhotoInfoSetPhotoDate(photo(2)->record(), -DBL_MAX);
    for (uint32_t key : {1u, 2u}) KRPhotoInfo::flushPendingChanges(photo(key), false);
    library->endTransaction();
    auto show = makeRef<CaptionShow>();
    show->store = library.get();
    show->order = {1, 2};
    show->initWithNewAlbum(album.get());
    const struct {
        int key, type;
        std::vector<std::string> texts;
    } cases[] = {
        {1, 0, {"Beach"}},
        {1, 1, {"Sunny day"}},
        {1, 2, {"Beach", "Sunny day"}},
        {1, 3, {""}},  // no place
        {1, 4, {"June 1, 2009", "2:30:05\u202fPM"}},  // a narrow no-break space before the period
        {2, 4, {"", ""}},  // no date
        {2, 1, {""}},  // no comments: empty, not the title
        {1, 5, {""}},
    };
    library->beginTransaction();
    for (const auto &c : cases) {
        Ref<NSArray> texts = show->ownTexts(c.key, c.type);
        ASSERT_EQ(texts->count(), c.texts.size()) << c.key << " " << c.type;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const std::string got = Text(texts->objectAtIndex(i));
            // The long time style names the zone after the time.
            const bool time = c.type == 4 && i == 1 && !c.texts[i].empty();
            EXPECT_EQ(time ? got.substr(0, c.texts[i].size()) : got, c.texts[i]) << c.key << " " << c.type << " " << i;
        }
    }
    library->endTransaction();
    EXPECT_EQ(library->violations(), 0) << library->lastViolation();
}

}  // namespace

namespace {

using namespace xylaratest;

// A show over the library's photos that finds their files itself.
class StoreShow : public PhotoShow {
public:
    KRLibraryStore *store = nullptr;

protected:
    KRLibraryStore *photoStore() const override { return store; }
};

// A movie photo (key 9) whose original is the given file, with a still of
// it in "a/m.jpg"; the older framework release cannot play MPEG movies.
TEST_F(XylaraPhotosTest, AnMPEGMovieIsAStillForTheOlderReleaseAndAMovieForTheNewer) {
    fixtures::FakeImageServices services;
    const struct {
        const char *original;
        bool newer;
        int mediaType;
        const char *file;
    } cases[] = {
        {"Originals/m.mpg", false, 2, "a/m.jpg"},
        {"Originals/m.mpg", true, 3, "Originals/m.mpg"},
        {"Originals/m.mov", false, 3, "Originals/m.mov"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.original) + (c.newer ? " newer" : " older"));
        ASSERT_TRUE(fixtures::writeBytes(mHome + "/" + c.original, std::string(20, 'm')));
        ASSERT_TRUE(fixtures::writeTinyJPEG(mHome + "/a/m.jpg", 4, 3));
        auto library = makeRef<fixtures::FakeLibraryStore>(mHome);
        auto record = fixtures::makePhotoRecord(9, 18);
        record->eventKey = 300;  // a photo outside any event has no format
        fixtures::addEntry(record.get(), 8, c.original, fixtures::kFormatMovie, 4, 3);
        fixtures::addEntry(record.get(), 6, "a/m.jpg", kKRFormatJPEG, 4, 3);
        library->beginWriteTransaction();
        KRPhotoInfo *movie = KRPhotoInfo::KRPhotoInfo_fromImageRec(library.get(), record.get());
        library->endTransaction();
        ASSERT_TRUE(KRPhotoInfo::isValid(movie));
        library->adoptPhoto(movie);
        XMAuthoringController::setSharedController(c.newer ? nullptr : &older);

        auto show = makeRef<StoreShow>();
        show->store = library.get();
        show->order = {9};
        show->photos[9] = NSMakeSize(4, 3);
        show->initWithNewAlbum(album.get());
        auto properties = show->xmDocument()->propertiesForMediaPath(S("kestro://9"));
        ASSERT_TRUE(properties);
        EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(S("kXMMetaDataMediaType")))->intValue(), c.mediaType);
        auto files = KRXylaraAssetDelegate::initWithDB(library.get());
        EXPECT_EQ(Text(files->absolutePathForAssetKey(S("kestro://9"))), mHome + "/" + c.file);
        EXPECT_EQ(library->violations(), 0) << library->lastViolation();
        show = nullptr;
    }
}

}  // namespace

namespace {

using namespace xylaratest;

// A show over the photos of a library upgraded from the older sample library
// (photo N captioned "Photo N", taken on June N, 2007 at N - 1 o'clock, no
// comments, no place) and opened by the program itself.
class XylaraUpgradedLibraryTest : public XylaraDocumentTest {
protected:
    void SetUp() override {
        XylaraDocumentTest::SetUp();
        const std::string root = mHome + "/Library";
        AlbumMgr::installStoreFactories();
        const oldlib::OldLibrary older = oldlib::sampleLibrary(3);
        ASSERT_TRUE(oldlib::writeImages(root, older) && oldlib::writeGeneration3(root, older));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.c_str()), true));
        ASSERT_TRUE(doc->db());
    }
    void TearDown() override {
        if (doc) doc->close();
        XylaraDocumentTest::TearDown();
    }
    Ref<DBDocument> doc;
};

}  // namespace

TEST_F(XylaraUpgradedLibraryTest, CaptionTextsComeFromThePhotosOfTheOpenedLibrary) {
    auto show = makeRef<CaptionShow>();
    show->store = doc->db();
    show->order = {1, 2, 3};
    show->initWithNewAlbum(album.get());
    const struct {
        int key, type;
        std::vector<std::string> texts;
    } cases[] = {
        {1, 0, {"Photo 1"}},
        {3, 0, {"Photo 3"}},
        {2, 1, {""}},  // no comments
        {2, 2, {"Photo 2", ""}},
        {1, 3, {""}},  // no place
        {2, 4, {"June 2, 2007", "1:00:00\u202fAM"}},
    };
    doc->db()->beginTransaction();
    for (const auto &c : cases) {
        Ref<NSArray> texts = show->ownTexts(c.key, c.type);
        ASSERT_EQ(texts->count(), c.texts.size()) << c.key << " " << c.type;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const std::string got = Text(texts->objectAtIndex(i));
            const bool time = c.type == 4 && i == 1;  // the long time style names the zone after the time
            EXPECT_EQ(time ? got.substr(0, c.texts[i].size()) : got, c.texts[i]) << c.key << " " << c.type << " " << i;
        }
    }
    doc->db()->endTransaction();
}
