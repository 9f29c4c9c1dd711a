// The face store at work on an open library: caches, the album-export entry,
// nested transactions and the backup queues, backup files and restore,
// detection bookkeeping and change announcements.
#include "FaceTestSupport.h"

#include "DB/DBAlert.h"
#include "SqDB/FileJournal.h"
#include "model/AlbumInterface.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNumber.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace face_test;

namespace {

struct FaceRow {
    uint32_t photo;
    int index;
    CGRect box;  // unit coordinates of the corners' box
    int faceKey = 0;
    int ignore = 0;
    bool userRect = false;
};

void insertFace(NewFaceDetector &store, const FaceRow &f)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    store.beginTransaction();
    sqlite3_stmt *stmt = nullptr;
    const char *sql = f.userRect
                          ? "insert into detected_face (image_key, face_index, face_key, ignore, userX, userY, userW, "
                            "userH) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                          : "insert into detected_face (image_key, face_index, face_key, ignore, bottomLeftX, "
                            "bottomLeftY, topLeftX, topLeftY, bottomRightX, bottomRightY, topRightX, topRightY) values "
                            "(?1, ?2, ?3, ?4, ?5, ?6, ?5, ?8, ?7, ?6, ?7, ?8)";
    ASSERT_EQ(sqlite3_prepare_v2(store.database(), sql, -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_int64(stmt, 1, f.photo);
    sqlite3_bind_int(stmt, 2, f.index);
    sqlite3_bind_int(stmt, 3, f.faceKey);
    sqlite3_bind_int(stmt, 4, f.ignore);
    double x = f.box.origin.x, y = f.box.origin.y, w = f.box.size.width, h = f.box.size.height;
    sqlite3_bind_double(stmt, 5, x);
    sqlite3_bind_double(stmt, 6, y);
    sqlite3_bind_double(stmt, 7, f.userRect ? w : x + w);
    sqlite3_bind_double(stmt, 8, f.userRect ? h : y + h);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    store.commitTransaction();
}

void run(NewFaceDetector &store, const char *sql)
{
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    store.beginTransaction();
    ASSERT_EQ(sqlite3_exec(store.database(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    store.commitTransaction();
}

std::vector<uint32_t> queuedPhotos(NewFaceDetector &store)
{
    std::vector<uint32_t> keys;
    std::lock_guard<std::recursive_mutex> g(store.databaseLock());
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(store.database(), "select image_key from images_needing_backup order by image_key", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        keys.push_back(uint32_t(sqlite3_column_int64(stmt, 0)));
    sqlite3_finalize(stmt);
    return keys;
}

int traceStatement(unsigned, void *context, void *p, void *)
{
    auto *lines = static_cast<std::vector<std::string> *>(context);
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
    lines->push_back(sql ? sql : "");
    sqlite3_free(sql);
    return 0;
}

} // namespace

class FaceStoreWorkTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        mLibrary = std::make_unique<FakeFaceLibrary>(NSString::stringWithUTF8String(mFolder.str().c_str()),
                                                     std::vector<uint32_t>{1, 2, 3, 7});
        mStore = openStore(*mLibrary, mFolder.str());
        ASSERT_TRUE(mStore->isOpen());
        run(*mStore, "delete from upgrade_detect; delete from images_needing_backup; delete from faces_needing_backup;");
    }
    void TearDown() override
    {
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    // Closes and opens the store again, so that the caches are filled from the files.
    void reopen()
    {
        mStore = nullptr;
        mStore = openStore(*mLibrary, mFolder.str());
    }
    std::unique_ptr<FakeFaceLibrary> mLibrary;
    Ref<NewFaceDetector> mStore;
};

TEST_F(FaceStoreWorkTest, AlbumExportEntryListsVisibleFacesOnly)
{
    insertFace(*mStore, {3, 0, CGRectMake(0.25, 0.5, 0.125, 0.25), 3});
    insertFace(*mStore, {3, 1, CGRectMake(0.1, 0.1, 0.2, 0.2), 4, 1});
    insertFace(*mStore, {3, 2, CGRectMake(0.5, 0.5, 0.51, 0.2), 5});  // 0.01 outside on the right
    insertFace(*mStore, {1, 0, CGRectMake(0.1, 0.1, 0.2, 0.2), 4, 1});
    reopen();
    auto text = mStore->faceXMLForImageKey(3);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->UTF8String(),
              "<key>Faces</key>\n<array>\n<dict><key>face key</key><string>3</string><key>rectangle</key><string>{{0.25, "
              "0.5}, {0.125, 0.25}}</string><key>face index</key><integer>0</integer></dict>\n</array>\n");
    EXPECT_FALSE(mStore->faceXMLForImageKey(1));  // only an ignored face
    EXPECT_FALSE(mStore->faceXMLForImageKey(2));  // no face at all
}

TEST_F(FaceStoreWorkTest, CachesKeyFacesByPhotoAndIndexAndTellClippedFaces)
{
    EXPECT_EQ(DetectedFaceCacheKey(5, 2), (uint64_t(5) << 32) + 2);
    EXPECT_LT(DetectedFaceCacheKey(5, 7), DetectedFaceCacheKey(6, 0));

    auto cache = makeRef<DetectedFaceCache>();
    auto first = makeRef<DetectedFace>(), second = makeRef<DetectedFace>();
    first->image_key = second->image_key = 5;
    first->face_index = second->face_index = 2;
    cache->addDetectedFace(first);
    cache->addDetectedFace(second);
    EXPECT_EQ(cache->getDetectedFaceForImage(5, 2), first);
    EXPECT_EQ(cache->detectedFacesForPhotoKey(5)->count(), 2u);
    cache->removeDetectedFaceForImage(9, 9);
    EXPECT_EQ(cache->count(), 2u);

    // Clipping: a box reaching 1.00005 snaps inside, one reaching 1.001 does not.
    insertFace(*mStore, {1, 0, CGRectMake(0.5, 0.5, 0.50005, 0.25), 11});
    insertFace(*mStore, {2, 0, CGRectMake(0.5, 0.5, 0.501, 0.25), 12});
    reopen();
    auto people = mStore->personCache();
    (void)people;
    EXPECT_TRUE(mStore->detectedFaceCache()->haveUnignoredPeopleWithFaceKey(11, true));
    EXPECT_FALSE(mStore->detectedFaceCache()->haveUnignoredPeopleWithFaceKey(12, true));
    EXPECT_TRUE(mStore->detectedFaceCache()->haveUnignoredPeopleWithFaceKey(12, false));
    auto photos = mStore->detectedFaceCache()->photoKeysForFaceKeys(nullptr);
    EXPECT_TRUE(photos->containsIndex(1));
    EXPECT_FALSE(photos->containsIndex(2));
}

// Reading many faces gives, for each key, the face a single look-up gives:
// keys in ascending order (read by a walk), keys out of order, keys that
// name no face, long gaps between keys, and the same reads after faces came
// and went.
TEST(DetectedFaceCacheReadTest, ManyFacesReadAsOneByOne)
{
    auto cache = makeRef<DetectedFaceCache>();
    auto addFace = [&](int32_t photo, int32_t index) {
        auto face = makeRef<DetectedFace>();
        face->image_key = photo;
        face->face_index = index;
        face->topLeftX = float(photo) + float(index) / 8;
        cache->addDetectedFace(face);
    };
    for (int32_t photo = 1; photo <= 40; ++photo)
        addFace(photo * 3, 0);  // photos 3, 6, ..., 120
    addFace(6, 1);
    addFace(500, 0);
    using Keys = std::vector<std::pair<int32_t, int32_t>>;
    auto expectLikeOneByOne = [&](const Keys &keys) {
        std::vector<const DetectedFaceValues *> read(keys.size(), nullptr);
        std::vector<size_t> visited;
        cache->readFaces(keys, [&](size_t k, const DetectedFaceValues *face) {
            visited.push_back(k);
            read[k] = face;
        });
        ASSERT_EQ(visited.size(), keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(visited[k], k);
            Ref<DetectedFace> one = cache->getDetectedFaceForImage(keys[k].first, keys[k].second);
            EXPECT_EQ(read[k], static_cast<const DetectedFaceValues *>(one.get()))
                << "photo " << keys[k].first << " face " << keys[k].second;
        }
    };
    Keys ascending;
    for (int32_t photo = 0; photo <= 130; ++photo)
        ascending.emplace_back(photo, 0);  // two of three name no face
    ascending.emplace_back(500, 0);       // far on
    expectLikeOneByOne(ascending);
    expectLikeOneByOne({{3, 0}, {6, 0}, {6, 1}, {6, 2}, {90, 0}, {500, 0}, {501, 0}});
    expectLikeOneByOne({{90, 0}, {6, 1}, {3, 0}, {500, 0}, {7, 0}});
    Keys many;  // more than one run under the lock
    for (int32_t round = 0; round < 10; ++round)
        for (int32_t photo = 3; photo <= 120; photo += 3)
            many.emplace_back(photo, 0);
    std::sort(many.begin(), many.end());
    expectLikeOneByOne(many);

    cache->removeDetectedFaceForImage(9, 0);
    addFace(4, 0);
    addFace(1000, 3);
    expectLikeOneByOne({{3, 0}, {4, 0}, {6, 0}, {9, 0}, {12, 0}, {1000, 3}});
    expectLikeOneByOne(ascending);
    EXPECT_EQ(cache->getDetectedFaceForImage(9, 0), nullptr);
    EXPECT_NE(cache->getDetectedFaceForImage(4, 0), nullptr);
}

TEST_F(FaceStoreWorkTest, PersonSummariesSortNamesByTheirNumbers)
{
    auto a = makeRef<FaceInfo>(), b = makeRef<FaceInfo>();
    a->name = "x2"_ns;
    b->name = "X10"_ns;
    EXPECT_EQ(a->sortName(*b), NSOrderedAscending);
    EXPECT_EQ(b->sortName(*a), NSOrderedDescending);
    auto named = makeRef<FaceInfo>(), unnamed = makeRef<FaceInfo>();
    named->name = "Ann"_ns;
    named->memberFaceCount = 3;
    unnamed->memberFaceCount = 10;
    EXPECT_EQ(named->modelSortNameAscending(*unnamed), NSOrderedAscending);
    auto person = makeRef<KRPerson>();
    EXPECT_EQ(person->manual_order, 999999);
    EXPECT_EQ(person->similar_faces_open, 1);
}

namespace {

std::vector<NSUInteger> indexesOfSet(const Ref<NSIndexSet> &set)
{
    std::vector<NSUInteger> out;
    for (NSUInteger i : *set)
        out.push_back(i);
    return out;
}

Ref<FaceInfo> summary(uint32_t faceKey, const char *name, uint32_t members, uint32_t manualOrder = 0)
{
    auto info = makeRef<FaceInfo>();
    info->faceKey = faceKey;
    info->name = name ? NSString::stringWithUTF8String(name) : nullptr;
    info->memberFaceCount = members;
    info->manualOrder = manualOrder;
    for (uint32_t i = 0; i < members; ++i)
        info->memberFaces->addObject(NSIndexPath::indexPathForPhoto(100 + i, 0));
    return info;
}

std::string memberPhotos(const FaceInfo &info)
{
    std::string out;
    for (const auto &item : *info.memberFaces)
        out += std::to_string(kr_cast<NSIndexPath>(item)->photoKey()) + " ";
    return out;
}

Ref<NSIndexSet> positions(std::initializer_list<NSUInteger> list)
{
    auto set = NSMutableIndexSet::indexSet();
    for (NSUInteger i : list)
        set->addIndex(i);
    return set;
}

} // namespace

TEST(FaceInfoSelectionTest, RemovingSelectedMembersKeepsTheOthersSelectedForOnePerson)
{
    for (bool group : {false, true}) {
        auto info = summary(4, "Ann", 5);
        if (group)
            info->faceKeySet = NSMutableIndexSet::indexSetWithIndex(4);
        info->selectMembers(positions({1, 3}));
        EXPECT_EQ(info->selectedCount(), 2u);
        EXPECT_TRUE(info->isMemberSelected(3));
        EXPECT_FALSE(info->isMemberSelected(2));
        info->removeSelectedMembers();
        EXPECT_EQ(memberPhotos(*info), "100 102 104 ");
        EXPECT_EQ(info->memberFaceCount, 3u);
        EXPECT_EQ(info->selectedCount(), group ? 0u : 3u) << group;
        EXPECT_EQ(info->isMemberSelected(2), !group);
    }
}

TEST(FaceInfoSelectionTest, ASelectionNeverPointsPastTheMembers)
{
    auto info = summary(4, nullptr, 5);
    info->selectMember(4);
    info->selectMember(1);
    // The members are filled again with fewer faces: position 4 is no member.
    info->memberFaces = NSMutableArray::array();
    info->memberFaces->addObject(NSIndexPath::indexPathForPhoto(7, 0));
    info->memberFaces->addObject(NSIndexPath::indexPathForPhoto(8, 0));
    EXPECT_EQ(info->selectedCount(), 1u);
    EXPECT_FALSE(info->isMemberSelected(4));
    info->removeSelectedMembers();
    EXPECT_EQ(memberPhotos(*info), "7 ");
    info->selectMember(6);
    info->selectMembers(positions({0, 1, 9}));
    EXPECT_EQ(info->selectedMembers->count(), 1u);
    info->deselectMember(0);
    EXPECT_EQ(info->selectedCount(), 0u);
    // No members: select-all selects nothing (not 0 up to -1).
    auto none = summary(5, nullptr, 0);
    none->selectAllMembers();
    EXPECT_EQ(none->selectedMembers->count(), 0u);
    auto two = summary(5, nullptr, 2);
    two->selectAllMembers();
    EXPECT_EQ(indexesOfSet(two->selectedMembers), (std::vector<NSUInteger>{0, 1}));
    two->deselectMembers(positions({0}));
    EXPECT_EQ(indexesOfSet(two->selectedMembers), (std::vector<NSUInteger>{1}));
    two->deselectAllMembers();
    EXPECT_EQ(two->selectedCount(), 0u);
}

TEST(FaceInfoSelectionTest, ACopyHasItsOwnMembersSelectionAndKeysButNoOrderOrScore)
{
    auto info = summary(7, "Ann", 3, 12);
    info->keyImageKey = 101, info->keyFaceIndex = 2, info->score = 0.75f;
    info->faceKeySet = NSMutableIndexSet::indexSetWithIndex(7);
    info->selectMember(2);
    auto copy = kr_cast<FaceInfo>(info->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->faceKey, 7u);
    EXPECT_EQ(copy->keyImageKey, 101u);
    EXPECT_EQ(copy->keyFaceIndex, 2u);
    EXPECT_EQ(copy->memberFaceCount, 3u);
    EXPECT_TRUE(copy->name->isEqualToString("Ann"_ns));
    EXPECT_EQ(copy->manualOrder, 0u);  // neither the order
    EXPECT_EQ(copy->score, 0.0f);      // nor the score travel
    EXPECT_EQ(memberPhotos(*copy), "100 101 102 ");
    EXPECT_EQ(indexesOfSet(copy->selectedMembers), (std::vector<NSUInteger>{2}));
    EXPECT_EQ(indexesOfSet(copy->faceKeySet), (std::vector<NSUInteger>{7}));
    // Changing the copy leaves the original alone.
    copy->selectMembers(positions({0, 1}));
    copy->removeSelectedMembers();
    copy->faceKeySet->addIndex(9);
    EXPECT_EQ(memberPhotos(*copy), "");
    EXPECT_EQ(memberPhotos(*info), "100 101 102 ");
    EXPECT_EQ(indexesOfSet(info->selectedMembers), (std::vector<NSUInteger>{2}));
    EXPECT_EQ(indexesOfSet(info->faceKeySet), (std::vector<NSUInteger>{7}));
    // A summary of one person (no key set) copies none and still selects.
    auto single = summary(5, nullptr, 2);
    single->memberFaces = nullptr;
    auto plain = kr_cast<FaceInfo>(single->copyWithZone(nullptr));
    EXPECT_FALSE(plain->faceKeySet);
    ASSERT_TRUE(plain->memberFaces);
    EXPECT_EQ(plain->memberFaces->count(), 0u);
    plain->memberFaces->addObject(NSIndexPath::indexPathForPhoto(9, 0));
    plain->selectAllMembers();
    EXPECT_EQ(indexesOfSet(plain->selectedMembers), (std::vector<NSUInteger>{0}));
}

TEST(FaceInfoSelectionTest, Descriptions)
{
    auto info = summary(7, "Ann", 5);
    info->keyImageKey = 3;
    info->keyFaceIndex = 1;
    EXPECT_TRUE(std::regex_match(info->description()->UTF8String(),
                                 std::regex("<FaceInfo: 0x[0-9a-f]+> faceKey:7 imageKey:3 faceIndex:1 members:5 name:Ann")))
        << info->description()->UTF8String();
    EXPECT_TRUE(std::regex_search(summary(2, nullptr, 0)->description()->UTF8String(), std::regex(" name:-$")));
    auto external = makeRef<KRExternalFace>();
    external->imageKey = 1, external->faceIndex = 2, external->albumKey = 3, external->serviceKey = 1;
    external->setPublicationUID("tag-9"_ns);
    const std::string prefix = "KRExternalFace <0x[0-9a-f]+> Image:1 Face Idx:2 albumKey:3 serviceKey:1 publicationUID:tag-9 ";
    EXPECT_TRUE(std::regex_match(external->description()->UTF8String(), std::regex(prefix + "serviceData:\\(nil\\)")))
        << external->description()->UTF8String();
    external->setServiceData(NSArchiver::archivedDataWithRootObject("box 4"_ns));
    EXPECT_TRUE(std::regex_match(external->description()->UTF8String(), std::regex(prefix + "serviceData:box 4")))
        << external->description()->UTF8String();
    external->setServiceData(NSData::dataWithBytes("not an archive", 14));
    EXPECT_TRUE(std::regex_search(external->description()->UTF8String(), std::regex("serviceData:\\(nil\\)$")));
}

// Key lists as statements splice them: "%i" first, ", %i" for each further key.
TEST(FaceKeyListTest, KeysAreListedWithCommasInTheirOrder)
{
    const Key keys[] = {8, 3, 5};
    EXPECT_EQ(NewFaceDetector::commaSeparatedKeyStringFromKeyMgr(KeyMgr::keyMgrWithKeys(keys, 3).get())->UTF8String(),
              "8, 3, 5");  // the list's own order
    EXPECT_EQ(NewFaceDetector::commaSeparatedKeyStringFromKeyMgr(KeyMgr::keyMgrWithKey(7).get())->UTF8String(), "7");
    EXPECT_EQ(NewFaceDetector::commaSeparatedKeyStringFromKeyMgr(KeyMgr::keyMgrWithCapacity(4).get())->UTF8String(), "");
    EXPECT_EQ(NewFaceDetector::commaSeparatedKeyStringFromKeyMgr(nullptr)->UTF8String(), "");
    auto set = NSMutableIndexSet::indexSet();
    for (NSUInteger k : {8, 3, 5})
        set->addIndex(k);
    EXPECT_EQ(NewFaceDetector::commaSeparatedKeyStringFromIndexSet(set)->UTF8String(), "3, 5, 8");  // ascending
}

TEST(FaceInfoSelectionTest, Sorts)
{
    // key, name, members, manual order
    const std::vector<Ref<FaceInfo>> people = {summary(1, "bob", 2, 5), summary(2, nullptr, 9, 1),
                                               summary(3, "Al", 2, 5), summary(4, "", 2, 0xFFFFFFFFu),
                                               summary(5, "al", 4, 0), summary(6, nullptr, 9, 2)};
    using Compare = NSComparisonResult (FaceInfo::*)(const FaceInfo &) const;
    struct Case {
        const char *name;
        Compare compare;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        // Names ignoring case (equal names keep their order); unnamed by key first.
        {"sortName", &FaceInfo::sortName, {2, 4, 6, 3, 5, 1}},
        {"sortMemberCountDescending", &FaceInfo::sortMemberCountDescending, {2, 6, 5, 4, 3, 1}},
        {"modelSortNameAscending", &FaceInfo::modelSortNameAscending, {5, 3, 1, 2, 6, 4}},
        {"modelSortNameDescending", &FaceInfo::modelSortNameDescending, {4, 6, 2, 1, 3, 5}},
        // -1 is the lowest signed order.
        {"modelSortManual", &FaceInfo::modelSortManual, {4, 5, 2, 6, 1, 3}},
    };
    for (const Case &c : cases) {
        std::vector<Ref<FaceInfo>> sorted = people;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const Ref<FaceInfo> &a, const Ref<FaceInfo> &b) { return ((*a).*c.compare)(*b) < 0; });
        std::vector<uint32_t> keys;
        for (const auto &p : sorted)
            keys.push_back(p->faceKey);
        EXPECT_EQ(keys, c.order) << c.name;
    }
}

TEST_F(FaceStoreWorkTest, PeopleCacheSkipsOrphanBlobsAndDamagedAttributes)
{
    run(*mStore, "insert into face_name (face_key, name) values (1, 'Ann'); insert into face_name (face_key, name) "
                 "values (2, NULL); insert into face_name_blob values (1, x'00ff00ff'); insert into face_name_blob "
                 "values (9, NULL);");
    reopen();
    EXPECT_EQ(mStore->personCache()->count(), 2u);
    auto ann = mStore->personCache()->getPersonForKey(1);
    ASSERT_TRUE(ann);
    ASSERT_TRUE(ann->attrs);
    EXPECT_EQ(ann->attrs->count(), 0u);  // garbage archive: no attributes
    EXPECT_TRUE(mStore->personCache()->getPersonForKey(2)->name->isEqualToString(""_ns));
    EXPECT_FALSE(mStore->personCache()->getPersonForKey(9));
}

TEST_F(FaceStoreWorkTest, NestedTransactionsBeginAndCommitOnceAndQueueChangedPhotos)
{
    std::vector<std::string> statements;
    sqlite3_trace_v2(mStore->database(), SQLITE_TRACE_STMT, traceStatement, &statements);
    {
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        mStore->beginTransaction();
        mStore->beginTransaction();
        sqlite3_exec(mStore->database(), "insert into detected_face (image_key, face_index) values (7, 0)", nullptr,
                     nullptr, nullptr);
        mStore->commitTransaction();
        mStore->commitTransaction();
    }
    sqlite3_trace_v2(mStore->database(), 0, nullptr, nullptr);
    std::vector<std::string> control;
    for (const auto &s : statements)
        if (s == "begin" || s == "commit" || s.rfind("insert or replace", 0) == 0)
            control.push_back(s.substr(0, 17));
    EXPECT_EQ(control, (std::vector<std::string>{"begin", "insert or replace", "commit"}));
    EXPECT_EQ(queuedPhotos(*mStore), std::vector<uint32_t>{7});

    run(*mStore, "delete from images_needing_backup; delete from detected_face where image_key = 7;");
    EXPECT_TRUE(queuedPhotos(*mStore).empty());  // deletions queue only what callers accumulate
}

TEST_F(FaceStoreWorkTest, ThreeThousandChangedRowsQueueInTwoStatements)
{
    std::vector<std::string> statements;
    {
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        mStore->beginTransaction();
        sqlite3_exec(mStore->database(),
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) insert into "
                     "detected_face (rowid, image_key, face_index) select i, i, 0 from n",
                     nullptr, nullptr, nullptr);
        sqlite3_trace_v2(mStore->database(), SQLITE_TRACE_STMT, traceStatement, &statements);
        mStore->commitTransaction();
        sqlite3_trace_v2(mStore->database(), 0, nullptr, nullptr);
    }
    // A list of rows 1 to 2198 is the longest that fits 10,000 characters;
    // consecutive rows go as their bounds.
    std::vector<std::string> queued;
    for (const auto &s : statements)
        if (s.rfind("insert or replace into images_needing_backup", 0) == 0)
            queued.push_back(s.substr(s.find(" where ")));
    EXPECT_EQ(queued, (std::vector<std::string>{" where rowid between 1 and 2198", " where rowid between 2199 and 3000"}));
    EXPECT_EQ(queuedPhotos(*mStore).size(), 3000u);
}

TEST_F(FaceStoreWorkTest, ChangedRowsWithGapsQueueTheirPhotosOnly)
{
    struct Case {
        const char *kept;     // rowid, image_key pairs of detected_face already backed up
        const char *changed;  // the pairs a transaction adds
        std::vector<uint32_t> photos;
    };
    const Case cases[] = {
        {"(9, 90)", "(1, 10), (2, 10), (3, 30)", {10, 30}},  // consecutive, two faces of one photo
        {"(2, 20), (5, 50)", "(1, 10), (3, 30), (4, 40), (6, 60)", {10, 30, 40, 60}},
        {"(1, 10)", "(2, 20)", {20}},
    };
    auto add = [&](const char *rows) {
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        mStore->beginTransaction();
        const std::string insert = std::string("insert into detected_face (rowid, image_key, face_index) select "
                                               "column1, column2, column1 from (values ") + rows + ")";
        EXPECT_EQ(sqlite3_exec(mStore->database(), insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << rows;
        mStore->commitTransaction();
    };
    for (const Case &c : cases) {
        run(*mStore, "delete from detected_face;");
        add(c.kept);
        run(*mStore, "delete from images_needing_backup;");
        add(c.changed);
        EXPECT_EQ(queuedPhotos(*mStore), c.photos) << c.changed;
    }
}

TEST_F(FaceStoreWorkTest, BackupPathsAndFilesRoundTripThroughRestore)
{
    std::string root = mFolder.str() + "/Metadata Backup/Faces/";
    EXPECT_EQ(mStore->pathForImageBackup(42)->UTF8String(), root + "PhotoFaces/00/0000/PhotoFaces.000042.krmeta");
    EXPECT_EQ(mStore->pathForImageBackup(1234567)->UTF8String(), root + "PhotoFaces/123/12345/PhotoFaces.1234567.krmeta");
    EXPECT_EQ(mStore->pathForFaceBackup(42)->UTF8String(), root + "Faces/00/0000/Face.000042.krmeta");

    insertFace(*mStore, {2, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 1});
    insertFace(*mStore, {2, 1, CGRectMake(0.5, 0.5, 0.2, 0.2), 1, 0, true});
    run(*mStore, "insert into face_name (face_key, name) values (1, 'Zo\xC3\xAB'); insert into face_external values (1, "
                 "2, 'ref'); insert into face_external values (1, 1, 'other'); insert into detected_face_blob values "
                 "(2, 0, x'0102', NULL);");
    EXPECT_EQ(mStore->writeQueuedBackups(), 2);  // one person, one photo
    EXPECT_EQ(mStore->imagesNeedingBackup() + mStore->facesNeedingBackup(), 0);

    std::string photoFile = mStore->pathForImageBackup(2)->UTF8String();
    std::string rows = runHelper("backup-rows '" + photoFile + "'");
    EXPECT_NE(rows.find("detected_face_blob: [{face_index: 0, image_key: 2, recogBuffer: x'0102'}]"), std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("userX: None"), std::string::npos) << rows;  // NULL values are left out
    EXPECT_NE(rows.find("userX: 0.5"), std::string::npos) << rows;

    ScratchFolder restored;
    double progress = 0;
    ASSERT_TRUE(NewFaceDetector::restoreToRoot(restored.path(), mFolder.path(), [&](double d) { progress += d; }));
    EXPECT_GE(progress, 3.0);
    std::string original = runHelper("rows '" + mFolder.str() + "'"), copy = runHelper("rows '" + restored.str() + "'");
    EXPECT_EQ(copy, original);

    // A photo without face data left loses its file.
    run(*mStore, "delete from detected_face where image_key = 2; delete from detected_face_blob where image_key = 2;");
    mStore->accumulateBackupForImage(2);
    run(*mStore, "select 1;");
    EXPECT_EQ(mStore->writeAnImageBackup(), 1);
    EXPECT_NE(access(photoFile.c_str(), F_OK), 0);
}

TEST_F(FaceStoreWorkTest, FailedBackupWriteKeepsItsQueueRow)
{
    insertFace(*mStore, {7, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 0});
    system(("mkdir -p '" + mFolder.str() + "/Metadata Backup/Faces' && touch '" + mFolder.str() +
            "/Metadata Backup/Faces/PhotoFaces'")
               .c_str());  // a file where the folder must go
    EXPECT_EQ(mStore->writeAnImageBackup(), -1);
    EXPECT_EQ(queuedPhotos(*mStore), std::vector<uint32_t>{7});
}

// A batch of the photo queue leaves it with exactly the photos not written:
// those after the batch, and one whose file could not be written.
TEST_F(FaceStoreWorkTest, ImageBackupBatchesTakeOffTheQueueWhatTheyWrote)
{
    struct Case {
        const char *queue;             // the queue's rows
        bool faceOf7;                  // photo 7 has a face (its file must be written)
        bool photoFolderIsAFile;       // so that no photo file can be written
        int limit;
        int result;
        std::vector<uint32_t> left;
    };
    const Case cases[] = {
        {"(1),(2),(3),(5),(9)", false, false, 3, 3, {5, 9}},
        {"(1),(2),(3),(5),(9)", false, false, 10, 5, {}},
        {"(2),(7),(9)", true, false, 10, 3, {}},
        {"(1),(7),(9)", true, true, 10, -1, {7}},
        {"(1),(7),(9)", true, true, 1, 1, {7, 9}},
        {"(7),(9)", true, true, 1, -1, {7, 9}},
    };
    const std::string faces = mFolder.str() + "/Metadata Backup/Faces";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " limit " + std::to_string(c.limit));
        std::filesystem::remove_all(mFolder.str() + "/Metadata Backup");
        run(*mStore, "delete from detected_face;");
        if (c.faceOf7)
            insertFace(*mStore, {7, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 0});
        if (c.photoFolderIsAFile) {
            std::filesystem::create_directories(faces);
            std::ofstream(faces + "/PhotoFaces") << "";
        }
        run(*mStore, (std::string("delete from images_needing_backup; insert into images_needing_backup values ") +
                      c.queue + ";")
                         .c_str());
        EXPECT_EQ(mStore->writeImageBackups(c.limit), c.result);
        EXPECT_EQ(queuedPhotos(*mStore), c.left);
    }
}

// The library's folder removed while the store is open: the photos' files
// cannot be written and their queue rows cannot go, so a batch reports the
// failure (a caller draining the queue stops) instead of the same batch as
// written, run after run.
TEST_F(FaceStoreWorkTest, ImageBackupsOfARemovedLibraryReportTheFailure)
{
    run(*mStore, "insert into images_needing_backup values (1),(2),(3);");
    std::filesystem::remove_all(mFolder.str());
    ASSERT_FALSE(std::filesystem::exists(mFolder.str()));
    for (int batch = 0; batch < 2; ++batch)
        EXPECT_EQ(mStore->writeImageBackups(10), -1) << "batch " << batch;
    EXPECT_EQ(queuedPhotos(*mStore), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(mFolder.str()));
}

// Links out of the library in place of the face backup's folders: nothing is
// written or removed through them, and the photos stay queued.
TEST_F(FaceStoreWorkTest, BackupWritesNeverGoThroughALinkedFolder)
{
    ScratchFolder outside;
    const std::string faces = mFolder.str() + "/Metadata Backup/Faces";
    struct Case {
        const char *linked;  // below the face backup folder ("" for the folder itself)
        const char *mine;    // a file of the outside folder at the name the store would use
    };
    const Case cases[] = {{"", "FaceVersion.krmeta"}, {"PhotoFaces/00", "0000/PhotoFaces.000007.krmeta"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linked);
        std::filesystem::remove_all(mFolder.str() + "/Metadata Backup");
        std::filesystem::remove_all(outside.str() + "/t");
        const std::string target = outside.str() + "/t";
        std::filesystem::create_directories(std::filesystem::path(target + "/" + c.mine).parent_path());
        std::ofstream(target + "/" + c.mine) << "mine";
        const std::string link = *c.linked ? faces + "/" + c.linked : faces;
        std::filesystem::create_directories(std::filesystem::path(link).parent_path());
        std::filesystem::create_directory_symlink(target, link);

        insertFace(*mStore, {7, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 0});
        mStore->writeVersionToBackup();
        EXPECT_EQ(mStore->writeAnImageBackup(), -1);
        EXPECT_EQ(queuedPhotos(*mStore), std::vector<uint32_t>{7});
        // A photo that lost its faces: its file would be removed.
        run(*mStore, "delete from detected_face where image_key = 7;");
        mStore->writeImageToBackup(7);
        std::ifstream in(target + "/" + c.mine);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
    }
}

TEST_F(FaceStoreWorkTest, DetectionStatesMoveRowByRow)
{
    auto states = [&] {
        std::string text;
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(mStore->database(), "select image_key, state from upgrade_detect order by image_key, state",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            text += "(" + std::to_string(sqlite3_column_int(stmt, 0)) + "," + std::to_string(sqlite3_column_int(stmt, 1)) + ")";
        sqlite3_finalize(stmt);
        return text;
    };
    mStore->primeDetectOnUpgradeOfAllPhotos();
    EXPECT_EQ(states(), "(1,0)(2,0)(3,0)(7,0)");
    mStore->setDetectStateToDetectingOfPhotoWithKey(1);
    EXPECT_EQ(states(), "(1,10)(2,0)(3,0)(7,0)");
    mStore->setDetectStateToNeedingCorrelationOfPhotoWithKey(1);
    EXPECT_EQ(states(), "(1,1)(2,0)(3,0)(7,0)");
    mStore->setDetectStateToCorrelatedOfPhotoWithKey(1);
    EXPECT_EQ(states(), "(2,0)(3,0)(7,0)");

    // A requested photo whose image could not be had goes back to waiting.
    mStore->primeDetectAtLaunchOfPhotosWithKeys({2});
    mStore->setDetectStateToDetectingOfPhotoWithKey(2);
    EXPECT_EQ(states(), "(2,10)(2,12)(3,0)(7,0)");
    mStore->setDetectStateToDetectionFailedOfPhotoWithKey(2);
    EXPECT_EQ(states(), "(2,0)(2,2)(3,0)(7,0)");

    // A row a crash left at 10 is not moved by a new detection of the photo.
    run(*mStore, "update upgrade_detect set state = 10 where image_key = 3; insert into upgrade_detect values (3, 2);");
    mStore->setDetectStateToDetectingOfPhotoWithKey(3);
    EXPECT_EQ(states(), "(2,0)(2,2)(3,10)(3,12)(7,0)");

    int64_t upgrade = 0, requests = 0;
    mStore->countDetectOnUpgradeRows(&upgrade, &requests);
    EXPECT_EQ(upgrade, 2);
    EXPECT_EQ(requests, 1);
    mStore->deleteDetectStateOfPhotoWithKey(2);
    EXPECT_EQ(states(), "(3,10)(3,12)(7,0)");
}

TEST_F(FaceStoreWorkTest, NestedAnnouncementsSendOneMessageWithEveryKey)
{
    auto thread = DVThread::newThread();
    thread->start();
    std::mutex m;
    std::vector<Ref<DVMessage>> got;
    auto owner = makeRef<NSObject>();
    thread->addSubscriber(owner.get(), [&](const Ref<DVMessage> &msg) {
        std::lock_guard<std::mutex> g(m);
        got.push_back(msg);
    }, NewFaceDetector::messageCategory(), kFaceTaskFacesChanged);

    mStore->endChangeNotificationTransaction();  // without a begin: nothing
    mStore->beginChangeNotificationTransaction();
    mStore->notifyChangedImages(NSIndexSet::indexSetWithIndex(4), nullptr);
    mStore->beginChangeNotificationTransaction();
    mStore->notifyChangedImages(NSIndexSet::indexSetWithIndex(9), NSIndexSet::indexSetWithIndex(2));
    mStore->endChangeNotificationTransaction();
    mStore->endChangeNotificationTransaction();
    ASSERT_TRUE(thread->waitUntilIdle(10));
    thread->removeSubscriber(owner.get());
    thread->stop();

    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(got.size(), 1u);
    auto photos = kr_cast<NSIndexSet>(got[0]->valueForKey(kAffectedImageKeysIndexSetKey));
    auto faces = kr_cast<NSIndexSet>(got[0]->valueForKey(kAffectedFaceKeysIndexSetKey));
    EXPECT_EQ(photos->count(), 2u);
    EXPECT_TRUE(photos->containsIndex(4) && photos->containsIndex(9));
    EXPECT_TRUE(faces->containsIndex(2));
    EXPECT_TRUE(kr_cast<NSString>(got[0]->valueForKey(kImageDbKey))->isEqualToString("library"_ns));
}

TEST_F(FaceStoreWorkTest, RemovedPhotoLosesItsFacesAndItsOrphanedPerson)
{
    insertFace(*mStore, {7, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 1});
    run(*mStore, "insert into face_name (face_key, name) values (1, 'Ann');");
    reopen();
    MessageSenderSend(mLibrary->messageSender(), kMsgPhotosRemoved, SupportWord(7), 0, 0);
    EXPECT_FALSE(mStore->detectedFaceCache()->getDetectedFaceForImage(7, 0));
    EXPECT_TRUE(mStore->personCache()->getPersonForKey(1));  // orphans wait for the batch end
    MessageSenderSend(mLibrary->messageSender(), kMsgDone, 0, 0, 0);
    EXPECT_FALSE(mStore->personCache()->getPersonForKey(1));
    EXPECT_EQ(mStore->dictionaryForSQLStatement("select * from face_name"), nullptr);
    EXPECT_EQ(queuedPhotos(*mStore), std::vector<uint32_t>{7});
}

TEST_F(FaceStoreWorkTest, PersonsKeysNamesAndMemberFaces)
{
    int32_t first = mStore->createNewFaceKey(), second = mStore->createNewFaceKey();
    EXPECT_LT(first, second);
    EXPECT_FALSE(mStore->isFaceKeyNamed(first));
    int32_t ann = mStore->addNewFaceNameInfo({"Ann"_ns, "ann@example.com"_ns, ""_ns});
    EXPECT_TRUE(mStore->isFaceKeyNamed(ann));
    EXPECT_TRUE(mStore->dictionaryForSQLStatement(
                    ("select * from face_name where face_key = " + std::to_string(ann) + " and full_name isnull").c_str()));
    EXPECT_EQ(mStore->faceKeysWithFilter(3)->count(), 0u);
    EXPECT_EQ(mStore->faceKeysWithFilter(2)->count(), 1u);

    insertFace(*mStore, {1, 0, CGRectMake(0.1, 0.1, 0.2, 0.2), first});
    insertFace(*mStore, {2, 0, CGRectMake(0.1, 0.1, 0.2, 0.2), first});
    run(*mStore, "update detected_face set initial_face_key = 9, confidence = image_key;");
    reopen();
    mStore->updateFaceCorrelationFaceKey(ann, NSArray::arrayWithObject(NSIndexPath::indexPathForPhoto(1, 0)));
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(1, 0)->initial_face_key, 9);  // -1: unchanged
    mStore->updateFaceCorrelationFaceKey(ann, ann, 2, 0);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(2, 0)->initial_face_key, ann);
    EXPECT_EQ(mStore->faceCountForFaceKey(ann), 2);

