// The similar-faces query over the scripted vendor library: thresholds 400
// (test), 50 (drop) and 800 (new seed); 250 faces a person at most.
#include "FaceEngineSupport.h"

using namespace face_test;

namespace {

using Events = std::vector<std::string>;

class FaceSimilarFacesTest : public ScriptedVendorTest {
protected:
    Ref<FaceRecognitionManager> engine = makeRef<FaceRecognitionManager>();
    RecordingDelegate delegate;

    // Seeds person 1 with the face "s" (photo 100).
    void seedOneFace()
    {
        delegate.facesByKey[1] = {faceRecord(100, 0, 1, "s")};
        engine->beginSimilarFacesWithDelegate(&delegate, nullptr);
        engine->similarFacesAddSeedFaceKey(1, nullptr, &delegate, nullptr);
    }
    // The search's results as "data score siblings", best first.
    Events search(std::initializer_list<uint32_t> keys)
    {
        Events out;
        if (Ref<NSMutableArray> results = engine->similarFacesWithKeys(photoKeys(keys), 0, &delegate, nullptr))
            for (const auto &item : *results) {
                auto m = kr_cast<MatchInfo>(item);
                out.push_back(dataName(m->m_face.get()) + " " + std::to_string(int(m->m_VFACEScore * 1000 + 0.5f)) +
                              " " + std::to_string(m->m_nbSiblings));
            }
        return out;
    }
};

} // namespace

TEST_F(FaceSimilarFacesTest, DistinctInitialKeysRaiseTheThreshold)
{
    const std::pair<uint32_t, float> table[] = {{1, 400}, {10, 400}, {11, 425}, {12, 425}, {21, 450},
                                                {51, 525}, {100, 525}, {101, 550}, {300, 550}};
    for (const auto &[distinct, threshold] : table) {
        std::vector<Ref<FaceRecognitionInfo>> faces;
        for (uint32_t i = 0; i < distinct; ++i) {
            faces.push_back(faceRecord(i + 1, 0, 1, "f" + std::to_string(i)));
            faces.back()->m_initialFaceKey = 1000 + i;
        }
        delegate.facesByKey[1] = faces;
        engine->beginSimilarFacesWithDelegate(&delegate, nullptr);
        engine->similarFacesAddSeedFaceKey(1, nullptr, &delegate, nullptr);
        EXPECT_EQ(engine->similarFacesAdjustedTestThreshold(), threshold) << distinct;
        engine->endSimilarFacesWithDelegate(&delegate, nullptr);
    }
}

TEST_F(FaceSimilarFacesTest, ABigPersonIsSeededWithOneFacePerInitialKey)
{
    std::vector<Ref<FaceRecognitionInfo>> faces;
    for (uint32_t i = 0; i < 300; ++i) {
        faces.push_back(faceRecord(i + 1, 0, 1, "f" + std::to_string(i)));
        faces.back()->m_initialFaceKey = 1000 + i % 40;
    }
    delegate.facesByKey[1] = faces;
    engine->beginSimilarFacesWithDelegate(&delegate, nullptr);
    engine->similarFacesAddSeedFaceKey(1, NSIndexSet::indexSetWithIndex(9), &delegate, nullptr);
    ASSERT_EQ(engine->seedFaces().size(), 40u);
    EXPECT_EQ(engine->seedFaces().back(), faces[0]);   // the first seeded stays last
    EXPECT_EQ(engine->seedFaces().front(), faces[39]);
    EXPECT_TRUE(engine->excludedFaceKeys()->containsIndex(9));
    EXPECT_EQ(delegate.events, (Events{"start 5", "recent 1 max 0"}));
    // 250 faces or fewer: every face is a seed.
    faces.resize(250);
    delegate.facesByKey[1] = faces;
    engine->beginSimilarFacesWithDelegate(&delegate, nullptr);
    engine->similarFacesAddSeedFaceKey(1, nullptr, &delegate, nullptr);
    EXPECT_EQ(engine->seedFaces().size(), 250u);
}

