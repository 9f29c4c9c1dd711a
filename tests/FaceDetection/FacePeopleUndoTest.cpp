// Undo and redo of people edits through snapshots: what a capture holds, a
// restore putting the files and caches back (redo after undo too), faces
// added after a capture, persons the state lacks, and a failed statement.
#include "FacePeopleSupport.h"

#include "platform/Foundation/NSNumber.h"

#include <algorithm>

using namespace face_test;

namespace {

// Ann (1, with attributes and identities) on photos 1 and 2, Bob (2) on
// photo 3, and an unassigned face on photo 4.
const char *const kPeople =
    "insert into face_name (face_key, name, email, key_image_key, similar_faces_cached, similar_faces_open, full_name, "
    "manual_order, detail_shows_faces) values (1, 'Ann', 'ann@example.com', 2, 1, 0, 'Ann Lee', 4, 1),"
    "(2, 'Bob', null, 0, 0, 1, null, 999999, 0);"
    "insert into face_external (face_key, service_key, reference) values (1, 1, 'fb-ann'), (1, 2, 'fl-ann');"
    "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, topRightX, topRightY, "
    "bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, confidence, face_key, initial_face_key) values "
    "(1, 0, 640, 480, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3, 0.75, 1, 1), (2, 0, 640, 480, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3, 0.5, 1, 1),"
    "(3, 0, 640, 480, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3, 0.25, 2, 2), (4, 0, 640, 480, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3, 0.5, 0, 0);"
    "insert into aux.detected_face_blob (image_key, face_index, recogBuffer, histogram64Buffer) values "
    "(1, 0, x'0a0b', x'0c'), (3, 0, x'0d', null);"
    "insert into aux.face_name_blob (face_key, attrs) values (2, null);";

} // namespace

class PeopleUndoTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kPeople);
        mStore->setAttribute("slow"_ns, "speed"_ns, 1);
    }
    // Everything a restore may touch, as an outside reader sees it.
    TextRows dump()
    {
        TextRows all;
        for (const char *sql :
             {"select 'fn', face_key, name, email, key_image_key, similar_faces_cached, similar_faces_open, full_name, "
              "manual_order, detail_shows_faces from face_name order by face_key",
              "select 'fb', face_key, quote(attrs) from aux.face_name_blob order by face_key",
              "select 'fe', face_key, service_key, reference from face_external order by face_key, service_key",
              "select 'df', image_key, face_index, face_key, quote(topLeftX), confidence, quote(userX) from "
              "detected_face order by image_key, face_index",
              "select 'db', image_key, face_index, quote(recogBuffer), quote(histogram64Buffer) from "
              "aux.detected_face_blob order by image_key, face_index"}) {
            TextRows r = rows(sql);
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }
    Ref<NSArray> paths(std::initializer_list<std::pair<uint32_t, uint32_t>> faces)
    {
        auto list = NSMutableArray::array();
        for (const auto &[photo, index] : faces)
            list->addObject(NSIndexPath::indexPathForPhoto(photo, index));
        return list;
    }
};

TEST_F(PeopleUndoTest, ACaptureHoldsThePersonsTheirFacesAndIdentities)
{
    const std::vector<int32_t> keys{1, 9};
    Ref<FaceKeyState> state = mStore->gatherStateForFaceKeys(&keys);
    ASSERT_EQ(state->faceNameEntries().size(), 1u);  // 9 is no person
    EXPECT_EQ(state->faceNameEntries()[0]->email->UTF8String(), "ann@example.com");
    ASSERT_EQ(state->correlationEntries().size(), 2u);
    EXPECT_EQ(state->correlationEntries()[1].image_key, 2);
    ASSERT_EQ(state->externalEntries().size(), 2u);
    EXPECT_EQ(state->externalEntries()[1].reference->UTF8String(), "fl-ann");
    ASSERT_NE(state->faceIndexPaths(), nullptr);
    EXPECT_EQ(state->faceIndexPaths()->count(), 0u);
    // The entry's attributes are a copy: later changes of the person stay out of it.
    mStore->setAttribute("fast"_ns, "speed"_ns, 1);
    EXPECT_TRUE(kr_cast<NSString>(state->faceNameEntries()[0]->attrs->objectForKey("speed"_ns))->isEqualToString("slow"_ns));

    const std::vector<int32_t> none;
    Ref<FaceKeyState> empty = mStore->gatherStateForFaceKeys(&none);
    EXPECT_TRUE(empty->faceNameEntries().empty() && empty->correlationEntries().empty());
    const TextRows before = dump();
    mStore->restoreFaceKeyState(empty);
    EXPECT_EQ(dump(), before);
}