    auto info = makeRef<FaceInfo>();
    info->faceKey = uint32_t(ann);
    mStore->fillInMemberFacesForFaceInfo(info);
    ASSERT_EQ(info->memberFaceCount, 2u);  // highest confidence first
    EXPECT_TRUE(kr_cast<NSIndexPath>(info->memberFaces->objectAtIndex(0))->isEqual(NSIndexPath::indexPathForPhoto(2, 0)));
    // Only the numbers of a photo list reach the query.
    mStore->fillInMemberFacesForFaceInfo(info, "1) or (1 = 1"_ns);
    EXPECT_EQ(info->memberFaceCount, 1u);
    EXPECT_EQ(mStore->dictionaryForSQLStatement("select count(*) as n from face_name")->count(), 1u);
}

TEST_F(FaceStoreWorkTest, FeaturePointsRoundTripAndDamagedIndexesAreSkipped)
{
    CGPoint points[11], loaded[11] = {};
    float confidences[11], loadedConfidences[11] = {};
    for (int i = 0; i < 11; ++i) {
        points[i] = CGPointMake(i / 16.0f, 1 - i / 32.0f);
        confidences[i] = 0.5f + i / 64.0f;
    }
    mStore->saveFeaturesForImage(7, 2, 11, points, confidences);
    mStore->saveFeaturesForImage(7, 2, 11, points, confidences);  // replaces
    int count = 0;
    mStore->loadFeaturesForImage(7, 2, &count, loaded, loadedConfidences);
    EXPECT_EQ(count, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(loaded[i], points[i]);
        EXPECT_EQ(loadedConfidences[i], confidences[i]);
    }
    // Rows a damaged file may hold: indexes outside 0..10 write nowhere.
    run(*mStore, "insert into face_feature values (7, 2, 11, 9, 9, 9); insert into face_feature values (7, 2, -1, 9, 9, 9);");
    count = 0;
    mStore->loadFeaturesForImage(7, 2, &count, loaded, loadedConfidences);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(loaded[0], points[0]);
    mStore->saveFeaturesForImage(7, 3, 11, points, confidences);
    mStore->deleteFeaturesForImage(7, -1);
    count = 5;
    mStore->loadFeaturesForImage(7, 3, &count, loaded, loadedConfidences);
    EXPECT_EQ(count, 5);  // no rows: the count stays
}

