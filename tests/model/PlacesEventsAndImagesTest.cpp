// Place names by level, event member counts and folders, recorded actions,
// shared-library images and writing a photo's image.
#include "tests/model/ModelTestSupport.h"

#include "model/KRModelServices.h"

#include <sys/stat.h>

#include <map>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// A store that names its places from a table.
class NamingStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &) override {
        auto it = names.find(uint32_t(place->primaryKey));
        return it == names.end() ? nullptr : NSSTR(it->second);
    }
    std::map<uint32_t, std::string> names;
};

TEST_F(ModelTest, PlaceNamesByLevelFallBackToTheEventOnlyWhereAsked) {
    ASSERT_EQ(mkdir(path("places").c_str(), 0700), 0);
    auto store = makeRef<NamingStore>(path("places"));
    ASSERT_TRUE(store->opened());
    store->beginWriteTransaction();
    store->names = {{1, "Lyon"}, {2, ""}, {3, "Tower"}, {4, "France"}, {5, "Rhone"}, {6, "Fourviere"}};
    for (auto &[key, name] : store->names) {
        SqPlace *place = SqPlaceCreate();
        SqPlaceSetPrimaryKey(place, key);
        ASSERT_TRUE(store->sqDB()->addPlace(place, false));
    }
    auto *roll = new KRRoll();
    roll->setKey(8);
    roll->setDatabase(store.get());
    roll->setCountryKey(4);
    roll->setCountyKey(5);
    roll->setPoiKey(6);
    roll->insertIntoDatabase(store->sqDB());
    auto *p = new KRPhotoInfo(store.get(), nullptr);
    p->setKey(1, false);
    SqPhotoInfoSetPrimaryKey(p->record(), 1);
    SqPhotoInfoSetEvent(p->record(), 8);
    SqPhotoInfoSetPoi(p->record(), 3);
    SqPhotoInfoSetCity(p->record(), 1);
    SqPhotoInfoSetCountry(p->record(), 2);  // named "": counts as missing
    p->insertIntoDatabase(store->sqDB(), false);
    store->adoptPhoto(p);
    KRPhotoInfo::flushPendingChanges(p, false);
    store->endTransaction();

    store->beginTransaction();
    struct Case {
        const char *what;
        Ref<NSString> name;
        const char *expected;
    } cases[] = {
        {"own point of interest", p->poiName(false, nullptr), "Tower"},
        {"no area of interest", p->aoiName(false, nullptr), "(nil)"},
        {"no area of interest, or empty", p->aoiName(true, nullptr), ""},
        {"own city", p->cityName(false, true, nullptr), "Lyon"},
        {"empty country name: the event's", p->countryName(false, true, nullptr), "France"},
        {"empty country name, no event", p->countryName(true, false, nullptr), ""},
        {"county only on the event", p->countyName(false, true, nullptr), "Rhone"},
        {"no province anywhere", p->provinceName(false, true, nullptr), "(nil)"},
        {"event's county", roll->countyName(false, nullptr), "Rhone"},
        {"event's point of interest", roll->poiName(false, nullptr), "Fourviere"},
        {"no city on the event", roll->cityName(true, nullptr), ""},
    };
    for (const Case &c : cases) EXPECT_EQ(str(c.name), c.expected) << c.what;
    store->endTransaction();
    store->beginWriteTransaction();
    roll->release();
    store->endTransaction();
    EXPECT_EQ(store->violations(), 0) << store->lastViolation();
}

TEST_F(ModelTest, EventCountsHiddenMembersAndNamesFoldersOfImageKinds) {
    KRPhotoInfo *shown = addPhoto(1, 10), *hidden = addPhoto(2, 20), *hiddenInvisible = addPhoto(3, 30);
    mStore->beginWriteTransaction();
    hidden->setUserHidden(true, false);
    hiddenInvisible->setUserHidden(true, false);
    hiddenInvisible->setVisible(false, false);
    auto *roll = new KRRoll();
    roll->setKey(8);
    roll->setDatabase(mStore.get());
    roll->setName("Trip"_ns);
    std::unique_ptr<KRPhotoList> photos(KRPhotoListNew());
    for (KRPhotoInfo *p : {shown, hidden, hiddenInvisible, hidden}) photos->insertPhoto(p, false, -1, false, false);
    roll->addPhotosIfAbsent(photos.get(), false);
    EXPECT_EQ(roll->count(), 3);  // the second "hidden" was there already
    EXPECT_EQ(roll->hiddenCount(), 2);
    EXPECT_EQ(roll->hiddenVisibleCount(), 1);
    std::unique_ptr<KRPhotoList> hiddenList(roll->newHiddenPhotoList());
    ASSERT_EQ(hiddenList->count(), 2);
    EXPECT_EQ(hiddenList->at(0), hidden);

    // Photo dates count days from 1 January 2000: the earliest, day 10, is in 2000.
    const std::string originals = "Originals/2000/Trip";
    EXPECT_EQ(str(roll->folderPathForImageKind(5, false)), "Data/2000/Trip");
    EXPECT_EQ(str(roll->folderPathForImageKind(8, false)), originals);
    EXPECT_EQ(str(roll->folderPathForImageKind(6, false)), originals);
    EXPECT_EQ(str(roll->folderPathForImageKind(6, true)), "Modified/2000/Trip");
    EXPECT_EQ(str(roll->folderPathForImageKind(7, true)), "(nil)");
    for (KRPhotoInfo *p : {shown, hidden, hiddenInvisible}) KRPhotoInfo::flushPendingChanges(p, false);
    roll->release();
    mStore->endTransaction();
}

