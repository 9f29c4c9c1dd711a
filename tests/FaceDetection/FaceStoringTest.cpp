// Storing a photo's detection result on a scripted engine: fresh indexes,
// persons passed on from the faces found again, published faces re-pointed,
// the faces kept and dropped, the sample face, tiles of indexes that are gone,
// and a kill at every storing step leaving the old faces or the new.
#include "FaceTestSupport.h"

#include "images/ImageServices.h"
#include "platform/Foundation/NSNumber.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <utility>

using namespace face_test;

namespace {

constexpr uint32_t kPhoto = 1;

// An engine that only answers the correlation test: detected index -> (best
// index, score in thousandths).
class ScriptedSender : public IdleEngine {
public:
    float testCorrelateFace(FaceRecognitionInfo *face, const Ref<NSArray> &, NSUInteger *bestIndex) override
    {
        auto it = mAnswers.find(face->m_faceIndex);
        *bestIndex = it == mAnswers.end() ? NSNotFound : it->second.first;
        return it == mAnswers.end() ? 0 : float(it->second.second) / 1000;
    }
    std::map<uint32_t, std::pair<NSUInteger, int>> mAnswers;
};

struct FaceSpec {
    uint32_t index;
    CGRect box;  // unit rectangle, origin bottom-left
    int confidence = 900;  // thousandths
    uint32_t faceKey = 0;
    bool rejected = false;
    bool userDrawn = false;  // no recognition data, the box as user rectangle
    bool ignored = false;
};

Ref<FaceRecognitionInfo> makeFace(const FaceSpec &s)
{
    auto f = makeRef<FaceRecognitionInfo>();
    f->m_faceIndex = s.index;
    f->m_faceKey = f->m_initialFaceKey = s.faceKey;
    f->m_detectionImageWidth = 640, f->m_detectionImageHeight = 480;
    const CGFloat x = s.box.origin.x, y = s.box.origin.y, w = s.box.size.width, h = s.box.size.height;
    f->m_faceTopLeft = {x, y + h}, f->m_faceTopRight = {x + w, y + h};
    f->m_faceBottomLeft = {x, y}, f->m_faceBottomRight = {x + w, y};
    f->m_faceConfidence = float(s.confidence) / 1000;
    f->m_isRejected = s.rejected;
    f->m_isIgnored = s.ignored;
    if (s.userDrawn)
        f->m_userRect = s.box;
    else
        f->m_faceData = NSData::dataWithBytes("recognition", 11);
    for (int i = 0; i < FaceRecognitionInfo::kFeatureCount; ++i) {
        f->m_faceFeatureLocations[i] = CGPointMake(x + w * i / 20, y + h / 2);
        f->m_faceFeatureConfidences[i] = 0.5f;
    }
    return f;
}

Ref<NSArray> faceList(const std::vector<FaceSpec> &specs)
{
    auto list = NSMutableArray::array();
    for (const auto &s : specs)
        list->addObject(makeFace(s));
    return list;
}

using Rows = std::vector<std::vector<int64_t>>;

Rows query(sqlite3 *db, const std::string &sql)
{
    Rows rows;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return {{-1}};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            rows.back().push_back(sqlite3_column_int64(stmt, i));
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The state of photo 1 as an outside reader of the files sees it.
struct PhotoState {
    Rows faces;      // face_index, face_key
    Rows blobs;      // face_index
    Rows points;     // face_index, count
    Rows published;  // face_index
    Rows state;      // state
};

PhotoState readFiles(const std::string &folder)
{
    sqlite3 *db = nullptr;
    PhotoState s;
    if (sqlite3_open((folder + "/face.db").c_str(), &db) != SQLITE_OK)
        return s;
    sqlite3_exec(db, ("attach database '" + folder + "/face_blob.db' as aux").c_str(), nullptr, nullptr, nullptr);
    s.faces = query(db, "select face_index, face_key from detected_face where image_key = 1 order by face_index");
    s.blobs = query(db, "select face_index from detected_face_blob where image_key = 1 order by face_index");
    s.points = query(db, "select face_index, count(*) from face_feature where image_key = 1 group by face_index "
                         "order by face_index");
    s.published = query(db, "select face_index from detected_face_external where image_key = 1 order by face_index");
    s.state = query(db, "select state from upgrade_detect where image_key = 1");
    sqlite3_close(db);
    return s;
}

class FaceStoringTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        mLibrary = std::make_unique<FakeFaceLibrary>(mFolder.path(), std::vector<uint32_t>{1, 2});
        mStore = openStore(*mLibrary, mFolder.str());
        ASSERT_TRUE(mStore->isOpen());
        sql("delete from upgrade_detect; insert into upgrade_detect values (1, 10);");
    }
    void sql(const char *text) { sqlite3_exec(mStore->database(), text, nullptr, nullptr, nullptr); }
    Rows rows(const std::string &text)
    {
        std::lock_guard<std::recursive_mutex> g(mStore->databaseLock());
        return query(mStore->database(), text);
    }
    Rows faces() { return rows("select face_index, face_key from detected_face where image_key = 1 order by face_index"); }
    bool detect(const Ref<NSArray> &list, const char *context = "FR_IMPORT_CONTEXT")
    {
        return mStore->writeDetectionAndThumbnailInfoOfFaces(list, NSNumber::numberWithUnsignedInt(kPhoto), nullptr,
                                                             &mSender, NSString::stringWithUTF8String(context));
    }
    // Stores `specs` as the photo's faces and puts the photo back in detection.
    void previous(const std::vector<FaceSpec> &specs)
    {
        ASSERT_TRUE(detect(faceList(specs)));
        sql("update upgrade_detect set state = 10 where image_key = 1;");
    }
    void publish(std::initializer_list<int> indexes)
    {
        for (int i : indexes)
            sql(("insert into detected_face_external (service_key, image_key, face_index, album_key) values (1, 1, " +
                 std::to_string(i) + ", 7);")
                    .c_str());
    }