TEST_F(FaceStoreWorkTest, IgnoringAUserDrawnFaceDeletesItAndPhotoQueriesCountWhatIsLeft)
{
    insertFace(*mStore, {1, 0, CGRectMake(0.1, 0.1, 0.2, 0.2), 0});
    insertFace(*mStore, {1, 1, CGRectMake(0.4, 0.4, 0.2, 0.2), 0, 0, true});
    insertFace(*mStore, {1, 2, CGRectMake(0.6, 0.6, 0.2, 0.2), 0});
    run(*mStore, "update detected_face set rejected = 1 where face_index = 2;");
    reopen();
    EXPECT_TRUE(mStore->isFaceUserAddedForImage(1, 1));
    EXPECT_FALSE(mStore->isFaceUserAddedForImage(1, 0));
    EXPECT_FALSE(mStore->setFaceIgnored(true, 1, 0));
    EXPECT_TRUE(mStore->isFaceIgnoredForImageKey(1, 0));
    EXPECT_EQ(mStore->facesInImageKey(1, false), 1);
    EXPECT_EQ(mStore->facesInImageKey(1, true), 2);
    EXPECT_TRUE(mStore->setFaceIgnored(true, 1, 1));
    EXPECT_FALSE(mStore->detectedFaceCache()->getDetectedFaceForImage(1, 1));
    EXPECT_EQ(mStore->imageKeysWithFaces()->count(), 2u);
    EXPECT_EQ(mStore->facesForPhotoKey(1)->count(), 1u);  // face 2: rejected but not ignored
}

