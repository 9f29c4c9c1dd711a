// People editing: names, key photos, merging, the manual order, attributes,
// the detail flag and the small counts, read back from the files through a
// connection of their own; a statement made to fail leaves files and caches
// as they were.
#include "FacePeopleSupport.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNumber.h"

using namespace face_test;

namespace {

// Ann (1), Bob (2) and an unnamed person (3), each on photos of their own;
// every person's similar faces current.
const char *const kThreePeople =
    "insert into face_name (face_key, name, email, full_name, similar_faces_cached) values "
    "(1, 'Ann', 'ann@example.com', 'Ann Lee', 1), (2, 'Bob', null, null, 1), (3, null, null, null, 1);"
    "insert into detected_face (image_key, face_index, face_key, initial_face_key, confidence, topLeftX, topLeftY, "
    "topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
    "(1, 0, 1, 1, 0.9, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (2, 0, 1, 1, 0.7, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(3, 0, 2, 2, 0.8, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (4, 0, 3, 3, 0.8, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(4, 1, 3, 3, 0.6, 0.5, 0.9, 0.7, 0.9, 0.5, 0.7, 0.7, 0.7);"
    "insert into aux.face_name_blob (face_key, attrs) values (1, null), (2, null), (3, null);";

std::string names(NewFaceDetector &store, int32_t key)
{
    NewFaceDetector::FaceNameInfo info;
    store.faceNameInfo(&info, key);
    auto text = [](const Ref<NSString> &s) { return s ? "'" + s->UTF8String() + "'" : std::string("nil"); };
    return text(info.name) + " " + text(info.email) + " " + text(info.fullName);
}

} // namespace

class PeopleEditingTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kThreePeople);
    }
};

TEST_F(PeopleEditingTest, NamingWritesTheGivenFieldsOnly)
{
    struct Case {
        const char *name, *email, *fullName;
        const char *expectedRow;  // name | email | full_name of Ann in the file
    } cases[] = {
        {"Anna", nullptr, nullptr, "Anna|ann@example.com|Ann Lee"},
        {nullptr, "a@x.org", nullptr, "Ann|a@x.org|Ann Lee"},
        {nullptr, nullptr, "Anna Lee", "Ann|ann@example.com|Anna Lee"},
        {"A", "b@c", "D", "A|b@c|D"},
        {"", nullptr, nullptr, "NULL|ann@example.com|Ann Lee"},  // an empty name is stored as NULL
    };
    for (const auto &c : cases) {
        given("update face_name set name = 'Ann', email = 'ann@example.com', full_name = 'Ann Lee' where face_key = 1;");
        NewFaceDetector::FaceNameInfo info{c.name ? NSString::stringWithUTF8String(c.name) : nullptr,
                                           c.email ? NSString::stringWithUTF8String(c.email) : nullptr,
                                           c.fullName ? NSString::stringWithUTF8String(c.fullName) : nullptr};
        mStore->updateFaceNameInfo(&info, 1);
        TextRows r = rows("select name, email, full_name from face_name where face_key = 1");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0] + "|" + r[0][1] + "|" + r[0][2], c.expectedRow);
        EXPECT_EQ(value("select name from face_name where face_key = 2"), "Bob");
    }
    EXPECT_EQ(personName(1), "");  // the cache keeps the empty name itself
}

TEST_F(PeopleEditingTest, NamingNothingChangesNothingAndAnnouncesNothing)
{
    FaceMessages messages(kFaceTaskFacesChanged);
    NewFaceDetector::FaceNameInfo none;
    mStore->updateFaceNameInfo(&none, 1);
    mStore->updateFaceNameInfo(nullptr, 1);
    EXPECT_EQ(messages.received().size(), 0u);
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "3");

    NewFaceDetector::FaceNameInfo bobby{"Bobby"_ns, nullptr, nullptr};
    mStore->updateFaceNameInfo(&bobby, 2);
    auto got = messages.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(indexesOf(kr_cast<NSIndexSet>(got[0]->valueForKey(kAffectedFaceKeysIndexSetKey))), std::set<NSUInteger>{2});
    // A named person renamed keeps the similar-faces lists current.
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "3");
}

