// Ranking a person against photos over a scripted engine: the initial
// bucket (faces first given the same person) at 1.0 before the engine's
// matches, the persons excluded from the engine's search, and faces a crop
// cut away left out.
#include "FacePeopleSupport.h"
#include "ScriptedFaceVendor.h"

#include "platform/Foundation/NSNumber.h"

using namespace face_test;

namespace {

// Ann (1) has a face first given person 5; person 5 (unnamed) owns faces on
// photos 3, 4 and 6 (the last cut away); Bob (2, named) shares photo 3;
// persons 8 and 9 are the engine's matches (9's face cut away); person 10's
// face is ignored for Ann.
const char *const kLibrary =
    "insert into face_name (face_key, name) values (1, 'Ann'), (2, 'Bob'), (5, null), (8, null), (9, null), (10, null);"
    "insert into detected_face (image_key, face_index, face_key, initial_face_key, dateCreated, topLeftX, topLeftY, "
    "topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
    "(1, 0, 1, 5, 10, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(3, 0, 5, 5, 100, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (3, 1, 2, 2, 100, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
    "(4, 0, 5, 6, 200, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (6, 0, 5, 5, 50, 1.1, 0.5, 1.3, 0.5, 1.1, 0.3, 1.3, 0.3),"
    "(7, 0, 8, 8, 10, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (7, 1, 10, 10, 10, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
    "(8, 0, 9, 9, 10, 1.1, 0.5, 1.3, 0.5, 1.1, 0.3, 1.3, 0.3);"
    "insert into similar_faces (seed_face_key, image_key, face_index, face_key, ignored) values (1, 7, 1, 10, 1);";

struct EngineLog {
    uint32_t seed = 0;
    std::set<NSUInteger> excluded;
    std::set<NSUInteger> searched;
    bool cachedFacesSeen = false;
};

class MatchingEngine : public IdleEngine {
public:
    explicit MatchingEngine(EngineLog &log) : mLog(log) {}
    void similarFacesAddSeedFaceKey(uint32_t faceKey, const Ref<NSIndexSet> &exclude,
                                    FaceRecognitionManagerDelegate *delegate, const Ref<NSString> &context) override
    {
        mLog.seed = faceKey;
        mLog.excluded = indexesOf(exclude);
        mLog.cachedFacesSeen = delegate->recentFacesWithFaceKey(8, 0, this, context) != nullptr;
    }
    Ref<NSMutableArray> similarFacesWithKeys(const Ref<NSArray> &keys, NSInteger, FaceRecognitionManagerDelegate *,
                                             const Ref<NSString> &) override
    {
        for (const auto &k : *keys)
            mLog.searched.insert(kr_cast<NSNumber>(k)->unsignedIntValue());
        auto matches = NSMutableArray::array();
        for (auto [photo, index, key, score] : {std::tuple{7u, 0u, 8u, 0.7f}, std::tuple{8u, 0u, 9u, 0.6f}}) {
            auto face = makeRef<FaceRecognitionInfo>();
            face->m_owner = photo, face->m_faceIndex = index, face->m_faceKey = key;
            matches->addObject(MatchInfo::matchInfoWithFace(face, score, 0, 0));
        }
        return matches;
    }

private:
    EngineLog &mLog;
};

std::string describe(const Ref<NSArray> &paths, const Ref<NSArray> &scores)
{
    std::string out;
    for (NSUInteger i = 0; i < paths->count(); ++i) {
        auto p = kr_cast<NSIndexPath>(paths->objectAtIndex(i));
        char line[64];
        snprintf(line, sizeof line, "%lu/%lu/%lu=%.2f ", (unsigned long)p->photoKey(), (unsigned long)p->faceIndex(),
                 (unsigned long)p->faceKey(), double(kr_cast<NSNumber>(scores->objectAtIndex(i))->floatValue()));
        out += line;
    }
    return out;
}

} // namespace

class RankingTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kLibrary);
        FaceSetRecognitionEngineFactory([this] { return std::make_unique<MatchingEngine>(mLog); });
    }
    void TearDown() override
    {
        FaceSetRecognitionEngineFactory(nullptr);
        PeopleStoreTest::TearDown();
    }
    EngineLog mLog;
};

