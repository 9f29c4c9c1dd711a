// Faces the user draws and removing face data: indexes of drawn faces, the
// new person, detaching and deleting faces with their points and tiles, the
// orphan clean-up and its deferral; a failed statement keeps everything.
#include "FacePeopleSupport.h"

#include <fstream>
#include <sys/stat.h>

using namespace face_test;

namespace {

// Photo 2 has faces 0, 1, 2 of persons 5 (with an identity) and 6; each has
// two feature points, a blob row and a tile file.
const char *const kPhotoTwo =
    "insert into face_name (face_key, name) values (5, 'Eve'), (6, null);"
    "insert into face_external (face_key, service_key, reference) values (5, 1, 'fb-eve'), (6, 2, 'fl-six');"
    "insert into detected_face (image_key, face_index, face_key) values (2, 0, 5), (2, 1, 6), (2, 2, 6);"
    "insert into face_feature (image_key, face_index, feature_index, x, y, confidence) values (2, 0, 0, 0.1, 0.1, 1),"
    "(2, 0, 1, 0.2, 0.1, 1), (2, 1, 0, 0.1, 0.1, 1), (2, 1, 1, 0.2, 0.1, 1), (2, 2, 0, 0.5, 0.5, 1);"
    "insert into aux.detected_face_blob (image_key, face_index, recogBuffer) values (2, 0, x'01'), (2, 1, x'02'), "
    "(2, 2, x'03');";

} // namespace

class UserFacesTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kPhotoTwo);
        mkdir((mFolder / "tiles").c_str(), 0700);
        for (int i = 0; i < 3; ++i)
            std::ofstream(tile(2, i)) << "tile";
    }
    std::string tile(uint32_t photo, int index) { return mFolder / ("tiles/" + std::to_string(photo) + "_" + std::to_string(index) + ".jpg"); }
    bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(UserFacesTest, DrawnFacesTakeTheNextIndexAndANewPersonOfTheirOwn)
{
    FaceMessages messages(kFaceTaskFacesChanged);
    const struct {
        uint32_t photo;
        int32_t index;
    } table[] = {{7, 1}, {7, 2}, {2, 3}};  // an empty photo's first drawn face gets 1
    std::set<int32_t> keys;
    for (const auto &c : table) {
        int32_t key = -1, index = -1;
        mStore->createUserFaceWithPercentageRect(CGRectMake(0.25, 0.5, 0.125, 0.25), CGSizeMake(640, 480), c.photo,
                                                 &key, &index);
        EXPECT_EQ(index, c.index) << c.photo;
        EXPECT_GT(key, 6);
        keys.insert(key);
        EXPECT_EQ(rows("select name, email, full_name from face_name where face_key = " + std::to_string(key)),
                  (TextRows{{"NULL", "NULL", "NULL"}}));
        EXPECT_EQ(rows("select width, height, userX, userY, userW, userH, face_key, topLeftX, confidence from "
                       "detected_face where image_key = " +
                       std::to_string(c.photo) + " and face_index = " + std::to_string(index)),
                  (TextRows{{"640.0", "480.0", "0.25", "0.5", "0.125", "0.25", std::to_string(key), "NULL", "NULL"}}));
        EXPECT_EQ(cachedFaceKey(c.photo, index), key);
        EXPECT_TRUE(mStore->isFaceUserAddedForImage(c.photo, index));
        EXPECT_TRUE(mStore->personCache()->getPersonForKey(key));
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(value("select count(*) from face_name"), "5");
    bool announced = false;
    for (const auto &m : messages.received()) {
        auto photos = indexesOf(kr_cast<NSIndexSet>(m->valueForKey(kAffectedImageKeysIndexSetKey)));
        auto faces = indexesOf(kr_cast<NSIndexSet>(m->valueForKey(kAffectedFaceKeysIndexSetKey)));
        announced = announced || (photos.count(2) && faces.count(NSUInteger(*keys.rbegin())));
    }
    EXPECT_TRUE(announced);
    int32_t nothing = 0;
    mStore->createUserFaceWithPercentageRect(CGRectMake(0, 0, 0.5, 0.5), CGSizeMake(10, 10), 3, nullptr, &nothing);
    EXPECT_EQ(nothing, 1);  // either pointer may be absent
}

TEST_F(UserFacesTest, AFailedInsertLeavesNoFaceAndNoPerson)
{
    mFiles->failOn("detected_face", "insert");
    int32_t key = -2, index = -2;
    mStore->createUserFaceWithPercentageRect(CGRectMake(0.1, 0.1, 0.2, 0.2), CGSizeMake(100, 100), 7, &key, &index);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(value("select count(*) from face_name"), "2");
    EXPECT_EQ(mStore->personCache()->count(), 2u);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(7, 1), nullptr);
}