TEST_F(FaceStoreWorkTest, WebServiceFacesAndIdentities)
{
    EXPECT_EQ(NewFaceDetector::externalServiceKeyForService("KRHPublishServiceFlickr"_ns), 2);
    EXPECT_EQ(NewFaceDetector::externalServiceKeyForService("KRHPublishServiceOther"_ns), 0);
    EXPECT_FALSE(NewFaceDetector::serviceKeyForExternalService(3));

    auto tag = makeRef<KRExternalFace>();
    tag->imageKey = 7, tag->faceIndex = 1, tag->albumKey = 40, tag->serviceKey = 1;
    tag->setPublicationUID("first"_ns);
    mStore->updateExternalFace(tag);
    tag->setPublicationUID("second"_ns);
    mStore->updateExternalFace(tag);
    auto all = mStore->allExternalFacesForPhotoKey(7, 40, 1);
    ASSERT_EQ(all->count(), 1u);
    EXPECT_TRUE(kr_cast<KRExternalFace>(all->objectAtIndex(0))->publicationUID()->isEqualToString("second"_ns));
    tag->setPublicationUID(nullptr);
    mStore->updateExternalFace(tag);  // neither identifier nor data: removed
    EXPECT_FALSE(mStore->externalFaceForPhotoKey(7, 1, 40, 1));

    mStore->updateExternalReference("ann.ref"_ns, 2, 5);
    EXPECT_EQ(mStore->faceKeyForExternalReference("ann.ref"_ns, 2), 5);
    EXPECT_TRUE(mStore->externalReferenceForFaceKey(5, 2)->isEqualToString("ann.ref"_ns));
    mStore->updateExternalReference(nullptr, 2, 5);
    EXPECT_FALSE(mStore->externalReferenceForFaceKey(5, 2));

    run(*mStore, "delete from images_needing_backup; insert into detected_face_external (image_key, album_key, face_index, "
                 "service_key, service_data) values (8, 41, 0, 1, x'01'), (9, 41, 0, 1, x'02');");
    run(*mStore, "delete from images_needing_backup;");
    mStore->removeExternalFacesForPhotoKey(8, 41);
    EXPECT_EQ(queuedPhotos(*mStore), std::vector<uint32_t>{8});
}