    std::unique_ptr<FakeFaceLibrary> mLibrary;
    Ref<NewFaceDetector> mStore;
    ScriptedSender mSender;
};

const CGRect kBoxA = CGRectMake(0.1, 0.1, 0.2, 0.2), kBoxB = CGRectMake(0.5, 0.1, 0.2, 0.2),
             kBoxC = CGRectMake(0.1, 0.6, 0.2, 0.2);

} // namespace

TEST_F(FaceStoringTest, FirstDetectionStoresTheEngineListWithItsIndexes)
{
    ASSERT_TRUE(detect(faceList({{0, kBoxA}, {1, kBoxB, 300, 0, true}, {2, kBoxC, 700}})));
    EXPECT_EQ(faces(), (Rows{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(rows("select face_index, rejected from detected_face where image_key = 1 order by face_index"),
              (Rows{{0, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(rows("select face_index, length(recogBuffer) from detected_face_blob order by face_index"),
              (Rows{{0, 11}, {1, 11}, {2, 11}}));
    EXPECT_EQ(rows("select face_index, count(*) from face_feature group by face_index"), (Rows{{0, 11}, {1, 11}, {2, 11}}));
    EXPECT_EQ(rows("select state from upgrade_detect where image_key = 1"), (Rows{{1}}));
    // The row holds the corners as given (bottom-left origin) and the confidence.
    EXPECT_EQ(rows("select round(topLeftX * 100), round(topLeftY * 100), round(bottomRightX * 100), "
                   "round(bottomRightY * 100), round(confidence * 1000), round(width) from detected_face where "
                   "face_index = 2"),
              (Rows{{10, 80, 30, 60, 700, 640}}));
    EXPECT_EQ(mStore->allDetectedFacesForPhotoKey(kPhoto)->count(), 3u);
}

// Faces 0, 1, 2 found again take fresh indexes above every previous one and
// keep their persons; published copies follow each face, whatever the order
// the faces are found in.
TEST_F(FaceStoringTest, FacesFoundAgainMoveToFreshIndexesWithPersonsAndPublishedCopies)
{
    struct Case {
        std::vector<NSUInteger> matchOfNewFace;  // new face i matches previous face matchOfNewFace[i]
        Rows facesAfter;                         // face_index, face_key
    } cases[] = {
        {{0, 1, 2}, {{3, 11}, {4, 12}, {5, 13}}},
        {{2, 1, 0}, {{3, 13}, {4, 12}, {5, 11}}},
    };
    for (const auto &c : cases) {
        sql("delete from detected_face; delete from detected_face_external;");
        mStore->detectedFaceCache()->removeDetectedFacesForImage(kPhoto);
        previous({{0, kBoxA, 900, 11}, {1, kBoxB, 900, 12}, {2, kBoxC, 900, 13}});
        publish({0, 1, 2});
        for (uint32_t i = 0; i < 3; ++i)
            mSender.mAnswers[i] = {c.matchOfNewFace[i], 900};
        ASSERT_TRUE(detect(faceList({{0, kBoxA}, {1, kBoxB}, {2, kBoxC}})));
        EXPECT_EQ(faces(), c.facesAfter);
        // Each published copy (made for faces 0, 1, 2 in that order) still names its person's face.
        EXPECT_EQ(rows("select d.face_key from detected_face_external e join detected_face d on d.image_key = "
                       "e.image_key and d.face_index = e.face_index order by e.rowid"),
                  (Rows{{11}, {12}, {13}}));
        EXPECT_EQ(rows("select state from upgrade_detect where image_key = 1"), (Rows{{1}}));
    }
}

// A correlation score is a match from 0.8 up; 800/1000 as a float lies above 0.8.
TEST_F(FaceStoringTest, CorrelationScoreOfEightHundredIsAMatch)
{
    struct Case {
        NSUInteger best;
        int score;
        Rows facesAfter;
    } cases[] = {
        {0, 800, {{1, 11}}},
        {0, 799, {{1, 0}}},
        {NSNotFound, 900, {{1, 0}}},
        {4, 900, {{1, 0}}},  // not an index of the previous faces
    };
    for (const auto &c : cases) {
        sql("delete from detected_face;");
        mStore->detectedFaceCache()->removeDetectedFacesForImage(kPhoto);
        previous({{0, kBoxA, 900, 11}});
        mSender.mAnswers[0] = {c.best, c.score};
        ASSERT_TRUE(detect(faceList({{0, kBoxB}})));
        EXPECT_EQ(faces(), c.facesAfter) << c.score;
    }
}

// The sample face of the detect-on-upgrade progress: the most confident face
// that is not rejected, from 0.65 (as a double) up.
TEST_F(FaceStoringTest, SampleFaceNeedsAConfidenceAboveSixHundredFifty)
{
    struct Case {
        std::vector<FaceSpec> faces;
        uint32_t sampleKey;
        int32_t sampleIndex;
    } cases[] = {
        {{{0, kBoxA, 650}}, 0, 0},
        {{{0, kBoxA, 651}}, kPhoto, 0},
        {{{0, kBoxA, 900, 0, true}}, 0, 0},
        {{{0, kBoxA, 700}, {1, kBoxB, 800}, {2, kBoxC, 800}}, kPhoto, 1},
    };
    for (const auto &c : cases) {
        sql("delete from detected_face;");
        mStore->detectedFaceCache()->removeDetectedFacesForImage(kPhoto);
        mStore->mDetectOnUpgradeImageKey = 0;
        mStore->mDetectOnUpgradeFaceIndex = 0;
        ASSERT_TRUE(detect(faceList(c.faces)));
        EXPECT_EQ(mStore->detectOnUpgradeSampleImageKey(), c.sampleKey) << c.faces[0].confidence;
        EXPECT_EQ(mStore->detectOnUpgradeSampleFaceIndex(), c.sampleIndex) << c.faces[0].confidence;
    }
}

TEST_F(FaceStoringTest, NewFacesOverAUserDrawnFaceTakeItsPerson)
{
    CGRect drawn = CGRectMake(0.1, 0.1, 0.2, 0.2);
    previous({{0, drawn, 0, 21, false, true}});
    publish({0});
    // Both overlap the drawn face by more than half; the published copy follows the first.
    ASSERT_TRUE(detect(faceList({{0, CGRectMake(0.12, 0.1, 0.2, 0.2)}, {1, CGRectMake(0.1, 0.12, 0.2, 0.2)}})));
    EXPECT_EQ(faces(), (Rows{{1, 21}, {2, 21}}));
    EXPECT_EQ(rows("select face_index from detected_face_external"), (Rows{{1}}));
}

TEST_F(FaceStoringTest, RejectedFaceOverAUserDrawnFaceDoesNotTakeItOver)
{
    previous({{0, kBoxA, 0, 21, false, true}, {1, kBoxB, 900, 31, false, false, true}});
    // The rejected face is matched against the detected face instead, and no
    // longer rejected because that one was not; the ignored flag passes on.
    mSender.mAnswers[0] = {0, 900};
    ASSERT_TRUE(detect(faceList({{0, kBoxA, 400, 0, true}})));
    EXPECT_EQ(rows("select face_index, face_key, rejected, ignore, userW > 0 from detected_face order by face_index"),
              (Rows{{0, 21, 0, 0, 1}, {2, 31, 0, 1, 0}}));
}

// Without try harder, a re-detection (after a revert) keeps what the user
// drew and the faces of named persons that are not found again; other faces
// not found again go. With try harder every previous face stays.
TEST_F(FaceStoringTest, ReDetectionKeepsUserDrawnFacesAndNamedFaces)
{
    for (const char *context : {"FR_RETRY_CONTEXT", "FR_TRYHARDER_CONTEXT"}) {
        sql("delete from detected_face; delete from face_feature;");
        mStore->detectedFaceCache()->removeDetectedFacesForImage(kPhoto);
        int32_t ann = mStore->addNewFaceNameInfo({"Ann"_ns, nullptr, nullptr});
        int32_t unnamed = mStore->createNewFaceKey();
        previous({{0, kBoxA, 0, 21, false, true}, {1, kBoxB, 900, uint32_t(ann)}, {2, kBoxC, 900, uint32_t(unnamed)}});
        Rows annPoints = rows("select feature_index, x, y from face_feature where face_index = 1 order by feature_index");
        ASSERT_TRUE(detect(NSArray::array(), context));
        const bool tryHarder = std::string(context) == "FR_TRYHARDER_CONTEXT";
        EXPECT_EQ(faces(), tryHarder ? (Rows{{0, 21}, {1, ann}, {2, unnamed}}) : (Rows{{0, 21}, {1, ann}})) << context;
        EXPECT_EQ(rows("select feature_index, x, y from face_feature where face_index = 1 order by feature_index"),
                  annPoints);
        mStore->deleteOrphanFaceNameAndExternal();
        EXPECT_EQ(rows("select count(*) from face_name where face_key = " + std::to_string(ann)), (Rows{{1}}));
    }
}

TEST_F(FaceStoringTest, TryHarderMatchesByOverlapWithScoreOne)
{
    previous({{0, kBoxA, 900, 11}, {1, kBoxB, 900, 12}});
    mSender.mAnswers[0] = {0, 100};  // not asked with try harder
    ASSERT_TRUE(detect(faceList({{0, CGRectMake(0.52, 0.1, 0.2, 0.2)}}), "FR_TRYHARDER_CONTEXT"));
    EXPECT_EQ(faces(), (Rows{{0, 11}, {2, 12}}));
}

TEST_F(FaceStoringTest, AbsentFaceListLeavesThePhotoAsItWas)
{
    previous({{0, kBoxA, 900, 11}});
    EXPECT_TRUE(detect(nullptr));
    EXPECT_EQ(faces(), (Rows{{0, 11}}));
    EXPECT_EQ(rows("select state from upgrade_detect where image_key = 1"), (Rows{{10}}));
}

TEST_F(FaceStoringTest, TilesOfIndexesThatAreGoneAreDeleted)
{
    previous({{0, kBoxA, 900, 11}, {1, kBoxB, 900, 12}});
    mkdir((mFolder / "tiles").c_str(), 0755);
    for (const char *name : {"1_0.jpg", "1_1.jpg", "2_0.jpg"})
        std::ofstream(mFolder / ("tiles/" + std::string(name))) << "tile";
    mSender.mAnswers[0] = {0, 900};
    ASSERT_TRUE(detect(faceList({{0, kBoxA}})));
    EXPECT_EQ(faces(), (Rows{{2, 11}}));
    EXPECT_NE(access((mFolder / "tiles/1_0.jpg").c_str(), F_OK), 0);
    EXPECT_NE(access((mFolder / "tiles/1_1.jpg").c_str(), F_OK), 0);
    EXPECT_EQ(access((mFolder / "tiles/2_0.jpg").c_str(), F_OK), 0);  // another photo's tile
}

// Each stored detection makes the tiles of the faces it stored: a face found
// again gets the tile of its new index, the old index's tile goes.
TEST_F(FaceStoringTest, StoredDetectionMakesTheTilesOfItsFaces)
{
    KRInstallImageServices();
    mkdir((mFolder / "tiles").c_str(), 0755);
    CGImageRef photo = opaqueImage(640, 480, [](size_t, size_t) { return std::array<uint8_t, 3>{90, 120, 150}; });
    mLibrary->mTileImages[kPhoto] = photo;
    previous({{0, kBoxA, 900, 11}, {1, kBoxB, 900, 12, false, false, true}});
    EXPECT_EQ(access((mFolder / "tiles/1_0.jpg").c_str(), F_OK), 0);
    EXPECT_NE(access((mFolder / "tiles/1_1.jpg").c_str(), F_OK), 0);  // ignored: no tile
    mSender.mAnswers[0] = {0, 900};
    ASSERT_TRUE(detect(faceList({{0, kBoxA}})));
    EXPECT_EQ(faces(), (Rows{{2, 11}}));
    EXPECT_NE(access((mFolder / "tiles/1_0.jpg").c_str(), F_OK), 0);
    // kBoxA is (0.1, 0.7, 0.2, 0.2) from the top; padded and shifted inside,
    // (0, 0.56, 0.44, 0.44): pixels 0-282 by 268-480, a square of 212.
    FILE *p = popen(("djpeg -ppm '" + (mFolder / "tiles/1_2.jpg") + "' | head -c 15").c_str(), "r");
    ASSERT_TRUE(p);
    char header[16] = {};
    EXPECT_EQ(fread(header, 1, 15, p), 15u);
    pclose(p);
    EXPECT_EQ(std::string(header).substr(0, 11), "P6\n212 212\n");
    EXPECT_EQ(mLibrary->mTileImageUses, 0);
    mLibrary->mTileImages.clear();
    CGImageRelease(photo);
    KRImageServices::setShared(nullptr);
}

// Killed before any storing step or the commit, the photo has its old faces
// (still in detection, so detected again) or its new ones, each with blobs,
// points and published copies.
TEST_F(FaceStoringTest, KilledStoringLeavesTheOldFacesOrTheNew)
{
    const PhotoState before{{{0, 11}, {1, 12}, {2, 13}}, {{0}, {1}, {2}}, {{0, 11}, {1, 11}, {2, 11}}, {{0}, {1}, {2}}, {{10}}};
    const PhotoState after{{{3, 11}, {4, 12}, {5, 13}}, {{3}, {4}, {5}}, {{3, 11}, {4, 11}, {5, 11}}, {{3}, {4}, {5}}, {{1}}};
    int finishedAt = 0, sawNew = 0;
    for (int step = 1; step < 80 && !finishedAt; ++step) {
        ScratchFolder folder;
        {
            FakeFaceLibrary library(folder.path(), {1});
            auto store = openStore(library, folder.str());
            std::swap(mStore, store);
            previous({{0, kBoxA, 900, 11}, {1, kBoxB, 900, 12}, {2, kBoxC, 900, 13}});
            publish({0, 1, 2});
            std::swap(mStore, store);
        }
        ASSERT_EQ(readFiles(folder.str()).faces, before.faces);
        std::string folderVar = "KR_FACE_STORE_KILL_FOLDER=" + folder.str(), killVar = "KR_KILL_AT=" + std::to_string(step),
                    rootVar = "KR_DEFAULTS_ROOT=" + (mFolder / "Preferences");
        std::vector<char *> env = {folderVar.data(), killVar.data(), rootVar.data(), nullptr};
        char filter[] = "--gtest_filter=FaceStoreKillHelper.*";
        char self[] = "/proc/self/exe";
        char *argv[] = {self, filter, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, self, &quiet, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << step;
            finishedAt = step;
        }
        PhotoState s = readFiles(folder.str());
        const PhotoState &expected = s.faces == after.faces ? after : before;
        sawNew += &expected == &after;
        EXPECT_EQ(s.faces, expected.faces) << "step " << step;
        EXPECT_EQ(s.blobs, expected.blobs) << "step " << step;
        EXPECT_EQ(s.points, expected.points) << "step " << step;
        EXPECT_EQ(s.published, expected.published) << "step " << step;
        EXPECT_EQ(s.state, expected.state) << "step " << step;
    }
    EXPECT_GT(finishedAt, 10);  // every storing step was a kill point, and the last run finished
    EXPECT_GE(sawNew, 1);
}

TEST(FaceStoreKillHelper, ReDetectInChild)
{
    const char *folder = getenv("KR_FACE_STORE_KILL_FOLDER");
    if (!folder)
        GTEST_SKIP() << "runs only as the child of KilledStoringLeavesTheOldFacesOrTheNew";
    FakeFaceLibrary library(NSString::stringWithUTF8String(folder), {1});
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;
    options.startWorkQueues = false;
    auto store = NewFaceDetector::detectorWithLibrary(&library, NSString::stringWithUTF8String(folder), options);
    ASSERT_TRUE(store->isOpen());
    ScriptedSender sender;
    for (uint32_t i = 0; i < 3; ++i)
        sender.mAnswers[i] = {i, 900};
    EXPECT_TRUE(store->writeDetectionAndThumbnailInfoOfFaces(faceList({{0, kBoxA}, {1, kBoxB}, {2, kBoxC}}),
                                                             NSNumber::numberWithUnsignedInt(kPhoto), nullptr, &sender,
                                                             "FR_UPGRADE_CONTEXT"_ns));
}
