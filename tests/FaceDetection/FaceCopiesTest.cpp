// Copies of photos get their sources' faces: rows (not rejected faces),
// recognition data, every feature point and the tiles, under the copies'
// keys with the same persons; a failed statement leaves no part of a copy.
#include "FacePeopleSupport.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <fstream>
#include <sys/stat.h>

using namespace face_test;

namespace {

// Photo 1: face 0 (Ann), face 1 ignored, face 2 rejected, face 3 without
// corners; feature points of faces 0 and 2; tiles of faces 0 and 1.
const char *const kSource =
    "insert into face_name (face_key, name, similar_faces_cached) values (1, 'Ann', 1), (2, null, 1);"
    "insert into detected_face (image_key, face_index, width, height, topLeftX, topLeftY, topRightX, topRightY, "
    "bottomLeftX, bottomLeftY, bottomRightX, bottomRightY, confidence, ignore, rejected, face_key, initial_face_key, "
    "face_flags, owner_service_key) values "
    "(1, 0, 640, 480, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3, 0.9, 0, 0, 1, 1, 4, 0),"
    "(1, 1, 640, 480, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3, 0.8, 1, 0, 2, 2, 0, 0),"
    "(1, 2, 640, 480, 0.5, 0.9, 0.7, 0.9, 0.5, 0.7, 0.7, 0.7, 0.4, 0, 1, 0, 0, 0, 0),"
    "(1, 3, 640, 480, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.7, 0, 0, 2, 2, 0, 0);"
    "insert into aux.detected_face_blob (image_key, face_index, recogBuffer, histogram64Buffer) values "
    "(1, 0, x'0102', x'03'), (1, 1, x'04', null), (1, 2, x'05', null);"
    "insert into face_feature (image_key, face_index, feature_index, x, y, confidence) values "
    "(1, 0, 0, 0.15, 0.45, 0.5), (1, 0, 1, 0.25, 0.45, 0.5), (1, 2, 0, 0.6, 0.8, 0.5);"
    "insert into similar_faces (seed_face_key, image_key, face_index, face_key, score) values (1, 1, 0, 1, 0.9);"
    "insert into detected_face_external (service_key, image_key, face_index, album_key) values (1, 1, 0, 5);";

class PhotoLists {
public:
    KRPhotoList *list(std::initializer_list<uint32_t> keys)
    {
        KRPhotoList *list = KRPhotoListNew();
        for (uint32_t key : keys) {
            auto *photo = new KRPhotoInfo(nullptr, nullptr);
            photo->setKey(key, false);
            mPhotos.push_back(photo);
            KRPhotoListAddPhoto(list, photo);
        }
        mLists.push_back(list);
        return list;
    }
    ~PhotoLists()
    {
        for (auto *list : mLists)
            KRPhotoListDelete(list);
        for (auto *photo : mPhotos)
            photo->release();
    }

private:
    std::vector<KRPhotoList *> mLists;
    std::vector<KRPhotoInfo *> mPhotos;
};

} // namespace

class CopiesTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kSource);
        mkdir((mFolder / "tiles").c_str(), 0700);
        std::ofstream(tile(1, 0)) << "tile 0";
        std::ofstream(tile(1, 1)) << "tile 1";
    }
    std::string tile(uint32_t photo, int index)
    {
        return mFolder / ("tiles/" + std::to_string(photo) + "_" + std::to_string(index) + ".jpg");
    }
    bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    std::string facesOf(uint32_t photo)
    {
        return value("select group_concat(face_index || ':' || face_key || ':' || ignore, ' ') from (select * from "
                     "detected_face where image_key = " +
                     std::to_string(photo) + " order by face_index)");
    }
    PhotoLists mPhotos;
};

