// A person's stored similar faces: the per-person flags, invalidation, the
// ignores of faces for a seed, the foreground answer and the background load
// over a scripted ranking, one load per seed at a time.
#include "FacePeopleSupport.h"

#include "platform/Foundation/NSNumber.h"

#include <chrono>
#include <condition_variable>

using namespace face_test;

namespace {

// Seed 1 (Ann) with an external face on photo 5; persons 2 and 3 own faces
// on photos 2, 3 and 4; one stored list row is ignored.
const char *const kSeedAndCandidates =
    "insert into face_name (face_key, name, similar_faces_cached) values (1, 'Ann', 0), (2, null, 0), (3, 'Cy', 0);"
    "insert into detected_face (image_key, face_index, face_key, owner_service_key, topLeftX, topLeftY, topRightX, "
    "topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
    "(1, 0, 1, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (5, 0, 1, 1, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(2, 0, 2, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (3, 0, 2, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(4, 1, 3, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3);"
    "insert into similar_faces (seed_face_key, image_key, face_index, face_key, score, ignored) values "
    "(1, 2, 0, 2, 0.7, 0), (1, 3, 0, 2, 0.9, 1), (1, 5, 0, 9, 0.95, 0), (3, 2, 0, 2, 0.5, 1);";

// A store whose ranking is scripted: it answers `ranked` (photo, index,
// person, score) and can be held until released.
class RankingStore : public NewFaceDetector {
public:
    struct Ranked {
        uint32_t photo, index, faceKey;
        float score;
    };
    Ref<NSArray> rankFaceWithKey(uint32_t faceKey, const Ref<NSArray> &photoKeys, Ref<NSArray> *scores,
                                 const Ref<NSString> &context) override
    {
        std::unique_lock<std::mutex> g(mLock);
        ++mRankings;
        mContext = context->UTF8String();
        mChanged.notify_all();
        mChanged.wait_for(g, std::chrono::seconds(10), [&] { return !mHold; });
        if (onRanking)
            onRanking();
        auto paths = NSMutableArray::array();
        auto values = NSMutableArray::array();
        for (const auto &r : ranked) {
            paths->addObject(NSIndexPath::indexPathForPhoto(r.photo, r.index, r.faceKey));
            values->addObject(NSNumber::numberWithFloat(r.score));
        }
        *scores = values;
        return paths;
    }
    void hold(bool on)
    {
        std::lock_guard<std::mutex> g(mLock);
        mHold = on;
        mChanged.notify_all();
    }
    bool waitForRankings(int n)
    {
        std::unique_lock<std::mutex> g(mLock);
        return mChanged.wait_for(g, std::chrono::seconds(10), [&] { return mRankings >= n; });
    }
    int rankings()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mRankings;
    }
    std::vector<Ranked> ranked;
    std::function<void()> onRanking;
    std::string mContext;

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mHold = false;
    int mRankings = 0;
};

std::string describe(const Ref<NSArray> &list)
{
    std::string out;
    if (list)
        for (const auto &item : *list) {
            auto f = kr_cast<KRSimilarFace>(item);
            char line[96];
            snprintf(line, sizeof line, "%d/%d/%d/%.2f%s ", f->imageKey, f->faceIndex, f->faceKey, double(f->score),
                     f->ignored ? "i" : "");
            out += line;
        }
    return out;
}

} // namespace

class SimilarListTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kSeedAndCandidates);
    }
    // A ranking store with its work queues running.
    Ref<RankingStore> rankingStore()
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        auto store = makeRef<RankingStore>();
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        store->initWithDB(mLibrary.get(), mFolder.path(), options);
        mStore = store;
        return store;
    }
};

TEST_F(SimilarListTest, FlagsOfAMissingPersonAreNo)
{
    EXPECT_FALSE(mStore->haveCachedSimilarFacesForFaceKey(99));
    EXPECT_FALSE(mStore->similarFacesOpenForFaceKey(99));
    EXPECT_TRUE(mStore->similarFacesOpenForFaceKey(1));  // the column's default
    mStore->setSimilarFacesOpen(false, 1);
    EXPECT_EQ(value("select similar_faces_open from face_name where face_key = 1"), "0");
    EXPECT_EQ(mStore->personCache()->getPersonForKey(1)->similar_faces_open, 0);
    mStore->setHaveCachedSimilarFaces(true, 2);
    EXPECT_TRUE(mStore->haveCachedSimilarFacesForFaceKey(2));
    EXPECT_EQ(mStore->personCache()->getPersonForKey(2)->similar_faces_cached, 1);
    mStore->setHaveCachedSimilarFaces(true, 99);  // changes no row
    EXPECT_EQ(value("select count(*) from face_name"), "3");
}