TEST_F(PeopleEditingTest, BecomingNamedOrUnnamedMakesEverySimilarFacesListStale)
{
    NewFaceDetector::FaceNameInfo named{"Cy"_ns, nullptr, nullptr};
    mStore->updateFaceNameInfo(&named, 3);
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "0");
    EXPECT_EQ(personName(3), "Cy");
    given("update face_name set similar_faces_cached = 1;");
    NewFaceDetector::FaceNameInfo unnamed{""_ns, nullptr, nullptr};
    mStore->updateFaceNameInfo(&unnamed, 2);
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "0");
    EXPECT_EQ(value("select name is null from face_name where face_key = 2"), "1");
}

TEST_F(PeopleEditingTest, ANewEmailDropsIdentitiesAndUnpublishedFaceRecords)
{
    given("insert into face_external (face_key, service_key, reference) values (1, 1, 'fb-ann'), (1, 2, 'fl-ann'), "
          "(2, 1, 'fb-bob');"
          "insert into detected_face_external (service_key, image_key, face_index, album_key, publication_uid) values "
          "(1, 1, 0, 50, null), (1, 2, 0, 50, 'published'), (1, 3, 0, 50, null);");
    NewFaceDetector::FaceNameInfo email{nullptr, "new@example.com"_ns, nullptr};
    mStore->updateFaceNameInfo(&email, 1);
    EXPECT_EQ(rows("select face_key, reference from face_external order by face_key"), (TextRows{{"2", "fb-bob"}}));
    EXPECT_EQ(rows("select image_key, publication_uid from detected_face_external order by image_key"),
              (TextRows{{"2", "published"}, {"3", "NULL"}}));

    // A name alone keeps the identities but still drops unpublished records.
    given("insert into detected_face_external (service_key, image_key, face_index, album_key, publication_uid) values "
          "(1, 3, 0, 51, null);");
    NewFaceDetector::FaceNameInfo name{"Robert"_ns, nullptr, nullptr};
    mStore->updateFaceNameInfo(&name, 2);
    EXPECT_EQ(value("select count(*) from face_external where face_key = 2"), "1");
    EXPECT_EQ(value("select count(*) from detected_face_external where image_key = 3"), "0");
}

TEST_F(PeopleEditingTest, KeyPhotoIsStoredOnlyWhenItShowsThePerson)
{
    mStore->setKeyImageKey(2, 1);
    EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), "2");
    EXPECT_EQ(mStore->personCache()->getPersonForKey(1)->key_image_key, 2);
    mStore->setKeyImageKey(3, 1);  // photo 3 shows Bob only
    EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), "0");
    EXPECT_EQ(mStore->personCache()->getPersonForKey(1)->key_image_key, 0);
}

TEST_F(PeopleEditingTest, KeyPhotoLookUpRepairsAnUnusableKeyPhoto)
{
    struct Case {
        const char *setup;
        std::set<uint32_t> hidden;
        std::vector<NSUInteger> limit;
        NSUInteger photo, index;
        const char *stored;  // key_image_key of Ann afterwards
    } cases[] = {
        {"update face_name set key_image_key = 2 where face_key = 1;", {}, {}, 2, 0, "2"},
        // The key face was ignored: the most confident visible face is taken and stored.
        {"update face_name set key_image_key = 2 where face_key = 1; update detected_face set ignore = 1 where "
         "image_key = 2;",
         {}, {}, 1, 0, "1"},
        {"update face_name set key_image_key = 2 where face_key = 1;", {2}, {}, 1, 0, "1"},
        // A limited look-up replaces the stored key photo too.
        {"update face_name set key_image_key = 1 where face_key = 1;", {}, {2}, 2, 0, "2"},
        // Every face on a hidden photo: (0, 0) and the stored key photo stays.
        {"update face_name set key_image_key = 1 where face_key = 1;", {1, 2}, {}, 0, 0, "1"},
        {"update face_name set key_image_key = 0 where face_key = 1;", {}, {}, 1, 0, "1"},
    };
    for (const auto &c : cases) {
        given(std::string("update detected_face set ignore = 0;") + c.setup);
        mLibrary->mHidden = c.hidden;
        auto limit = NSMutableIndexSet::indexSet();
        for (NSUInteger k : c.limit)
            limit->addIndex(k);
        Ref<NSIndexPath> path = mStore->keyImageKeyForFaceKey(1, limit);
        EXPECT_EQ(path->photoKey(), c.photo) << c.setup;
        EXPECT_EQ(path->faceIndex(), c.index) << c.setup;
        EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), c.stored) << c.setup;
    }
}