TEST_F(FaceSimilarFacesTest, WithoutSeedsTheSearchAnswersNilAndTellsNothing)
{
    engine->beginSimilarFacesWithDelegate(&delegate, nullptr);
    delegate.events.clear();
    EXPECT_EQ(engine->similarFacesWithKeys(photoKeys({2, 3}), 0, &delegate, nullptr), nullptr);
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(FaceSimilarFacesTest, TheBetterFaceOfAPhotoReplacesTheFirst)
{
    seedOneFace();
    vendor.score("a", "s", 500);
    vendor.score("b", "s", 700);
    vendor.score("c", "s", 450);
    delegate.facesByKey[2] = {faceRecord(7, 0, 2, "a"), faceRecord(8, 0, 2, "c")};
    delegate.facesByKey[3] = {faceRecord(7, 1, 3, "b")};
    EXPECT_EQ(search({2, 3}), (Events{"b 700 0", "c 450 1"}));
    EXPECT_EQ(delegate.eventsStartingWith("added"), (Events{"added a to s 500", "added c to s 450"}));
    EXPECT_EQ(delegate.eventsStartingWith("replaced"), (Events{"replaced a by b to s 700"}));
    EXPECT_TRUE(engine->excludedFaceKeys()->containsIndex(2));
    EXPECT_TRUE(engine->excludedFaceKeys()->containsIndex(3));
}

TEST_F(FaceSimilarFacesTest, AFaceAbove800JoinsTheSeedsAndCarriesLaterMatches)
{
    seedOneFace();
    vendor.score("f", "s", 850);
    vendor.score("g", "f", 700);  // g alone would score 0 against s
    delegate.facesByKey[2] = {faceRecord(7, 0, 2, "f")};
    delegate.facesByKey[3] = {faceRecord(8, 0, 3, "g")};
    EXPECT_EQ(search({2, 3}), (Events{"f 850 0", "g 700 0"}));
    ASSERT_EQ(engine->seedFaces().size(), 2u);
    EXPECT_EQ(dataName(engine->seedFaces().front().get()), "f");
    EXPECT_EQ(engine->seedFaces().front()->m_faceKey, 2u);  // its own key is put back
}

TEST_F(FaceSimilarFacesTest, ALowFirstScoreEndsThePersonAndExcludesIt)
{
    seedOneFace();
    vendor.score("h", "s", 50);
    vendor.score("i", "s", 900);
    delegate.facesByKey[2] = {faceRecord(7, 0, 2, "h"), faceRecord(8, 0, 2, "i")};
    EXPECT_EQ(search({2, 2}), Events{});
    EXPECT_EQ(vendor.identifyCalls, 1);  // "i" is never tested, and key 2 not again
    EXPECT_TRUE(engine->excludedFaceKeys()->containsIndex(2));
    EXPECT_EQ(delegate.eventsStartingWith("item"), (Events{"item 0/2 phase 5", "item 1/2 phase 5"}));
}

TEST_F(FaceSimilarFacesTest, SkippedFacesAndVendorFailures)
{
    seedOneFace();
    vendor.score("j", "s", 900);
    delegate.facesByKey[2] = {faceRecord(100, 1, 2, "j"),  // in the seed's photo
                              faceRecord(9, 0, 2, "")};    // no recognition data
    delegate.facesByKey[4] = {faceRecord(10, 0, 4, "j")};
    EXPECT_EQ(search({2}), Events{});
    EXPECT_EQ(vendor.identifyCalls, 0);
    EXPECT_TRUE(engine->excludedFaceKeys()->containsIndex(2));
    vendor.failures = {{"SetFaceDataBuffer", 3}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(search({4}), Events{});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Face\t\tTesting \t3\tVFACE_SetFaceDataBuffer4("), std::string::npos) << out;
    EXPECT_FALSE(engine->excludedFaceKeys()->containsIndex(4));  // to be tried again
    engine->endSimilarFacesWithDelegate(&delegate, nullptr);
    EXPECT_EQ(delegate.events.back(), "end 5");
    EXPECT_TRUE(vendor.albums.empty());
}

TEST_F(FaceSimilarFacesTest, FacesOfOnePhotoAreFoundByOwner)
{
    auto a = faceRecord(1, 0, 1, "a"), b = faceRecord(1, 1, 2, "b"), c = faceRecord(2, 0, 3, "c");
    const FaceSet faces = {a, b, c};
    EXPECT_TRUE(FaceRecognitionManager::_samePhotoAsFace(faceRecord(1, 5, 9, "x").get(), faces));
    EXPECT_FALSE(FaceRecognitionManager::_samePhotoAsFace(faceRecord(3, 0, 9, "x").get(), faces));
    EXPECT_EQ(FaceRecognitionManager::_setWithSamePhotoAsFace(faceRecord(1, 5, 9, "x").get(), faces), (FaceSet{a, b}));
    std::vector<Ref<MatchInfo>> infos = {MatchInfo::matchInfoWithFace(c, 0.5f, 0, 0)};
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithSameFaceOwnerAsFace(faceRecord(2, 3, 9, "y").get(), infos), infos[0]);
    EXPECT_EQ(FaceRecognitionManager::_matchInfoWithSameFaceOwnerAsFace(a.get(), infos), nullptr);
}