TEST_F(PeopleUndoTest, UndoAndRedoOfAMerge)
{
    const std::vector<int32_t> keys{1, 2};
    const TextRows original = dump();
    Ref<FaceKeyState> before = mStore->gatherStateForFaceKeys(&keys);
    const std::vector<int32_t> sources{1};
    mStore->mergeFaceKeys(&sources, 2, false);
    Ref<FaceKeyState> after = mStore->gatherStateForFaceKeys(&keys);
    const TextRows merged = dump();
    ASSERT_NE(merged, original);

    FaceMessages messages(kFaceTaskFacesChanged);
    mStore->restoreFaceKeyState(before);
    EXPECT_EQ(dump(), original);
    EXPECT_EQ(personName(1), "Ann");
    EXPECT_EQ(cachedFaceKey(2, 0), 1);
    EXPECT_TRUE(kr_cast<NSString>(mStore->attributeForKey("speed"_ns, 1))->isEqualToString("slow"_ns));
    EXPECT_EQ(mStore->personCache()->getPersonForKey(1)->manual_order, 4);
    auto got = messages.received();
    ASSERT_EQ(got.size(), 1u);  // one message for the whole restore
    EXPECT_EQ(indexesOf(kr_cast<NSIndexSet>(got[0]->valueForKey(kAffectedFaceKeysIndexSetKey))),
              (std::set<NSUInteger>{1, 2}));
    EXPECT_EQ(indexesOf(kr_cast<NSIndexSet>(got[0]->valueForKey(kAffectedImageKeysIndexSetKey))),
              (std::set<NSUInteger>{1, 2, 3}));

    mStore->restoreFaceKeyState(after);  // redo
    auto withoutAnnsAttributes = [](TextRows rows) {
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](const auto &r) { return r[0] == "fb" && r[1] == "1"; }),
                   rows.end());
        return rows;
    };
    // The attribute row the merge left behind for Ann goes: the state covers her and has no entry for her.
    EXPECT_EQ(dump(), withoutAnnsAttributes(merged));
    EXPECT_EQ(value("select count(*) from aux.face_name_blob where face_key = 1"), "0");
    EXPECT_EQ(personName(1), "no person");
    EXPECT_EQ(cachedFaceKey(2, 0), 2);
    mStore->restoreFaceKeyState(before);  // the same state again
    EXPECT_EQ(dump(), original);
    // A restored person shares the entry's attributes.
    mStore->setAttribute("fast"_ns, "speed"_ns, 1);
    EXPECT_TRUE(kr_cast<NSString>(before->faceNameEntries()[0]->attrs->objectForKey("speed"_ns))->isEqualToString("fast"_ns));
}

TEST_F(PeopleUndoTest, UndoOfADrawnFaceDeletesWhatTheEditMade)
{
    mStore->invalidateSimilarFacesCaches();  // as drawing the face does
    const TextRows original = dump();
    // Captured before: nothing of the face to be drawn; its path and person come from the state after.
    Ref<FaceKeyState> before = mStore->gatherStateForFaceIndexPaths(paths({{5, 1}}));
    int32_t key = 0, index = 0;
    mStore->createUserFaceWithPercentageRect(CGRectMake(0.1, 0.1, 0.2, 0.2), CGSizeMake(100, 100), 5, &key, &index);
    ASSERT_EQ(index, 1);
    Ref<FaceKeyState> after = mStore->gatherStateForFaceIndexPaths(paths({{5, 1}}));
    EXPECT_EQ(after->detectedFaceEntryCount(), 1);
    auto undo = makeRef<FaceKeyState>();
    undo->setFaceKeys(after->faceKeys());
    undo->setFaceIndexPaths(after->faceIndexPaths());
    mStore->restoreFaceKeyState(undo);
    EXPECT_EQ(dump(), original);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(5, 1), nullptr);
    EXPECT_EQ(personName(key), "no person");
    // Redo: the face without corners comes back with NULL corners and its user rectangle.
    mStore->restoreFaceKeyState(after);
    EXPECT_EQ(rows("select face_key, quote(topLeftX), quote(bottomRightY), userX, userH from detected_face where "
                   "image_key = 5"),
              (TextRows{{std::to_string(key), "NULL", "NULL", "0.100000001490116", "0.200000002980232"}}));
    EXPECT_EQ(cachedFaceKey(5, 1), key);
    EXPECT_EQ(value("select count(*) from face_name where face_key = " + std::to_string(key)), "1");
    (void)before;
}

TEST_F(PeopleUndoTest, AFaceWithoutPersonCoversEveryUnassignedFace)
{
    Ref<FaceKeyState> state = mStore->gatherStateForFaceIndexPaths(paths({{4, 0}, {1, 0}}));
    EXPECT_EQ(state->faceKeys(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(state->detectedFaceEntryCount(), 2);
    given("update detected_face set face_key = 2 where image_key = 4; update detected_face set confidence = 0.1;");
    mStore->restoreFaceKeyState(state);
    EXPECT_EQ(rows("select image_key, face_key, confidence from detected_face order by image_key"),
              (TextRows{{"1", "1", "0.75"}, {"2", "1", "0.1"}, {"3", "2", "0.1"}, {"4", "0", "0.5"}}));
    EXPECT_EQ(rows("select image_key, quote(recogBuffer), quote(histogram64Buffer) from aux.detected_face_blob order "
                   "by image_key"),
              (TextRows{{"1", "X'0A0B'", "X'0C'"}, {"3", "X'0D'", "NULL"}, {"4", "NULL", "NULL"}}));
}

TEST_F(PeopleUndoTest, ACoveredPersonTheStateLacksIsRemoved)
{
    auto state = makeRef<FaceKeyState>();
    state->setFaceKeys({1});
    mStore->restoreFaceKeyState(state);
    EXPECT_EQ(rows("select face_key from face_name"), (TextRows{{"2"}}));
    EXPECT_EQ(value("select count(*) from aux.face_name_blob where face_key = 1"), "0");
    EXPECT_EQ(value("select count(*) from face_external"), "0");
    EXPECT_EQ(personName(1), "no person");
    EXPECT_EQ(value("select count(*) from faces_needing_backup where face_key = 1"), "1");
}

TEST_F(PeopleUndoTest, AFailedStatementLeavesFilesAndCachesAsTheyWere)
{
    const std::vector<int32_t> keys{1, 2};
    Ref<FaceKeyState> before = mStore->gatherStateForFaceKeys(&keys);
    const std::vector<int32_t> sources{1};
    mStore->mergeFaceKeys(&sources, 2, false);
    const TextRows merged = dump();
    mFiles->failOn("face_external", "insert");
    mStore->restoreFaceKeyState(before);
    EXPECT_EQ(dump(), merged);
    EXPECT_EQ(personName(1), "no person");
    EXPECT_EQ(cachedFaceKey(1, 0), 2);
}
