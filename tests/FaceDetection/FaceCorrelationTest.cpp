// Recognition albums and the correlation of faces into persons, over the
// scripted vendor library. Thresholds are the engine's defaults (600, 700,
// 800; 50 and 250 faces a person).
#include "FaceEngineSupport.h"

#include <cstring>

using namespace face_test;

namespace {

using Events = std::vector<std::string>;

class FaceAlbumsTest : public ScriptedVendorTest {
protected:
    Ref<FaceRecognitionManager> engine = makeRef<FaceRecognitionManager>();
    CorrelationAlbums albums;
};

class FaceCorrelationTest : public ScriptedVendorTest {
protected:
    Ref<FaceRecognitionManager> engine = makeRef<FaceRecognitionManager>();
    RecordingDelegate delegate;

    bool run(std::initializer_list<uint32_t> photos)
    {
        engine->beginCorrelationWithDelegate(&delegate, nullptr);
        bool done = engine->performCorrelationOfFacesInPhotos(photoKeys(photos), &delegate, nullptr);
        engine->endCorrelationWithDelegate(&delegate, nullptr);
        return done;
    }
};

// Same capture time, exposure and colours: the pre-correlation of two such faces is 1.0.
void sameCircumstances(FaceRecognitionInfo &face)
{
    float bins[256] = {};
    bins[0] = bins[64] = bins[128] = bins[192] = 1;
    face.m_faceHistogram64Data = NSData::dataWithBytes(bins, sizeof bins);
    face.m_imageDate = 1000, face.m_imageExposureValue = 10;
}

} // namespace

TEST_F(FaceAlbumsTest, TenFacesFillAUserAndTheEleventhStartsAnother)
{
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(engine->_addFace(faceRecord(1, uint32_t(i), 7, "f" + std::to_string(i)).get(), albums));
    ASSERT_EQ(albums.size(), 1u);
    const auto &users = vendor.albums.at(albums[0]->hAlbum()).users;
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].size(), 10u);
    EXPECT_EQ(users[1], std::vector<std::string>{"f10"});
    EXPECT_EQ(albums[0]->m_faceKeyToUserIndexMap.count(7), 2u);
    EXPECT_EQ(engine->_numberOfFacesWithFaceKey(7, albums), 11u);
    EXPECT_EQ(vendor.albums.at(albums[0]->hAlbum()).maxUsers, 1000);
    EXPECT_EQ(vendor.albums.at(albums[0]->hAlbum()).maxEntries, 10);
}

TEST_F(FaceAlbumsTest, TheThousandAndFirstUserOpensASecondAlbum)
{
    for (uint32_t k = 1; k <= 1001; ++k)
        ASSERT_TRUE(engine->_addFace(faceRecord(k, 0, k, "k" + std::to_string(k)).get(), albums));
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(vendor.albums.at(albums[0]->hAlbum()).users.size(), 1000u);
    EXPECT_EQ(vendor.albums.at(albums[1]->hAlbum()).users, (std::vector<std::vector<std::string>>{{"k1001"}}));
    auto it = albums[1]->m_faceKeyToUserIndexMap.find(1001);
    ASSERT_NE(it, albums[1]->m_faceKeyToUserIndexMap.end());
    EXPECT_EQ(it->second, 0u);
}