TEST_F(UserFacesTest, DetachingEveryFaceKeepsRowsAndTiles)
{
    mStore->deleteDataForImageKey(2, -1, true, true);
    EXPECT_EQ(rows("select face_index, face_key from detected_face order by face_index"),
              (TextRows{{"0", "0"}, {"1", "0"}, {"2", "0"}}));
    EXPECT_EQ(value("select count(*) from face_feature"), "5");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(exists(tile(2, i)));
        EXPECT_EQ(cachedFaceKey(2, i), 0);
    }
    EXPECT_EQ(value("select count(*) from face_name"), "2");  // cleaning skipped
    EXPECT_EQ(value("select count(*) from images_needing_backup where image_key = 2"), "1");
}

TEST_F(UserFacesTest, DeletingOneFaceTakesItsPointsRowAndTileButNotItsBlob)
{
    mStore->deleteDataForImageKey(2, 0, false, false);
    EXPECT_EQ(rows("select face_index, face_key from detected_face order by face_index"), (TextRows{{"1", "6"}, {"2", "6"}}));
    EXPECT_EQ(value("select group_concat(face_index) from face_feature"), "1,1,2");
    EXPECT_EQ(value("select count(*) from aux.detected_face_blob"), "3");
    EXPECT_FALSE(exists(tile(2, 0)));
    EXPECT_TRUE(exists(tile(2, 1)));
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(2, 0), nullptr);
    // Eve owned only that face: gone with her identity; person 6 and its identity stay.
    EXPECT_EQ(rows("select face_key from face_name"), (TextRows{{"6"}}));
    EXPECT_EQ(rows("select face_key, reference from face_external"), (TextRows{{"6", "fl-six"}}));
    EXPECT_EQ(personName(5), "no person");
}

TEST_F(UserFacesTest, OrphansWaitForTheOutermostChangeNotificationEnd)
{
    mStore->beginChangeNotificationTransaction();
    mStore->beginChangeNotificationTransaction();
    mStore->deleteDataForImageKey(2, 0, true, false);
    mStore->endChangeNotificationTransaction();
    EXPECT_EQ(value("select count(*) from face_name where face_key = 5"), "1");
    EXPECT_TRUE(mStore->personCache()->getPersonForKey(5));
    mStore->endChangeNotificationTransaction();
    EXPECT_EQ(value("select count(*) from face_name where face_key = 5"), "0");
    EXPECT_EQ(value("select count(*) from face_external where face_key = 5"), "0");
    EXPECT_FALSE(mStore->personCache()->getPersonForKey(5));
    EXPECT_EQ(value("select count(*) from faces_needing_backup where face_key = 5"), "1");
}

TEST_F(UserFacesTest, AFailedDeleteKeepsTheFaceInFileAndCache)
{
    mFiles->failOn("detected_face", "delete");
    mStore->deleteDataForImageKey(2, 1, false, false);
    EXPECT_EQ(value("select face_key from detected_face where face_index = 1"), "6");
    EXPECT_EQ(value("select count(*) from face_feature where face_index = 1"), "2");
    EXPECT_EQ(cachedFaceKey(2, 1), 6);
    EXPECT_TRUE(exists(tile(2, 1)));
}

TEST_F(UserFacesTest, TilesOfEveryFaceLeaveThoseOfIgnoredFaces)
{
    given("update detected_face set ignore = 1 where face_index = 1;");
    mStore->deleteFaceTileForImageKey(2, -1);
    EXPECT_FALSE(exists(tile(2, 0)));
    EXPECT_TRUE(exists(tile(2, 1)));
    EXPECT_FALSE(exists(tile(2, 2)));
    // A photo the library does not have: nothing happens.
    mLibrary->mPhotos = {1};
    std::ofstream(tile(2, 1)) << "tile";
    mStore->deleteFaceTileForImageKey(2, 1);
    EXPECT_TRUE(exists(tile(2, 1)));
}

namespace {

// Face 1 of photo 2 with its corners on the box (0.3, 0.2) to (0.5, 0.4) of
// the original image (y as stored).
const char *const kCornersOfFaceOne =
    "update detected_face set topLeftX = 0.3, topLeftY = 0.2, topRightX = 0.5, topRightY = 0.2, bottomLeftX = 0.3, "
    "bottomLeftY = 0.4, bottomRightX = 0.5, bottomRightY = 0.4 where image_key = 2 and face_index = 1;";

// The current image is the left half of the original (x doubled).
const CGAffineTransform kLeftHalf = CGAffineTransformMake(2, 0, 0, 1, 0, 0);

void expectRect(CGRect r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.origin.x, x, 1e-6);
    EXPECT_NEAR(r.origin.y, y, 1e-6);
    EXPECT_NEAR(r.size.width, w, 1e-6);
    EXPECT_NEAR(r.size.height, h, 1e-6);
}

} // namespace