TEST_F(SimilarListTest, RepeatedInvalidationsRunOneUpdate)
{
    mStore->invalidateSimilarFacesCaches();
    // Set behind the store's back: a second invalidation in a row does not look.
    ASSERT_EQ(mFiles->exec("update face_name set similar_faces_cached = 1 where face_key = 3;"), SQLITE_OK);
    mStore->invalidateSimilarFacesCaches();
    EXPECT_EQ(value("select similar_faces_cached from face_name where face_key = 3"), "1");
    // Once some person's list is current again, the next invalidation runs.
    mStore->setHaveCachedSimilarFaces(true, 2);
    mStore->invalidateSimilarFacesCaches();
    EXPECT_EQ(value("select count(*) from face_name where similar_faces_cached != 0"), "0");
    EXPECT_EQ(mStore->personCache()->getPersonForKey(2)->similar_faces_cached, 0);
}

TEST_F(SimilarListTest, IgnoringAndWithdrawing)
{
    const struct {
        bool ignore;
        uint32_t photo;
        int32_t faceKey;
        const char *row;  // ignored | face_key | score of (seed 1, photo, 0)
        const char *cached;
    } steps[] = {
        {true, 4, 3, "1|3|NULL", "0"},   // no row: inserted without score
        {true, 4, 7, "1|3|NULL", "0"},   // same value: no write, yet the list is stale
        {false, 4, 8, "0|8|NULL", "1"},  // withdrawn: flag and face key written, the seed's flag left alone
        {false, 6, 2, "0|2|NULL", "1"},  // withdrawing without a row inserts one with 0
    };
    for (const auto &s : steps) {
        given("update face_name set similar_faces_cached = 1 where face_key = 1;");
        mStore->ignoreSimilarFace(s.ignore, 1, int32_t(s.photo), 0, s.faceKey);
        TextRows r = rows("select ignored, face_key, score from similar_faces where seed_face_key = 1 and image_key = " +
                          std::to_string(s.photo));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][0] + "|" + r[0][1] + "|" + r[0][2], s.row);
        EXPECT_EQ(value("select similar_faces_cached from face_name where face_key = 1"), s.cached);
    }
}

TEST_F(SimilarListTest, IgnoreQueries)
{
    given("insert into similar_faces (seed_face_key, image_key, face_index, face_key, ignored) values "
          "(2, 3, 0, 2, 1), (3, 3, 1, 2, 1), (1, 9, 0, 2, 1);");
    Ref<NSMutableDictionary> ignores = mStore->loadSimilarFaceIgnoresForImageKey(3);
    ASSERT_EQ(ignores->count(), 2u);
    EXPECT_EQ(indexesOf(kr_cast<NSIndexSet>(ignores->objectForKey(NSNumber::numberWithInt(0)))),
              (std::set<NSUInteger>{1, 2}));
    EXPECT_EQ(indexesOf(kr_cast<NSIndexSet>(ignores->objectForKey(NSNumber::numberWithInt(1)))),
              (std::set<NSUInteger>{3}));
    EXPECT_EQ(mStore->loadSimilarFaceIgnoresForImageKey(4)->count(), 0u);
    EXPECT_EQ(indexesOf(mStore->faceKeysIgnoredByFaceKey(2)), (std::set<NSUInteger>{1, 2, 3}));
    // The current person of each ignored face; the face on photo 9 is gone.
    given("update detected_face set face_key = 3 where image_key = 3;");
    EXPECT_EQ(indexesOf(mStore->ignoredFaceKeysForFaceKey(1)), (std::set<NSUInteger>{3}));
}

TEST_F(SimilarListTest, ACurrentListPutsExternalFacesFirstOnce)
{
    EXPECT_EQ(mStore->loadSimilarFacesForFaceKey(1), nullptr);  // not current (no queue here: nothing runs)
    given("update face_name set similar_faces_cached = 1 where face_key = 1;");
    // The external face of photo 5 hides the stored row of photo 5; ignored rows are listed.
    EXPECT_EQ(describe(mStore->loadSimilarFacesForFaceKey(1)), "5/0/1/1.00 3/0/2/0.90i 2/0/2/0.70 ");
}