TEST_F(FaceAlbumsTest, FailuresRegisterNothingAndAreLogged)
{
    struct Case {
        const char *call;
        std::string logged;
    } cases[] = {
        {"SetFaceDataBuffer", "VFACE_SetFaceDataBuffer1("},
        {"RegistAlbum", "VFACE_RegistAlbum("},
        {"QueryRegistUserNum", "VFACE_QueryRegistUserNum("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        CorrelationAlbums list;
        vendor.failures = {{c.call, 9}};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(engine->_addFace(faceRecord(1, 0, 3, "a").get(), list));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Face\t\tMatching\t3\t" + c.logged), std::string::npos) << out;
        EXPECT_NE(out.find("failed with 9\n"), std::string::npos) << out;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(list[0]->m_faceKeyToUserIndexMap.empty());
        EXPECT_TRUE(list[0]->m_userIndexToFaceRecognitionInfoMap.empty());
    }
    vendor.failures.clear();
    EXPECT_FALSE(engine->_addFace(faceRecord(1, 0, 3, "").get(), albums));  // no recognition data
    EXPECT_TRUE(albums.empty());
    EXPECT_EQ(vendor.liveFaceData(), 1u);  // only the engine's own handle: temporaries are deleted
}

TEST_F(FaceAlbumsTest, AKeyChangeMovesUsersAndTheirFaces)
{
    auto a = faceRecord(1, 0, 5, "a"), b = faceRecord(2, 0, 5, "b"), c = faceRecord(3, 0, 6, "c");
    for (const auto &f : {a, b, c})
        ASSERT_TRUE(engine->_addFace(f.get(), albums));
    EXPECT_EQ(engine->_changeFaceKey(5, 5, albums), 0u);
    EXPECT_EQ(engine->_changeFaceKey(5, 6, albums), 1u);
    EXPECT_EQ(a->m_faceKey, 6u);
    EXPECT_EQ(b->m_faceKey, 6u);
    EXPECT_EQ(engine->_numberOfFacesWithFaceKey(6, albums), 3u);
    EXPECT_EQ(engine->_facesWithFaceKey(5, albums).size(), 0u);
    EXPECT_FALSE(engine->_removeFace(a.get(), albums));
    EXPECT_EQ(engine->_numberOfFacesWithFaceKey(6, albums), 3u);
}

TEST_F(FaceCorrelationTest, TheThresholdRisesWithThePersonsFaces)
{
    const std::pair<NSUInteger, float> table[] = {{0, 700}, {10, 700}, {50, 700}, {51, 700.5f},
                                                  {150, 750}, {250, 800}, {1000, 800}};
    for (const auto &[n, t] : table)
        EXPECT_FLOAT_EQ(engine->correlationThresholdForFaceCount(n), t) << n;
}

TEST_F(FaceCorrelationTest, A650MatchIsAcceptedOnlyWithFullPreCorrelation)
{
    struct Case {
        bool sameCircumstances;
        Events merges;
    } cases[] = {{true, {"merge a>b"}}, {false, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sameCircumstances);
        delegate = RecordingDelegate();
        vendor.score("a", "b", 650);
        auto a = faceRecord(1, 0, 1, "a"), b = faceRecord(2, 0, 2, "b");
        if (c.sameCircumstances) {
            sameCircumstances(*a);
            sameCircumstances(*b);
        }
        delegate.facesByPhoto = {{1, {a}}, {2, {b}}};
        EXPECT_TRUE(run({1, 2}));
        EXPECT_EQ(delegate.eventsStartingWith("merge"), c.merges);
        EXPECT_EQ(b->m_faceBestCorrelationScore, 0.65f);
        EXPECT_EQ(b->m_bestCorrelatedFace, a.get());
        EXPECT_EQ(a->m_faceKey, c.sameCircumstances ? 2u : 1u);
    }
}

TEST_F(FaceCorrelationTest, TheRunTellsTheDelegateInOrder)
{
    vendor.score("a", "b", 750);
    delegate.facesByPhoto = {{1, {faceRecord(1, 0, 1, "a")}}, {2, {faceRecord(2, 0, 2, "b")}}};
    EXPECT_TRUE(run({1, 0, 2}));
    EXPECT_EQ(delegate.events, (Events{"start 2", "completed a", "release 1", "item 0/3 phase 3", "item 1/3 phase 3",
                                       "log a b 0.750 {no EXIF} {VFACE match ≥ 700}", "merge a>b", "completed b", "release 2",
                                       "item 2/3 phase 3", "end 2"}));
    EXPECT_TRUE(engine->correlationAlbums().empty());
    EXPECT_EQ(engine->forbiddenAssociations()->count(), 0u);
    EXPECT_EQ(vendor.albums.size(), 0u);  // freed at the end of the run
}

TEST_F(FaceCorrelationTest, TheDelegatesAbortEndsTheRun)
{
    delegate.facesByPhoto = {{1, {faceRecord(1, 0, 1, "a")}}, {2, {faceRecord(2, 0, 2, "b")}}};
    delegate.abortAfter = [](NSUInteger i) { return i == 0; };
    EXPECT_FALSE(run({1, 2}));
    EXPECT_TRUE(delegate.eventsStartingWith("release 2").empty());
}

TEST_F(FaceCorrelationTest, TwoSeedsOfAPhotoClaimingOneFaceLeaveItToTheBetter)
{
    struct Case {
        int32_t b, c;
        Events expected;
    } cases[] = {
        {750, 800, {"log a c 0.750 {weaker cross match discarded (old)}", "merge a>c"}},
        {800, 750, {"log a c 0.750 {weaker cross match discarded (new)}", "merge a>b"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.b);
        delegate = RecordingDelegate();
        vendor.score("a", "b", k.b);
        vendor.score("a", "c", k.c);
        delegate.facesByPhoto = {{1, {faceRecord(1, 0, 1, "a")}},
                                 {2, {faceRecord(2, 0, 2, "b"), faceRecord(2, 1, 3, "c")}}};
        EXPECT_TRUE(run({1, 2}));
        Events seen;
        for (const auto &e : delegate.events)
            if (e.find("discarded") != std::string::npos || e.rfind("merge", 0) == 0)
                seen.push_back(e);
        EXPECT_EQ(seen, k.expected);
    }
}

TEST_F(FaceCorrelationTest, FacesOnceInOnePhotoAreNeverMerged)
{
    // a and b share photo 1; c (photo 2) takes a into its person; d, of c's
    // person, then matches b well, but b's person once stood beside a's.
    vendor.score("a", "c", 900);
    vendor.score("b", "d", 900);
    auto d = faceRecord(3, 0, 3, "d");
    delegate.facesByPhoto = {{1, {faceRecord(1, 0, 1, "a"), faceRecord(1, 1, 2, "b")}},
                             {2, {faceRecord(2, 0, 3, "c")}},
                             {3, {d}}};
    EXPECT_TRUE(run({1, 2, 3}));
    EXPECT_EQ(delegate.eventsStartingWith("merge"), (Events{"merge a>c"}));
    EXPECT_EQ(delegate.eventsStartingWith("log b d"), (Events{"log b d 0.900 {no EXIF} {VFACE match ≥ 700}"}));
}

TEST_F(FaceCorrelationTest, TestCorrelationScoresAgainstAFreshAlbum)
{
    auto face = faceRecord(9, 0, 9, "x");
    auto a = faceRecord(1, 0, 1, "a"), b = faceRecord(2, 0, 2, "b");
    vendor.score("x", "b", 820);
    vendor.score("x", "a", 300);
    NSUInteger index = 77;
    EXPECT_EQ(engine->testCorrelateFace(face.get(), NSArray::arrayWithObjects(a, face), &index), 1.0f);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(engine->testCorrelateFace(face.get(), NSArray::array(), &index), 0.0f);
    EXPECT_EQ(index, NSUInteger(NSNotFound));
    EXPECT_FLOAT_EQ(engine->testCorrelateFace(face.get(), NSArray::arrayWithObjects(a, b), &index), 0.82f);
    EXPECT_EQ(index, 1u);
    // A face without recognition data has no user in the album: the answer
    // is still the best face's place in the list.
    auto drawn = faceRecord(3, 0, 3, "d");
    drawn->m_faceData = nullptr;
    EXPECT_FLOAT_EQ(engine->testCorrelateFace(face.get(), NSArray::arrayWithObjects(drawn, a, b), &index), 0.82f);
    EXPECT_EQ(index, 2u);
    vendor.failures = {{"Identify", 4}};
    EXPECT_EQ(engine->testCorrelateFace(face.get(), NSArray::arrayWithObjects(a, b), &index), 0.0f);
    EXPECT_EQ(index, NSUInteger(NSNotFound));
    EXPECT_TRUE(vendor.albums.empty());
    EXPECT_EQ(vendor.liveFaceData(), 1u);
}

TEST_F(FaceCorrelationTest, TheReverseCheckTakesTheFirstAlbumAboveTheStandardThreshold)
{
    auto face = faceRecord(9, 0, 9, "x");
    auto same = faceRecord(9, 0, 9, "x2");  // its own key: left out
    auto a = faceRecord(1, 0, 1, "a"), b = faceRecord(2, 0, 2, "b");
    vendor.score("x", "a", 690);
    vendor.score("x", "b", 720);
    vendor.score("x", "x2", 999);
    EXPECT_FLOAT_EQ(engine->_matchFace(face.get(), {face, same, a, b}, &delegate, nullptr), 0.72f);
    EXPECT_EQ(delegate.eventsStartingWith("log"), (Events{"log x x 0.720 {reverse pass}"}));
    vendor.score("x", "b", 699);
    EXPECT_EQ(engine->_matchFace(face.get(), {a, b}, &delegate, nullptr), 0.0f);
}

TEST_F(FaceCorrelationTest, AMatchInfoIsFoundByItsFaceOrItsFacesKey)
{
    auto a = faceRecord(1, 0, 5, "a"), b = faceRecord(2, 0, 5, "b"), c = faceRecord(3, 0, 6, "c");
    std::vector<Ref<MatchInfo>> infos = {MatchInfo::matchInfoWithFace(a, 0.7f, 0, -1),
                                         MatchInfo::matchInfoWithFace(c, 0.8f, 0, -1)};
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithFace(a.get(), infos, false), infos[0]);
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithFace(b.get(), infos, false), nullptr);
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithFace(b.get(), infos, true), infos[0]);
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithFace(faceRecord(4, 0, 7, "d").get(), infos, true), nullptr);
}