TEST_F(PeopleEditingTest, MergingFoldsSourcesIntoTheTarget)
{
    given("insert into face_external (face_key, service_key, reference) values (2, 1, 'fb-bob'), (2, 2, 'fl-bob');"
          "update aux.face_name_blob set attrs = x'01' where face_key = 2;");
    const std::vector<int32_t> sources{2, 1};
    mStore->mergeFaceKeys(&sources, 3, true);
    // The target took the first named source's fields and its service-1 identity.
    EXPECT_EQ(rows("select face_key, name, email from face_name order by face_key"), (TextRows{{"3", "Bob", "NULL"}}));
    EXPECT_EQ(rows("select face_key, service_key, reference from face_external"), (TextRows{{"3", "1", "fb-bob"}}));
    EXPECT_EQ(rows("select image_key, face_index, face_key, initial_face_key from detected_face order by image_key, "
                   "face_index"),
              (TextRows{{"1", "0", "3", "3"}, {"2", "0", "3", "3"}, {"3", "0", "3", "3"}, {"4", "0", "3", "3"},
                        {"4", "1", "3", "3"}}));
    EXPECT_EQ(value("select count(*) from aux.face_name_blob where face_key = 2"), "1");  // the attributes row stays
    EXPECT_EQ(cachedFaceKey(1, 0), 3);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(1, 0)->initial_face_key, 3);
    EXPECT_EQ(personName(1), "no person");
    EXPECT_EQ(personName(2), "no person");
    EXPECT_EQ(personName(3), "Bob");
    EXPECT_EQ(value("select count(*) from faces_needing_backup where face_key in (1, 2)"), "2");
}

TEST_F(PeopleEditingTest, MergingNamesTable)
{
    struct Case {
        const char *setup;
        std::vector<int32_t> sources;
        const char *target;  // names of the target (3) afterwards
    } cases[] = {
        // A target with any non-empty field keeps its fields (the cache reads NULL as empty).
        {"update face_name set full_name = 'Cy Full' where face_key = 3;", {1}, "'' '' 'Cy Full'"},
        // [A, B] with A without fields: B's fields.
        {"update face_name set name = null, email = null, full_name = null where face_key = 1;", {1, 2},
         "'Bob' '' ''"},
        {"", {1, 2}, "'Ann' 'ann@example.com' 'Ann Lee'"},
    };
    for (const auto &c : cases) {
        given(std::string("delete from face_name; delete from detected_face; delete from aux.face_name_blob;") +
              kThreePeople + c.setup);
        mStore->mergeFaceKeys(&c.sources, 3, false);
        EXPECT_EQ(names(*mStore, 3), c.target) << c.setup;
        EXPECT_EQ(value("select initial_face_key from detected_face where image_key = 1"), "1");  // flag off
    }
}

TEST_F(PeopleEditingTest, MergingKeepsTheTargetsOwnIdentityAndNeverItself)
{
    given("insert into face_external (face_key, service_key, reference) values (3, 1, 'fb-cy'), (2, 1, 'fb-bob');");
    const std::vector<int32_t> sources{3, 2};
    mStore->mergeFaceKeys(&sources, 3, false);
    EXPECT_EQ(rows("select face_key, reference from face_external"), (TextRows{{"3", "fb-cy"}}));
    EXPECT_EQ(rows("select face_key, name from face_name order by face_key"), (TextRows{{"1", "Ann"}, {"3", "Bob"}}));
    EXPECT_EQ(personName(3), "Bob");
}