TEST_F(CopiesTest, ACopyGetsTheFacesDataPointsAndTilesOfItsSource)
{
    mStore->duplicatePhotos(mPhotos.list({1}), mPhotos.list({8}));
    EXPECT_EQ(facesOf(8), "0:1:0 1:2:1 3:2:0");  // the rejected face stays behind, the ignored one stays ignored
    // The cached values travel: single precision, widened.
    EXPECT_EQ(rows("select width, round(topLeftX, 6), round(confidence, 6), face_flags, initial_face_key from "
                   "detected_face where image_key = 8 and face_index = 0"),
              (TextRows{{"640.0", "0.1", "0.9", "4", "1"}}));
    EXPECT_EQ(rows("select face_index, quote(recogBuffer), quote(histogram64Buffer) from aux.detected_face_blob where "
                   "image_key = 8 order by face_index"),
              (TextRows{{"0", "X'0102'", "X'03'"}, {"1", "X'04'", "NULL"}, {"3", "NULL", "NULL"}}));
    // Every feature point of the source, the rejected face's too.
    EXPECT_EQ(value("select group_concat(face_index || '/' || feature_index || '/' || x, ' ') from face_feature where "
                    "image_key = 8"),
              "0/0/0.15 0/1/0.25 2/0/0.6");
    EXPECT_EQ(fileBytes(tile(8, 0)), "tile 0");
    EXPECT_EQ(fileBytes(tile(8, 1)), "tile 1");
    // Nothing of persons, similar faces or publication is copied.
    EXPECT_EQ(value("select count(*) from face_name"), "2");
    EXPECT_EQ(value("select count(*) from similar_faces where image_key = 8"), "0");
    EXPECT_EQ(value("select count(*) from detected_face_external where image_key = 8"), "0");
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "0");
    EXPECT_EQ(cachedFaceKey(8, 0), 1);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(8, 1)->ignore, 1);
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(8, 2), nullptr);
    EXPECT_EQ(mStore->photoKeysForFaceKey(1)->count(8), 1u);
}

TEST_F(CopiesTest, CornersAndUserRectangleOfZeroAreStoredAsNull)
{
    given("update detected_face set userX = 0, userY = 0, userW = 0, userH = 0 where image_key = 1;"
          "update detected_face set bottomRightY = 0 where face_index = 3;");
    given("insert into detected_face (image_key, face_index, bottomRightY, userX, face_key) values (1, 4, 0.5, 0, 2);");
    mStore->duplicatePhotos(mPhotos.list({1}), mPhotos.list({8}));
    EXPECT_EQ(rows("select face_index, topLeftX, topLeftY, bottomRightX, bottomRightY, userX, userW from detected_face "
                   "where image_key = 8 and face_index in (3, 4) order by face_index"),
              (TextRows{{"3", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
                        {"4", "0.0", "0.0", "0.0", "0.5", "NULL", "NULL"}}));
}

TEST_F(CopiesTest, ASourceListedTwiceIsCopiedToItsFirstCopyOnly)
{
    mStore->duplicatePhotos(mPhotos.list({1, 1}), mPhotos.list({8, 9}));
    EXPECT_EQ(facesOf(8), "0:1:0 1:2:1 3:2:0");
    EXPECT_EQ(facesOf(9), "NULL");
    EXPECT_FALSE(exists(tile(9, 0)));
}

TEST_F(CopiesTest, ListsOfUnequalLengthDoNothingAndEmptyListsStillInvalidate)
{
    mStore->duplicatePhotos(mPhotos.list({1}), mPhotos.list({8, 9}));
    EXPECT_EQ(facesOf(8), "NULL");
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "2");
    mStore->duplicatePhotos(mPhotos.list({}), mPhotos.list({}));
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached = 1"), "0");
}

TEST_F(CopiesTest, AMissingTileIsLeftOutAndTheRowsStay)
{
    std::remove(tile(1, 1).c_str());
    std::ofstream(tile(8, 0)) << "already there";  // a destination that exists is not overwritten
    mStore->duplicatePhotos(mPhotos.list({1}), mPhotos.list({8}));
    EXPECT_EQ(facesOf(8), "0:1:0 1:2:1 3:2:0");
    EXPECT_EQ(fileBytes(tile(8, 0)), "already there");
    EXPECT_FALSE(exists(tile(8, 1)));
}

TEST_F(CopiesTest, AFailedStatementLeavesNoPartOfTheCopy)
{
    mFiles->failOn("face_feature", "insert");
    mStore->duplicatePhotos(mPhotos.list({1}), mPhotos.list({8}));
    EXPECT_EQ(facesOf(8), "NULL");
    EXPECT_EQ(value("select count(*) from aux.detected_face_blob where image_key = 8"), "0");
    EXPECT_EQ(mStore->detectedFaceCache()->getDetectedFaceForImage(8, 0), nullptr);
    EXPECT_FALSE(exists(tile(8, 0)));
}