TEST_F(FaceStoreWorkTest, RecognitionRecordsComeFromTheCache)
{
    insertFace(*mStore, {1, 0, CGRectMake(0.1, 0.2, 0.3, 0.4), 5});
    insertFace(*mStore, {2, 0, CGRectMake(0.5, 0.5, 0.25, 0.125), 5, 0, true});
    insertFace(*mStore, {3, 0, CGRectMake(0.1, 0.1, 0.1, 0.1), 5});
    run(*mStore, "update detected_face set dateCreated = image_key * 100; update detected_face set owner_service_key = "
                 "2 where image_key = 3; insert into face_name (face_key, name) values (5, 'Eve');");
    reopen();
    auto recent = mStore->mostRecentDetectedFacesForFaceKey(5, 2);
    ASSERT_EQ(recent->count(), 2u);
    auto newest = kr_cast<FaceRecognitionInfo>(recent->objectAtIndex(0));
    EXPECT_EQ(newest->m_owner, 3u);
    EXPECT_TRUE(newest->m_isNamed);
    auto drawn = kr_cast<FaceRecognitionInfo>(recent->objectAtIndex(1));  // the user rectangle gives the corners
    EXPECT_EQ(drawn->m_faceTopLeft, CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(drawn->m_faceBottomRight, CGPointMake(0.75f, 0.625f));
    EXPECT_EQ(mStore->mostRecentDetectedFacesForFaceKey(5, 0)->count(), 3u);
    EXPECT_FALSE(mStore->mostRecentDetectedFacesForFaceKey(6, 0));
    EXPECT_EQ(mStore->detectedFaceCache()->externalFacesWithFaceKey(5)->count(), 1u);
    EXPECT_TRUE(mStore->detectedFaceCache()->haveNonExternalFacesInFaceKey(5)->isEqualToString("Eve"_ns));
}

TEST_F(FaceStoreWorkTest, ChangedPhotoRebuildsTilesOrDetectsAgain)
{
    struct Store : NewFaceDetector {
        bool createThumbnailForFaceInPhoto(uint32_t photoKey, NSUInteger) override
        {
            tiles.push_back(photoKey);
            return false;
        }
        void queueDetectFacesInPhotosWithKeys(const Ref<NSArray> &keys, const Ref<NSArray> &, bool,
                                              const Ref<NSString> &context) override
        {
            detections.push_back(kr_cast<NSNumber>(keys->objectAtIndex(0))->unsignedIntValue());
            EXPECT_TRUE(context->isEqualToString("FR_RETRY_CONTEXT"_ns));
        }
        std::vector<uint32_t> tiles, detections;
    };
    mStore = nullptr;
    auto store = makeRef<Store>();
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;
    options.startWorkQueues = false;
    ASSERT_TRUE(store->initWithDB(mLibrary.get(), mFolder.path(), options));
    mLibrary->mEditStates[2] = 2;
    struct Case {
        uint32_t photo;
        uint64_t mask;
    } cases[] = {{1, ~uint64_t(0)}, {1, 0x00400000}, {3, 0x02400000}, {3, 0x12400000}, {2, 0x80000000}, {1, 0x1}};
    for (auto c : cases)
        MessageSenderSend(mLibrary->messageSender(), kMsgPhotosChanged, SupportWord(c.photo), SupportWord(&c.mask), 0);
    EXPECT_EQ(store->tiles, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(store->detections, std::vector<uint32_t>{2});
}

TEST_F(FaceStoreWorkTest, PurgeRemovesBothFilesTheirJournalsAndTheFaceBackup)
{
    mStore->writeVersionToBackup();
    mStore = nullptr;
    std::ofstream(mFolder / "face.db-journal") << "stale";
    ASSERT_TRUE(NewFaceDetector::purgeFaceDataAtRoot(mFolder.path()));
    for (const char *name : {"face.db", "face_blob.db", "face.db-journal", "Metadata Backup/Faces"})
        EXPECT_NE(access((mFolder / name).c_str(), F_OK), 0) << name;
}

namespace {

// Answers alerts from a script (then the first button) and keeps their titles.
class PurgeAlerts : public DBAlertBackend {
public:
    explicit PurgeAlerts(std::deque<int> answers) : mAnswers(std::move(answers)) { DBSetAlertBackend(this); }
    ~PurgeAlerts() override { DBSetAlertBackend(nullptr); }
    int runAlert(const DBAlertRequest &request) override
    {
        std::string text = request.titleKey->UTF8String() + std::string(" | ") + request.messageKey->UTF8String();
        for (const Ref<NSString> &button : request.buttonKeys)
            text += " | " + button->UTF8String();
        asked.push_back(text);
        int answer = mAnswers.empty() ? 0 : mAnswers.front();
        if (!mAnswers.empty())
            mAnswers.pop_front();
        return answer;
    }
    std::vector<std::string> asked;

private:
    std::deque<int> mAnswers;
};

class RecordingRelauncher : public FaceRelauncher {
public:
    RecordingRelauncher() { FaceSetRelauncher(this); }
    ~RecordingRelauncher() override { FaceSetRelauncher(nullptr); }
    NewFaceDetector *mainLibraryFaceStore() override { return mainStore; }
    void relaunch(const Ref<NSString> &root) override { roots.push_back(root ? root->UTF8String() : "nil"); }
    NewFaceDetector *mainStore = nullptr;
    std::vector<std::string> roots;
};

} // namespace

TEST_F(FaceStoreWorkTest, PurgeAsksFirstThenClosesTheStoreDeletesItsDataAndRelaunches)
{
    mStore->writeVersionToBackup();
    RecordingRelauncher relauncher;
    const std::string question =
        "Purge People Data | Are you certain you want to delete all People data and relaunch Kestro? | Cancel | Purge";
    {
        PurgeAlerts alerts({0});  // Cancel
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(mStore.get()), 0);
        EXPECT_EQ(alerts.asked, std::vector<std::string>{question});
    }
    EXPECT_TRUE(mStore->isOpen());
    EXPECT_EQ(access((mFolder / "face.db").c_str(), F_OK), 0);
    EXPECT_EQ(access((mFolder / "Metadata Backup/Faces").c_str(), F_OK), 0);
    EXPECT_TRUE(relauncher.roots.empty());
    {
        PurgeAlerts alerts({1});  // Purge
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(mStore.get()), 1);
    }
    EXPECT_FALSE(mStore->isOpen());
    for (const char *name : {"face.db", "face.db-journal", "Metadata Backup/Faces"})
        EXPECT_NE(access((mFolder / name).c_str(), F_OK), 0) << name;
    EXPECT_EQ(access((mFolder / "Metadata Backup").c_str(), F_OK), 0);  // the rest of the backup stays
    EXPECT_EQ(relauncher.roots, std::vector<std::string>{mFolder.str()});
}