TEST_F(PeopleEditingTest, AFailedStatementRollsTheWholeMergeBack)
{
    mFiles->failOn("face_name", "delete");
    const std::string before = value("select group_concat(image_key || ':' || face_key, ',') from detected_face");
    const std::vector<int32_t> sources{1, 2};
    mStore->mergeFaceKeys(&sources, 3, true);
    EXPECT_EQ(value("select group_concat(image_key || ':' || face_key, ',') from detected_face"), before);
    EXPECT_EQ(rows("select face_key, name from face_name order by face_key"),
              (TextRows{{"1", "Ann"}, {"2", "Bob"}, {"3", "NULL"}}));
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "3");
    EXPECT_EQ(personName(1), "Ann");
    EXPECT_EQ(personName(2), "Bob");
    EXPECT_EQ(personName(3), "");
    EXPECT_EQ(cachedFaceKey(1, 0), 1);
    EXPECT_EQ(mStore->personCache()->getPersonForKey(3)->similar_faces_cached, 1);
    // The store goes on working: once the statement succeeds, the merge goes through.
    mFiles->stopFailing("face_name", "delete");
    mStore->mergeFaceKeys(&sources, 3, true);
    EXPECT_EQ(rows("select face_key, name from face_name"), (TextRows{{"3", "Ann"}}));
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "0");
}

