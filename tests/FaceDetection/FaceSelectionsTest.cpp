// Faces of photo lists and events, the people views' snapshot of a cached
// face, and a selected person as a selectable photo list.
#include "FaceTestSupport.h"

#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/KRPersonSelectable.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

using namespace face_test;

namespace {

// A library whose events hold fixed photos.
class EventFaceLibrary : public FakeFaceLibrary {
public:
    using FakeFaceLibrary::FakeFaceLibrary;
    Ref<NSIndexSet> photoKeysOfEvent(uint32_t eventKey) override
    {
        ++mEventLookups;
        auto it = mEvents.find(eventKey);
        if (it == mEvents.end()) return nullptr;
        auto keys = NSMutableIndexSet::indexSet();
        for (uint32_t k : it->second) keys->addIndex(k);
        return keys;
    }
    std::map<uint32_t, std::vector<uint32_t>> mEvents;
    int mEventLookups = 0;
};

std::vector<NSUInteger> indexes(const Ref<NSIndexSet> &set)
{
    std::vector<NSUInteger> out;
    for (NSUInteger k = set->firstIndex(); k != NSNotFound; k = set->indexGreaterThanIndex(k)) out.push_back(k);
    return out;
}

int traceStatement(unsigned, void *context, void *p, void *)
{
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    if (sql && std::string(sql).rfind("select count(rowid) from detected_face", 0) == 0)
        static_cast<std::vector<std::string> *>(context)->push_back(sql);
    return 0;
}

} // namespace

class FaceSelectionsTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        mLibrary = std::make_unique<EventFaceLibrary>(mFolder.path(), std::vector<uint32_t>{1, 2, 3, 7});
        mStore = openStore(*mLibrary, mFolder.str());
        ASSERT_TRUE(mStore->isOpen());
    }
    void TearDown() override
    {
        mStore = nullptr;
        FaceStoreTest::TearDown();
    }
    void insertFaces(const std::vector<std::pair<uint32_t, int>> &faces)
    {
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        mStore->beginTransaction();
        for (auto [photo, index] : faces) {
            std::string sql = "insert into detected_face (image_key, face_index) values (" + std::to_string(photo) +
                              ", " + std::to_string(index) + ");";
            ASSERT_EQ(sqlite3_exec(mStore->database(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        mStore->commitTransaction();
    }
    // The count statements the store runs while `work` runs.
    template <class Work> std::vector<std::string> countStatements(Work work)
    {
        std::vector<std::string> statements;
        sqlite3_trace_v2(mStore->database(), SQLITE_TRACE_STMT, traceStatement, &statements);
        work();
        sqlite3_trace_v2(mStore->database(), 0, nullptr, nullptr);
        return statements;
    }
    std::unique_ptr<EventFaceLibrary> mLibrary;
    Ref<NewFaceDetector> mStore;
};

TEST_F(FaceSelectionsTest, FacesOfPhotosAreCountedOverEveryRow)
{
    insertFaces({{1, 0}, {1, 1}, {2, 0}, {7, 0}, {7, 1}, {7, 2}, {9, 0}});
    int32_t count = 0;
    auto statements = countStatements([&] { count = mStore->numberOfFacesInPhotoKeys({7, 3, 2, 1}); });
    EXPECT_EQ(count, 6);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0], "select count(rowid) from detected_face where image_key in (7,3,2,1);");

    // An empty list (or no list) asks nothing.
    statements = countStatements([&] {
        EXPECT_EQ(mStore->numberOfFacesInPhotoKeys({}), 0);
        EXPECT_EQ(mStore->numberOfFacesInPhotos(nullptr), 0);
        KRPhotoList empty;
        EXPECT_EQ(mStore->numberOfFacesInPhotos(&empty), 0);
    });
    EXPECT_TRUE(statements.empty());
}

TEST_F(FaceSelectionsTest, LongPhotoListsAreCountedInPieces)
{
    // 20,000 keys of six digits: each takes 7 characters with its comma, so
    // the list passes 99,000 characters at the 14,143rd key.
    std::vector<uint32_t> keys;
    for (uint32_t k = 100000; k < 120000; ++k) keys.push_back(k);
    insertFaces({{100000, 0}, {114142, 0}, {114143, 0}, {119999, 0}, {119999, 1}, {120000, 0}});
    int32_t count = 0;
    auto statements = countStatements([&] { count = mStore->numberOfFacesInPhotoKeys(keys); });
    EXPECT_EQ(count, 5);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(std::count(statements[0].begin(), statements[0].end(), ','), 14142);
    EXPECT_EQ(std::count(statements[1].begin(), statements[1].end(), ','), 5856);
    EXPECT_NE(statements[0].find("(100000,"), std::string::npos);
    EXPECT_NE(statements[0].find(",114142);"), std::string::npos);
    EXPECT_NE(statements[1].find("(114143,"), std::string::npos);
}

TEST_F(FaceSelectionsTest, PhotosOfEventsInKeyOrderUnknownEventsAddNothing)
{
    mLibrary->mEvents = {{10, {1, 2}}, {11, {7}}, {12, {}}};
    auto eventKeys = NSMutableIndexSet::indexSet();
    for (NSUInteger k : {10, 11, 12, 40}) eventKeys->addIndex(k);
    EXPECT_EQ(indexes(mStore->imageKeysInEventKeys(eventKeys)), (std::vector<NSUInteger>{1, 2, 7}));
    EXPECT_EQ(mLibrary->mEventLookups, 4);
    EXPECT_TRUE(indexes(mStore->imageKeysInEventKeys(nullptr)).empty());

    // A library without events answers an empty set.
    FaceLibrary plain;
    EXPECT_FALSE(plain.photoKeysOfEvent(10));
}

TEST_F(FaceSelectionsTest, SnapshotOfACachedFaceCopiesEveryField)
{
    auto face = makeRef<DetectedFace>();
    face->image_key = 7, face->face_index = 2;
    face->width = 0.1f, face->height = 0.2f;
    face->topLeftX = 0.3f, face->bottomRightY = 0.7f;
    face->confidence = 0.9f;
    face->recogBuffer = NSData::dataWithBytes("abcd", 4), face->recogBufferSize = 4;
    face->histogram64Buffer = NSData::dataWithBytes("xy", 2), face->histogram64BufferSize = 2;
    face->dateCreated = 1234.5f, face->faceCount = 3, face->userH = 0.25f;
    face->ignore = 1, face->tile_face_position = 5, face->face_flags = 8, face->face_skin_score = 0.33f;
    face->face_key = 11, face->initial_face_key = 12, face->owner_service_key = 13;
    mStore->detectedFaceCache()->addDetectedFace(face);

    auto state = makeRef<FaceKeyState>();
    mStore->gatherDetectedFaceStateIn(state.get(), 7, 3);  // not cached
    mStore->gatherDetectedFaceStateIn(nullptr, 7, 2);
    EXPECT_EQ(state->detectedFaceEntryCount(), 0);
    mStore->gatherDetectedFaceStateIn(state.get(), 7, 2);
    ASSERT_EQ(state->detectedFaceEntryCount(), 1);
    EXPECT_EQ(state->detectedFaceEntryAtIndex(1), nullptr);
    EXPECT_EQ(state->detectedFaceEntryAtIndex(-1), nullptr);

    const DetectedFaceState &e = *state->detectedFaceEntryAtIndex(0);
    EXPECT_EQ(e.image_key, 7);
    EXPECT_EQ(e.face_index, 2);
    EXPECT_EQ(e.width, double(0.1f));
    EXPECT_EQ(e.height, double(0.2f));
    EXPECT_EQ(e.topLeftX, double(0.3f));
    EXPECT_EQ(e.bottomRightY, double(0.7f));
    EXPECT_EQ(e.confidence, double(0.9f));
    EXPECT_EQ(e.recogBufferSize, 4);
    EXPECT_EQ(e.recogBuffer.get(), face->recogBuffer.get());
    EXPECT_EQ(e.histogram64BufferSize, 2);
    EXPECT_EQ(e.histogram64Buffer.get(), face->histogram64Buffer.get());
    EXPECT_EQ(e.dateCreated, 1234.5);
    EXPECT_EQ(e.faceCount, 3);
    EXPECT_EQ(e.userH, 0.25);
    EXPECT_EQ(e.ignore, 1);
    EXPECT_EQ(e.tile_face_position, 5);
    EXPECT_EQ(e.face_flags, 8);
    EXPECT_EQ(e.face_skin_score, double(0.33f));
    EXPECT_EQ(e.face_key, 11);
    EXPECT_EQ(e.initial_face_key, 12);
    EXPECT_EQ(e.owner_service_key, 13);

    // The snapshot is a copy: later changes of the cached face do not reach it.
    mStore->detectedFaceCache()->modifyFace(7, 2, [](DetectedFaceValues &v) { v.face_key = 99; });
    EXPECT_EQ(state->detectedFaceEntryAtIndex(0)->face_key, 11);
}

TEST(PersonSelectableTest, APersonIsASelectableListOfKindFour)
{
    auto *person = new KRPersonSelectable;
    EXPECT_EQ(person->personKey(), 0);
    EXPECT_FALSE(person->personName());
    EXPECT_EQ(person->count(), 0);
    person->setPersonKey(42);
    person->setPersonName("Ada"_ns);

    KRSelectable *selectable = person;
    KRPhotoList *list = person;
    EXPECT_EQ(selectable->selectableKind(), kKRSelectablePerson);
    EXPECT_EQ(list->listKind(), kKRListPerson);
    EXPECT_EQ(selectable->key(), 42u);
    EXPECT_FALSE(selectable->uid());
    selectable->setUid("ignored"_ns);
    EXPECT_FALSE(selectable->uid());
    EXPECT_EQ(selectable->database(), nullptr);
    EXPECT_EQ(selectable->description()->UTF8String(), "Person: key=42\n");
    EXPECT_EQ(list->listDescription()->UTF8String(), "Person: key=42\n");
    EXPECT_STREQ(selectable->className(), "KRPersonSelectable");
    EXPECT_EQ(dynamic_cast<KRPersonSelectable *>(selectable)->personName()->UTF8String(), "Ada");

    // A plain holder leaves the list alone; one that owns it releases a reference.
    PersonSelectableHolder::hold(person);
    EXPECT_EQ(person->retainCount(), 1);
    person->retain();
    {
        auto holder = PersonSelectableHolder::hold(person, true);
        EXPECT_EQ(holder->person(), person);
    }
    EXPECT_EQ(person->retainCount(), 1);
    PersonSelectableHolder::hold(person, true);  // the last reference: the list goes (ASan sees a leak otherwise)
}