// The command without arguments purges the store the installed relauncher
// names as the main window's library's.
TEST_F(FaceStoreWorkTest, PurgeOfTheMainLibraryTakesTheStoreTheRelauncherNames)
{
    mStore->writeVersionToBackup();
    RecordingRelauncher relauncher;
    {
        // No library open: Purge deletes nothing and relaunches nothing.
        PurgeAlerts alerts({1});
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(), 1);
        EXPECT_EQ(alerts.asked.size(), 1u);
    }
    EXPECT_TRUE(mStore->isOpen());
    EXPECT_EQ(access((mFolder / "face.db").c_str(), F_OK), 0);
    EXPECT_TRUE(relauncher.roots.empty());
    relauncher.mainStore = mStore.get();
    {
        PurgeAlerts alerts({0});  // Cancel
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(), 0);
    }
    EXPECT_TRUE(mStore->isOpen());
    EXPECT_EQ(access((mFolder / "Metadata Backup/Faces").c_str(), F_OK), 0);
    {
        PurgeAlerts alerts({1});
        EXPECT_EQ(NewFaceDetector::purgeAndRelaunch(), 1);
    }
    EXPECT_FALSE(mStore->isOpen());
    for (const char *name : {"face.db", "Metadata Backup/Faces"})
        EXPECT_NE(access((mFolder / name).c_str(), F_OK), 0) << name;
    EXPECT_EQ(relauncher.roots, std::vector<std::string>{mFolder.str()});
}