TEST_F(ModelTest, EventJoinsGPSTracksAndPhotoLosesItsRecordedActions) {
    KRPhotoInfo *p = addPhoto(1, 10), *other = addPhoto(2, 10);
    SqDB *db = mStore->sqDB();
    mStore->beginWriteTransaction();
    for (KRPhotoInfo *photo : {p, other}) photo->insertIntoDatabase(db, false);
    for (uint32_t key : {1u, 2u, 3u}) {
        SqPhotoAction *action = SqPhotoActionCreate();
        SqPhotoActionSetPrimaryKey(action, key);
        SqPhotoActionSetPhoto(action, key == 3 ? 2 : 1);
        ASSERT_TRUE(db->addPhotoAction(action, false));
    }
    KRPhotoInfo::flushPendingChanges(p, false);
    p->removeActions();
    EXPECT_TRUE(p->pendingChanges() & kKRChangeActionsRemoved);
    std::vector<SqPhotoAction *> left;
    db->findPhotoActionsWherePhoto(1, left);
    EXPECT_TRUE(left.empty());
    db->findPhotoActionsWherePhoto(2, left);
    EXPECT_EQ(left.size(), 1u);  // another photo's actions stay

    auto *roll = new KRRoll();
    roll->setKey(8);
    roll->setDatabase(mStore.get());
    roll->insertIntoDatabase(db);
    SqGpsTrack *track = SqGpsTrackCreate();
    SqGpsTrackSetPrimaryKey(track, 4);
    ASSERT_TRUE(db->addGpsTrack(track));
    roll->addGpsTrack(track);
    EXPECT_TRUE(SqEventHasGpsTrack(roll->record(), track));
    for (KRPhotoInfo *photo : {p, other}) KRPhotoInfo::flushPendingChanges(photo, false);
    roll->release();
    mStore->endTransaction();
}

TEST(SharedLibraryImageTest, FetchesOnceOrUntilTheDataArrived) {
    struct Sharing : KRSharingServices {
        int32_t requestItemData(const id &, KRPhotoInfo *, bool thumbnail, bool blocking) override {
            calls.push_back(std::string(thumbnail ? "thumb" : "hires") + (blocking ? " blocking" : ""));
            return 0;
        }
        std::vector<std::string> calls;
    } sharing;
    KRSharingServices::setShared(&sharing);
    KRNetworkImage thumb(nullptr, true), full(nullptr, false);
    thumb.requestData();
    thumb.requestDataObject();  // already asked
    full.requestData();
    full.requestData();  // blocking requests ask until the data arrived
    full.markArrived();
    full.requestData();
    KRSharingServices::setShared(nullptr);
    EXPECT_EQ(sharing.calls, (std::vector<std::string>{"thumb", "hires blocking", "hires blocking"}));

    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    thumb.setCGImage(pixels);
    EXPECT_FALSE(thumb.isAvailable());  // pixels, but the data has not arrived
    thumb.markArrived();
    EXPECT_TRUE(thumb.isAvailable());
    CGImageRelease(pixels);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

TEST_F(ModelTest, WritingAPhotosImageCropsStampsAndKnowsItsDepth) {
    KRPhotoInfo *p = addPhoto(1, 10, 8);
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("a.jpg"), 8, 6));
    mStore->beginWriteTransaction();
    auto *current = new KRFileImage(KRFileInfo(mStore->root(), "a.jpg"_ns, kKRFormatJPEG));
    p->setImage(kKRImageCurrent, current, false, false);
    EXPECT_EQ(p->writeImage(kKRImageCurrent, CGRectZero, false), -39);  // no pixels yet
    current->loadAndApply(false, false, true);
    KRPhotoInfo::flushPendingChanges(p, false);
    EXPECT_EQ(p->writeImage(kKRImageCurrent, CGRectMake(2, 1, 4, 3), false), 0);
    EXPECT_EQ(mServices.bounds(NSSTR(path("a.jpg"))).width, 4);
    EXPECT_EQ(mServices.bounds(NSSTR(path("a.jpg"))).height, 3);
    EXPECT_GT(p->modificationDate(), 0);
    EXPECT_EQ(p->writeImage(kKRImageSource, CGRectZero, false), -50);

    EXPECT_FALSE(p->currentImageIs16Bit());  // no source image
    p->setImage(kKRImageSource, new KRFileImage(KRFileInfo(mStore->root(), "a.raw"_ns, fixtures::kFormatRAW)), false,
                false);
    EXPECT_TRUE(p->currentImageIs16Bit());
    p->setEditState(2, false);  // a rendered edit is 16-bit only as a TIFF file kept so by choice
    EXPECT_FALSE(p->currentImageIs16Bit());
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

}  // namespace