TEST_F(RankingTest, TheInitialBucketComesFirstThenTheEnginesVisibleMatches)
{
    Ref<NSArray> scores;
    Ref<NSArray> paths = mStore->rankFaceWithKey(1, mStore->imageKeysWithFaces(), &scores, "FR_RANK_CONTEXT"_ns);
    ASSERT_EQ(paths->count(), scores->count());
    // Person 5's faces newest first (photo 6's is cut away), then person 8's match.
    EXPECT_EQ(describe(paths, scores), "4/0/5=1.00 3/0/5=1.00 7/0/8=0.70 ");
    EXPECT_EQ(mLog.seed, 1u);
    // Ignored for Ann (10), and every person of the bucket faces' photos (3: 5 and Bob; 6: 5).
    EXPECT_EQ(mLog.excluded, (std::set<NSUInteger>{2, 5, 10}));
    // The unnamed persons of the photos and Ann herself are in play.
    EXPECT_EQ(mLog.searched, (std::set<NSUInteger>{1, 5, 8, 9, 10}));
    EXPECT_TRUE(mLog.cachedFacesSeen);
    // The records put in play are gone afterwards.
    EXPECT_EQ(mStore->recentFacesWithFaceKey(8, 0, nullptr, "FR_RANK_CONTEXT"_ns), nullptr);
}

TEST_F(RankingTest, WithoutAnEngineNothingIsRanked)
{
    FaceSetRecognitionEngineFactory(nullptr);
    Ref<NSArray> scores;
    EXPECT_EQ(mStore->rankFaceWithKey(1, mStore->imageKeysWithFaces(), &scores, "FR_RANK_CONTEXT"_ns)->count(), 0u);
    EXPECT_EQ(scores->count(), 0u);
}

TEST_F(RankingTest, ABackgroundLoadStoresTheRanking)
{
    mStore->backgroundLoadSimilarFacesForFaceKey(1);
    EXPECT_EQ(rows("select image_key, face_index, face_key, round(score, 2), ignored from similar_faces where "
                   "seed_face_key = 1 and ignored = 0 order by rowid"),
              (TextRows{{"4", "0", "5", "1.0", "0"}, {"3", "0", "5", "1.0", "0"}, {"7", "0", "8", "0.7", "0"}}));
    EXPECT_EQ(value("select count(*) from similar_faces where seed_face_key = 1 and ignored = 1"), "1");
    EXPECT_TRUE(mStore->haveCachedSimilarFacesForFaceKey(1));
}

// The same ranking on the engine the program installs (a recognition
// manager per request over a scripted vendor library).
class ManagerRankingTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        FaceSetVendorLibrary(&mVendor);
        FaceSetRecognitionEngineFactory(FaceMakeRecognitionManagerEngine);
        given("insert into face_name (face_key, name) values (1, 'Ann'), (8, null), (9, null);"
              "insert into detected_face (image_key, face_index, face_key, initial_face_key, dateCreated, topLeftX, "
              "topLeftY, topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
              "(1, 0, 1, 1, 10, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (7, 0, 8, 8, 10, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, "
              "0.3, 0.3), (8, 0, 9, 9, 10, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3);"
              "insert into aux.detected_face_blob (image_key, face_index, recogBuffer) values (1, 0, cast('ann' as "
              "blob)), (7, 0, cast('ann-again' as blob)), (8, 0, cast('someone' as blob));");
        mVendor.score("ann", "ann-again", 900);
        mVendor.score("ann", "someone", 100);
    }
    void TearDown() override
    {
        FaceSetRecognitionEngineFactory(nullptr);
        FaceSetVendorLibrary(nullptr);
        PeopleStoreTest::TearDown();
    }
    ScriptedFaceVendor mVendor;
};

TEST_F(ManagerRankingTest, TheInstalledEngineFindsTheLikeFaceOnly)
{
    Ref<NSArray> scores;
    Ref<NSArray> paths = mStore->rankFaceWithKey(1, mStore->imageKeysWithFaces(), &scores, "FR_RANK_CONTEXT"_ns);
    EXPECT_EQ(describe(paths, scores), "7/0/8=0.90 ");
}