TEST_F(FaceStoreWorkTest, PurgeRemovesLinksWithoutFollowingThem)
{
    namespace fs = std::filesystem;
    mStore = nullptr;
    ScratchFolder elsewhere;
    const fs::path library(mFolder.str()), outside(elsewhere.str());
    fs::create_directories(outside / "Faces");
    std::ofstream(outside / "Faces" / "keep.plist") << "mine";
    std::ofstream(outside / "face.db") << "mine";
    fs::remove_all(library / "Metadata Backup");
    fs::create_directories(library / "Metadata Backup");
    fs::remove(library / "face.db");
    fs::create_symlink(outside / "face.db", library / "face.db");
    fs::create_symlink(outside / "Faces", library / "Metadata Backup" / "Faces");
    EXPECT_TRUE(NewFaceDetector::purgeFaceDataAtRoot(mFolder.path()));
    EXPECT_FALSE(fs::is_symlink(library / "face.db"));
    EXPECT_FALSE(fs::is_symlink(library / "Metadata Backup" / "Faces"));
    EXPECT_EQ(fileBytes((outside / "face.db").string()), "mine");
    EXPECT_EQ(fileBytes((outside / "Faces" / "keep.plist").string()), "mine");
    // A backup folder that is itself a link elsewhere is not entered.
    fs::remove_all(library / "Metadata Backup");
    fs::create_symlink(outside, library / "Metadata Backup");
    EXPECT_FALSE(NewFaceDetector::purgeFaceDataAtRoot(mFolder.path()));
    EXPECT_EQ(fileBytes((outside / "Faces" / "keep.plist").string()), "mine");
}

TEST_F(FaceStoreWorkTest, BusyIndicationOnThePeopleAlbumFollowsItsCount)
{
    auto album = makeRef<NSObject>();
    mLibrary->mPeopleAlbum = album;
    std::vector<bool> wanted;
    DVThread::mainThread()->addObjectSubscriber(album.get(), [&](const Ref<DVMessage> &m) {
        wanted.push_back(kr_cast<NSNumber>(m->valueForKey(kAlbumProgressWantedKey))->boolValue());
        EXPECT_EQ(kr_cast<NSNumber>(m->valueForKey(kAlbumProgressValueKey))->doubleValue(), -1.0);
    }, 1);
    for (bool show : {true, true, false, false})
        mStore->showActivity(show);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return wanted.size() == 4; }, 10));
    DVThread::mainThread()->removeSubscriber(album.get());
    EXPECT_EQ(wanted, (std::vector<bool>{true, true, true, false}));
}

TEST_F(FaceStoreWorkTest, FilesSavedBeforeARestoreMoveThroughTheJournal)
{
    mStore = nullptr;
    std::string saved = mFolder / "Before Restore";
    mkdir(saved.c_str(), 0755);
    auto journal = FileJournal::journalWithRoot(mFolder.path(), "restore.journal"_ns);
    ASSERT_TRUE(NewFaceDetector::saveCurrentDBFilesToDirectory(NSString::stringWithUTF8String(saved.c_str()),
                                                               mFolder.path(), journal.get()));
    EXPECT_EQ(access((saved + "/face.db").c_str(), F_OK), 0);
    EXPECT_NE(access((mFolder / "face.db").c_str(), F_OK), 0);
    // Not committed: recovery puts the files back.
    auto again = FileJournal::journalWithRoot(mFolder.path(), "restore.journal"_ns);
    EXPECT_TRUE(again->performRecoveryIfNeeded());
    EXPECT_EQ(access((mFolder / "face.db").c_str(), F_OK), 0);
    EXPECT_EQ(access((mFolder / "face_blob.db").c_str(), F_OK), 0);
}