TEST_F(PeopleEditingTest, ManualOrder)
{
    const std::vector<int32_t> order{3, 1};
    mStore->storeFaceKeyManualOrder(&order);
    EXPECT_EQ(rows("select face_key, manual_order from face_name order by face_key"),
              (TextRows{{"1", "1"}, {"2", "999999"}, {"3", "0"}}));
    EXPECT_EQ(mStore->personCache()->getPersonForKey(3)->manual_order, 0);
    Ref<NSMutableDictionary> read = mStore->faceManualSortOrder();
    ASSERT_EQ(read->count(), 3u);
    EXPECT_EQ(kr_cast<NSNumber>(read->objectForKey(NSNumber::numberWithInt(1)))->intValue(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(read->objectForKey(NSNumber::numberWithInt(2)))->intValue(), 999999);
    const std::vector<int32_t> none;
    mStore->storeFaceKeyManualOrder(&none);
    EXPECT_EQ(value("select count(*) from face_name where manual_order = 999999"), "3");
    EXPECT_EQ(mStore->personCache()->getPersonForKey(3)->manual_order, 999999);
}

TEST_F(PeopleEditingTest, AttributesAreArchivedWholeAndAnEmptySetIsNull)
{
    mStore->setAttribute("fast"_ns, "speed"_ns, 1);
    mStore->setAttribute("red"_ns, "colour"_ns, 1);
    EXPECT_TRUE(kr_cast<NSString>(mStore->attributeForKey("speed"_ns, 1))->isEqualToString("fast"_ns));
    // The stored bytes are the whole dictionary's archive.
    auto expected = NSMutableDictionary::dictionary();
    expected->setObject("fast"_ns, "speed"_ns);
    expected->setObject("red"_ns, "colour"_ns);
    auto bytes = NSArchiver::archivedDataWithRootObject(expected);
    std::string hex;
    for (NSUInteger i = 0; i < bytes->length(); ++i) {
        char b[3];
        snprintf(b, sizeof b, "%02X", static_cast<const uint8_t *>(bytes->bytes())[i]);
        hex += b;
    }
    EXPECT_EQ(value("select hex(attrs) from aux.face_name_blob where face_key = 1"), hex);
    mStore->setAttribute(nullptr, "speed"_ns, 1);
    mStore->setAttribute(nullptr, "colour"_ns, 1);
    EXPECT_EQ(value("select attrs is null from aux.face_name_blob where face_key = 1"), "1");
    EXPECT_EQ(mStore->attributeForKey("speed"_ns, 1), nullptr);

    mStore->setAttribute("kept"_ns, "note"_ns, 2, true);  // skipWrite: the cache only
    EXPECT_EQ(value("select attrs is null from aux.face_name_blob where face_key = 2"), "1");
    EXPECT_TRUE(mStore->attributeForKey("note"_ns, 2));
    mStore->setAttribute("x"_ns, "k"_ns, 99);  // no such person
    EXPECT_EQ(mStore->attributeForKey("k"_ns, 99), nullptr);
}

TEST_F(PeopleEditingTest, AttributesOfAPersonWithoutAttributeRowGetOne)
{
    int32_t key = mStore->addNewFaceNameInfo({"Dee"_ns, nullptr, nullptr});
    mStore->setAttribute("v"_ns, "k"_ns, key);
    EXPECT_EQ(value("select count(*) from aux.face_name_blob where face_key = " + std::to_string(key) +
                    " and attrs notnull"),
              "1");
    reopen();
    EXPECT_TRUE(kr_cast<NSString>(mStore->attributeForKey("k"_ns, key))->isEqualToString("v"_ns));
}

TEST_F(PeopleEditingTest, DetailFlagStoresOneOnlyForOne)
{
    const std::pair<int, const char *> table[] = {{1, "1"}, {0, "0"}, {2, "0"}, {-1, "0"}, {1, "1"}};
    for (const auto &[given, stored] : table) {
        mStore->setDetailShowsFaces(given, 2);
        EXPECT_EQ(value("select detail_shows_faces from face_name where face_key = 2"), stored) << given;
        EXPECT_EQ(mStore->detailShowsFacesForFaceKey(2), std::string(stored) == "1");
    }
    EXPECT_FALSE(mStore->detailShowsFacesForFaceKey(99));
}

TEST_F(PeopleEditingTest, FaceCountsLeaveOutIgnoredRejectedAndDatalessFaces)
{
    given("insert into detected_face (image_key, face_index, face_key, face_skin_score, ignore, rejected) values "
          "(9, 0, 0, 0.26, 0, 0), (9, 1, 0, 0.25, 0, 0), (9, 2, 0, 0.9, 1, 0), (9, 3, 0, 0.9, 0, 1), (9, 4, 0, 0.9, 0, 0);"
          "insert into aux.detected_face_blob (image_key, face_index, recogBuffer) values (9, 0, x'01'), (9, 1, x'01'),"
          "(9, 2, x'01'), (9, 3, x'01');");
    EXPECT_EQ(mStore->faceCount(9), 3);  // 0, 1, 4
    // Recognition data and a skin score above 0.25: face 0, the ignored face 2 and the rejected face 3.
    EXPECT_EQ(mStore->numberOfFacesWithFeatureData(9), 3);
    EXPECT_EQ(mStore->faceCount(8), 0);
}

TEST_F(PeopleEditingTest, NeighboursComeFromThePersonCache)
{
    int32_t prev = 0, next = 0;
    mStore->getNeighborsOfFaceKey(2, 1, &prev, &next);  // by name: Ann, Bob, (unnamed)
    EXPECT_EQ(prev, 1);
    EXPECT_EQ(next, -1);
}

TEST_F(PeopleEditingTest, ACommitThatCannotFinishKeepsTheCachesAsTheFilesAre)
{
    // A reader in the middle of a transaction keeps the commit from finishing (after the busy wait).
    FaceFiles reader(mFolder.str());
    ASSERT_EQ(reader.exec("begin; select count(*) from face_name;"), SQLITE_OK);
    ASSERT_EQ(reader.value("select count(*) from face_name"), "3");
    NewFaceDetector::FaceNameInfo name{"Robert"_ns, nullptr, nullptr};
    mStore->updateFaceNameInfo(&name, 2);
    ASSERT_EQ(reader.exec("commit;"), SQLITE_OK);
    EXPECT_EQ(value("select name from face_name where face_key = 2"), "Bob");
    EXPECT_EQ(personName(2), "Bob");
    // The store is not left inside a transaction: the next edit goes through.
    mStore->updateFaceNameInfo(&name, 2);
    EXPECT_EQ(value("select name from face_name where face_key = 2"), "Robert");
    EXPECT_EQ(personName(2), "Robert");
}