TEST_F(ManagerRankingTest, TheInstalledEngineComparesFacesForARedetection)
{
    std::unique_ptr<FaceRecognitionEngine> engine = FaceMakeRecognitionManagerEngine();
    auto face = makeRef<FaceRecognitionInfo>();
    face->m_faceData = NSData::dataWithBytes("ann", 3);
    auto other = makeRef<FaceRecognitionInfo>();
    other->m_faceData = NSData::dataWithBytes("someone", 7);
    auto list = NSMutableArray::array();
    list->addObject(other);
    list->addObject(face);
    NSUInteger best = NSNotFound;
    EXPECT_EQ(engine->testCorrelateFace(face.get(), list, &best), 1.0f);  // the face itself is in the list
    EXPECT_EQ(best, 1u);
    EXPECT_EQ(engine->maxCorrelatedFacesPerPerson(), 250u);
}

namespace {

struct SuggestionLog {
    float threshold = 0;
    NSInteger criteria = -1;
    std::set<NSUInteger> excluded, searched;
};

// Starts at a threshold of 0.5; matches Ann twice, unnamed person 8 and the
// face's own person 5.
class SuggestingEngine : public IdleEngine {
public:
    explicit SuggestingEngine(SuggestionLog &log) : mLog(log) {}
    float similarFacesTestThreshold() const override { return mThreshold; }
    void setSimilarFacesTestThreshold(float v) override { mThreshold = v; }
    void similarFacesAddSeedFaceKey(uint32_t, const Ref<NSIndexSet> &exclude, FaceRecognitionManagerDelegate *,
                                    const Ref<NSString> &) override
    {
        mLog.excluded = indexesOf(exclude);
        mLog.threshold = mThreshold;
    }
    Ref<NSMutableArray> similarFacesWithKeys(const Ref<NSArray> &keys, NSInteger criteria,
                                             FaceRecognitionManagerDelegate *, const Ref<NSString> &) override
    {
        mLog.criteria = criteria;
        for (const auto &k : *keys)
            mLog.searched.insert(kr_cast<NSNumber>(k)->unsignedIntValue());
        auto matches = NSMutableArray::array();
        for (auto [photo, key, score] : {std::tuple{1u, 1u, 0.8f}, std::tuple{7u, 8u, 0.75f}, std::tuple{4u, 5u, 0.7f},
                                         std::tuple{1u, 1u, 0.6f}}) {
            auto face = makeRef<FaceRecognitionInfo>();
            face->m_owner = photo, face->m_faceIndex = 0, face->m_faceKey = key;
            matches->addObject(MatchInfo::matchInfoWithFace(face, score, 0, 0));
        }
        return matches;
    }

private:
    SuggestionLog &mLog;
    float mThreshold = 0.5f;
};

} // namespace

TEST_F(RankingTest, SuggestionsAreNamedPersonsNotOnThePhotoAtAQuarterHigherThreshold)
{
    given("insert into similar_faces (seed_face_key, image_key, face_index, face_key, ignored) values (1, 4, 0, 5, 1);");
    SuggestionLog log;
    FaceSetRecognitionEngineFactory([&log] { return std::make_unique<SuggestingEngine>(log); });
    Ref<NSArray> names = mStore->suggestedFaceNamesForFaceWithKey(5, 3, nullptr, "SUGGEST_FOR_COMPLETE"_ns);
    std::string got;
    for (const auto &item : *names) {
        auto info = kr_cast<FaceInfo>(item);
        got += std::string(info->name->UTF8String()) + "=" + std::to_string(int(info->score * 100 + 0.5f)) + " ";
    }
    EXPECT_EQ(got, "Ann=80 Ann=60 ");  // duplicates stay; unnamed persons never
    EXPECT_FLOAT_EQ(log.threshold, 0.625f);
    EXPECT_EQ(log.criteria, 0);
    EXPECT_EQ(log.searched, (std::set<NSUInteger>{1, 2, 5}));  // every named person, and the face's own
    EXPECT_EQ(log.excluded, (std::set<NSUInteger>{1, 2, 5}));  // Ann ignores 5; Bob is on photo 3 with it
    EXPECT_EQ(mStore->recentFacesWithFaceKey(1, 0, nullptr, "SUGGEST_FOR_COMPLETE"_ns), nullptr);
    auto photos = NSMutableArray::array();
    photos->addObject(NSNumber::numberWithInt(7));
    log.searched.clear();
    mStore->suggestedFaceNamesForFaceWithKey(5, 3, photos, "SUGGEST_FOR_COMPLETE"_ns);
    EXPECT_EQ(log.searched, (std::set<NSUInteger>{5}));  // no named person on photo 7
}