TEST_F(FaceStoreWorkTest, ToolTipsNameThePersonsOfAPhoto)
{
    insertFace(*mStore, {1, 0, CGRectMake(0.25, 0.5, 0.25, 0.25), 4});
    insertFace(*mStore, {1, 1, CGRectMake(0.5, 0.5, 0.25, 0.25), 0});      // nobody
    insertFace(*mStore, {1, 2, CGRectMake(0.0, 0.0, 0.25, 0.25), 5, 1});   // ignored
    run(*mStore, "insert into face_name (face_key, name) values (4, 'Ann'), (5, 'Bo');");
    reopen();
    auto tips = mStore->personToolTipsForImageKey(1, CGRectMake(0, 0, 640, 480), false);
    ASSERT_EQ(tips->count(), 1u);
    auto tip = kr_cast<KRPersonToolTipContent>(tips->objectAtIndex(0));
    EXPECT_TRUE(tip->faceName()->isEqualToString("Ann"_ns));
    EXPECT_EQ(tip->faceRect(), CGRectMake(160, 240, 160, 120));
    EXPECT_EQ(mStore->personToolTipsForImageKey(1, CGRectMake(0, 0, 1, 1), true)->count(), 2u);
}

namespace {

Ref<KRPerson> cachedPerson(int32_t key, const char *name, int32_t manualOrder = 999999)
{
    auto p = makeRef<KRPerson>();
    p->face_key = key;
    p->name = name ? NSString::stringWithUTF8String(name) : nullptr;
    p->manual_order = manualOrder;
    return p;
}

Ref<DetectedFace> cachedFace(int32_t photo, int32_t person, int32_t ignore, int32_t rejected)
{
    auto f = makeRef<DetectedFace>();
    f->image_key = photo;
    f->face_key = person;
    f->ignore = ignore;
    f->rejected = rejected;
    f->topLeftX = 0.1f, f->topLeftY = 0.2f, f->topRightX = 0.3f, f->topRightY = 0.2f;
    f->bottomLeftX = 0.1f, f->bottomLeftY = 0.4f, f->bottomRightX = 0.3f, f->bottomRightY = 0.4f;
    return f;
}

} // namespace

// A (1), an unnamed person (2) and C (3), added as C, unnamed, A; manual
// order unnamed 1, C 3, A 5. Neighbours are named people only, no wrap.
TEST(PersonCacheTest, NeighboursInEachSortOrderSkipTheUnnamed)
{
    auto cache = makeRef<KRPersonCache>();
    cache->addPerson(cachedPerson(3, "C", 3));
    cache->addPerson(cachedPerson(2, nullptr, 1));
    cache->addPerson(cachedPerson(1, "a", 5));
    struct Case {
        int32_t key;
        int order;
        int32_t prev, next;
    };
    const Case cases[] = {
        {3, 1, 1, -1}, {1, 1, -1, 3},   // by name: (unnamed), a, C
        {3, 2, -1, 1}, {1, 2, 3, -1},   // names descending: C, a, (unnamed)
        {3, 3, -1, 1}, {1, 3, 3, -1},   // manual: (unnamed), C, a
        {2, 3, -1, 3},                  // the unnamed one has neighbours too
        {3, 7, -1, 1},                  // another order keeps the last one
        {9, 1, -1, -1},                 // nobody
    };
    for (const Case &c : cases) {
        int32_t prev = 42, next = 42;
        cache->getNeighborsOfFaceKey(c.key, c.order, &prev, &next);
        EXPECT_EQ(prev, c.prev) << c.key << " in order " << c.order;
        EXPECT_EQ(next, c.next) << c.key << " in order " << c.order;
    }
    cache->getNeighborsOfFaceKey(1, 1, nullptr, nullptr);  // no answers wanted
    EXPECT_EQ(cache->count(), 3u);
}

// People 1 "Ann" (a face), 2 unnamed (a rejected face), 3 "" (a face), 4
// "Bo" (an ignored face only), 5 "Cy" (no face).
TEST(PersonCacheTest, FilteringAndRemovingTheUnreferenced)
{
    auto faces = makeRef<DetectedFaceCache>();
    faces->addDetectedFace(cachedFace(10, 1, 0, 0));
    faces->addDetectedFace(cachedFace(11, 2, 0, 1));
    faces->addDetectedFace(cachedFace(12, 3, 0, 0));
    faces->addDetectedFace(cachedFace(13, 4, 1, 0));
    auto cache = makeRef<KRPersonCache>();
    cache->setDetectedFaceCache(faces.get());
    for (auto p : {cachedPerson(1, "Ann"), cachedPerson(2, nullptr), cachedPerson(3, ""), cachedPerson(4, "Bo"),
                   cachedPerson(5, "Cy")})
        cache->addPerson(p);
    auto keySet = [](std::initializer_list<NSUInteger> keys) {
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger k : keys)
            set->addIndex(k);
        return set;
    };
    struct Case {
        const char *what;
        Ref<NSIndexSet> keys;
        char named;
        std::vector<NSUInteger> kept;
    };
    const Case cases[] = {
        {"named, all", nullptr, 1, {1}},
        {"unnamed, all (empty counts as unnamed)", nullptr, 0, {2, 3}},
        {"any other test keeps nobody", nullptr, 2, {}},
        {"named among given keys", keySet({1, 4, 5, 9}), 1, {1}},
        {"unnamed among given keys", keySet({1, 3, 9}), 0, {3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexesOfSet(cache->filterFaceKeys(c.keys, c.named, false)), c.kept) << c.what;

    // Used keys are those of faces not rejected (an ignored face counts).
    cache->removeUnreferencedPeople();
    EXPECT_EQ(cache->count(), 3u);
    for (int32_t key : {1, 3, 4})
        EXPECT_TRUE(cache->getPersonForKey(key)) << key;
    for (int32_t key : {2, 5})
        EXPECT_FALSE(cache->getPersonForKey(key)) << key;
    cache->removePersonForKey(8);  // absent: nothing changes
    cache->removePerson(cache->getPersonForKey(3));
    EXPECT_EQ(cache->count(), 2u);
}

TEST(PersonCacheTest, PeopleCopiesSortsAndFlags)
{
    auto anon = cachedPerson(1, nullptr), bob = cachedPerson(2, "bob");
    EXPECT_EQ(anon->nameSortAsc(*bob), NSOrderedAscending);  // no name first
    EXPECT_EQ(anon->nameSortDesc(*bob), NSOrderedDescending);
    EXPECT_EQ(bob->nameSortAsc(*cachedPerson(3, "BOB")), NSOrderedSame);
    EXPECT_EQ(cachedPerson(4, "x", -3)->manualSort(*cachedPerson(5, "y", 2)), NSOrderedAscending);

    // Without attributes a person answers nil and ignores changes.
    bob->setAttribute("v"_ns, "k"_ns);
    EXPECT_FALSE(bob->attributeForKey("k"_ns));
    bob->attrs = NSMutableDictionary::dictionary();
    auto list = NSMutableArray::array();
    list->addObject("one"_ns);
    bob->setAttribute(list, "list"_ns);
    auto copy = kr_cast<KRPerson>(bob->copyWithZone(nullptr));
    ASSERT_TRUE(copy && copy->attrs);
    list->addObject("two"_ns);  // the copy holds copies of the values
    EXPECT_EQ(kr_cast<NSArray>(copy->attributeForKey("list"_ns))->count(), 1u);
    copy->setAttribute(nullptr, "list"_ns);
    EXPECT_FALSE(copy->attributeForKey("list"_ns));
    EXPECT_TRUE(bob->attributeForKey("list"_ns));
    EXPECT_TRUE(copy->name->isEqualToString("bob"_ns));

    auto cache = makeRef<KRPersonCache>();
    cache->addPerson(cachedPerson(1, "a", 4))->similar_faces_cached = 1;
    cache->addPerson(cachedPerson(2, "b", 7))->similar_faces_cached = 1;
    cache->resetManualOrder();
    cache->clearSimilarFacesCachedFlags();
    for (int32_t key : {1, 2}) {
        EXPECT_EQ(cache->getPersonForKey(key)->manual_order, 999999) << key;
        EXPECT_EQ(cache->getPersonForKey(key)->similar_faces_cached, 0) << key;
    }
    // A second person under a key already present leaves the first one found.
    auto other = cachedPerson(1, "other");
    cache->addPerson(other);
    EXPECT_TRUE(cache->getPersonForKey(1)->name->isEqualToString("a"_ns));
    EXPECT_EQ(cache->count(), 3u);
}