TEST_F(UserFacesTest, AUserRectangleIsKeptInOriginalCoordinatesUntilCleared)
{
    given(kCornersOfFaceOne);
    mLibrary->mTransforms[2] = kLeftHalf;
    FaceMessages messages(kFaceTaskFacesChanged);
    mStore->updateUserFaceRect(CGRectMake(0.2, 0.5, 0.4, 0.25), 2, 1);  // current (0.2..0.6) is original (0.1..0.3)
    expectRect(mStore->unitRectForForImageKey(2, 1), 0.1, 0.5, 0.2, 0.25);
    EXPECT_EQ(rows("select round(userX, 6), round(userY, 6), round(userW, 6), round(userH, 6) from detected_face "
                   "where image_key = 2 and face_index = 1"),
              (TextRows{{"0.1", "0.5", "0.2", "0.25"}}));
    bool announced = false;
    for (const auto &m : messages.received())
        announced = announced || indexesOf(kr_cast<NSIndexSet>(m->valueForKey(kAffectedImageKeysIndexSetKey))).count(2);
    EXPECT_TRUE(announced);
    mStore->clearUserFaceRectForImageKey(2, 1);
    expectRect(mStore->unitRectForForImageKey(2, 1), 0.3, 0.2, 0.2, 0.2);  // back to the box of its corners
    EXPECT_EQ(rows("select userX, userY, userW, userH from detected_face where image_key = 2 and face_index = 1"),
              (TextRows{{"NULL", "NULL", "NULL", "NULL"}}));
    reopen();
    expectRect(mStore->unitRectForForImageKey(2, 1), 0.3, 0.2, 0.2, 0.2);
}

TEST_F(UserFacesTest, AUserRectangleJustOutsideTheImageIsSnappedIn)
{
    mStore->updateUserFaceRect(CGRectMake(-0.00005, 0.5, 0.5, 0.50005), 2, 0);
    expectRect(mStore->unitRectForForImageKey(2, 0), 0, 0.5, 0.5, 0.4999);
}

TEST_F(UserFacesTest, AFailedUserRectangleUpdateChangesNeitherFileNorCache)
{
    given(kCornersOfFaceOne);
    mFiles->failOn("detected_face", "update");
    mStore->updateUserFaceRect(CGRectMake(0.1, 0.1, 0.2, 0.2), 2, 1);
    expectRect(mStore->unitRectForForImageKey(2, 1), 0.3, 0.2, 0.2, 0.2);
    EXPECT_EQ(value("select userX from detected_face where image_key = 2 and face_index = 1"), "NULL");
}

TEST_F(UserFacesTest, AFaceIsVisibleUnlessACropCutsPartOfItAway)
{
    const struct {
        double right;  // the face's right edge in the original image
        int editState;
        bool visible;
    } table[] = {
        {0.45, 1, true},       // 0.9 in the current image
        {0.500025, 3, true},   // 1.00005: snapped in
        {0.505, 1, false},     // 1.01
        {0.505, 0, true},      // not cropped by the edit engine
        {0.505, 2, true},
    };
    for (const auto &c : table) {
        given("update detected_face set topLeftX = 0.3, topLeftY = 0.2, topRightX = " + std::to_string(c.right) +
              ", topRightY = 0.2, bottomLeftX = 0.3, bottomLeftY = 0.4, bottomRightX = " + std::to_string(c.right) +
              ", bottomRightY = 0.4 where image_key = 2 and face_index = 1;");
        mLibrary->mTransforms[2] = kLeftHalf;
        mLibrary->mEditStates[2] = c.editState;
        EXPECT_EQ(mStore->isFaceVisibleForPhotoInfo(2, 1), c.visible) << c.right << " " << c.editState;
    }
    mLibrary->mPhotos = {1};  // photo 2 gone
    EXPECT_TRUE(mStore->isFaceVisibleForPhotoInfo(2, 1));
}

TEST_F(UserFacesTest, TheEngineJoinsUnnamedPersonsOnly)
{
    given("insert into face_name (face_key, name) values (8, null); "
          "insert into detected_face (image_key, face_index, face_key, initial_face_key) values (3, 0, 8, 8);");
    auto record = [](uint32_t photo, uint32_t index, uint32_t key) {
        auto f = makeRef<FaceRecognitionInfo>();
        f->m_owner = photo, f->m_faceIndex = index, f->m_faceKey = key;
        return f;
    };
    auto six = record(2, 1, 6), eve = record(2, 0, 5), eight = record(3, 0, 8);
    EXPECT_EQ(mStore->makeFace(eight.get(), eve.get(), nullptr, nullptr), 8u);  // Eve is named
    EXPECT_EQ(mStore->makeFace(eve.get(), eight.get(), nullptr, nullptr), 5u);
    EXPECT_EQ(value("select face_key from detected_face where image_key = 3"), "8");
    mFiles->failOn("detected_face", "update");
    EXPECT_EQ(mStore->makeFace(eight.get(), six.get(), nullptr, nullptr), 8u);  // the merge did not stand
    EXPECT_EQ(value("select face_key from detected_face where image_key = 3"), "8");
    mFiles->exec("drop trigger if exists fail_detected_face_update");
    reopen();
    EXPECT_EQ(mStore->makeFace(eight.get(), six.get(), nullptr, nullptr), 6u);
    EXPECT_EQ(rows("select face_key, initial_face_key from detected_face where image_key = 3"), (TextRows{{"6", "6"}}));
    EXPECT_EQ(cachedFaceKey(3, 0), 6);
    EXPECT_EQ(value("select count(*) from face_name where face_key = 8"), "0");
}