TEST_F(SimilarListTest, BackgroundLoadReplacesTheNonIgnoredRowsAndTellsTheViews)
{
    given("update detected_face set ignore = 1 where image_key = 2;");
    auto seeded = rankingStore();
    seeded->ranked = {{4, 1, 3, 0.8f}, {3, 0, 2, 0.6f}, {5, 0, 1, 0.99f}, {2, 0, 2, 0.4f}};
    FaceMessages messages(kFaceTaskSimilarFaces);
    seeded->backgroundLoadSimilarFacesForFaceKey(1);
    EXPECT_EQ(seeded->mContext, "FR_RANK_CONTEXT");
    // Ignored for the seed (photo 3) or ignored itself (photo 2); photo 5 shows as the external face.
    EXPECT_EQ(rows("select image_key, face_index, face_key, round(score, 2), ignored from similar_faces where "
                   "seed_face_key = 1 order by rowid"),
              (TextRows{{"3", "0", "2", "0.9", "1"},
                        {"5", "0", "1", "1.0", "0"},
                        {"4", "1", "3", "0.8", "0"},
                        {"3", "0", "2", "0.6", "1"},
                        {"2", "0", "2", "0.4", "1"}}));
    EXPECT_EQ(value("select count(*) from similar_faces where seed_face_key = 3"), "1");
    EXPECT_EQ(value("select similar_faces_cached from face_name where face_key = 1"), "1");
    auto got = messages.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(kr_cast<NSNumber>(got[0]->valueForKey(kSimilarFacesTestFaceKey))->intValue(), 1);
    EXPECT_EQ(describe(kr_cast<NSArray>(got[0]->valueForKey(kSimilarFacesResults))),
              "5/0/1/1.00 4/1/3/0.80 3/0/2/0.60i 2/0/2/0.40i ");
    EXPECT_TRUE(got[0]->valueForKey(kImageDbKey));
    // Now current: the foreground answers from the rows.
    EXPECT_EQ(describe(seeded->loadSimilarFacesForFaceKey(1)), "5/0/1/1.00 3/0/2/0.90i 4/1/3/0.80 3/0/2/0.60i 2/0/2/0.40i ");
}

TEST_F(SimilarListTest, APersonRemovedDuringTheRankingLeavesTheTableAlone)
{
    auto store = rankingStore();
    store->ranked = {{4, 1, 3, 0.8f}};
    store->onRanking = [&] { store->personCache()->removePersonForKey(1); };
    FaceMessages messages(kFaceTaskSimilarFaces);
    const std::string before = value("select group_concat(image_key || ':' || ignored) from similar_faces");
    store->backgroundLoadSimilarFacesForFaceKey(1);
    EXPECT_EQ(value("select group_concat(image_key || ':' || ignored) from similar_faces"), before);
    EXPECT_EQ(messages.received().size(), 0u);
    store->backgroundLoadSimilarFacesForFaceKey(99);  // no such person: no ranking at all
    EXPECT_EQ(store->rankings(), 1);
}

// The similar-faces queue's thread runs the loads.
class SimilarListThreadTest : public SimilarListTest {};

TEST_F(SimilarListThreadTest, OneLoadPerSeedIsPendingAtATime)
{
    auto store = rankingStore();
    store->hold(true);
    EXPECT_EQ(store->loadSimilarFacesForFaceKey(1), nullptr);
    ASSERT_TRUE(store->waitForRankings(1));
    EXPECT_EQ(store->loadSimilarFacesForFaceKey(1), nullptr);  // running: nothing new
    EXPECT_EQ(store->loadSimilarFacesForFaceKey(3), nullptr);  // waits behind it
    EXPECT_EQ(store->loadSimilarFacesForFaceKey(3), nullptr);  // waiting: moved, not added
    store->hold(false);
    ASSERT_TRUE(store->waitForRankings(2));
    for (int i = 0; i < 100 && !store->haveCachedSimilarFacesForFaceKey(3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(store->haveCachedSimilarFacesForFaceKey(3));
    EXPECT_TRUE(store->haveCachedSimilarFacesForFaceKey(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(store->rankings(), 2);
}
