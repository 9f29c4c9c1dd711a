// People queries: key sets of photos and persons, the named and unnamed
// summaries, the people grid's model, name completion and album titles.
#include "FacePeopleSupport.h"

#include "Utils/PreferenceKeys.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdlib>
#include "platform/Foundation/NSNumber.h"

using namespace face_test;

namespace {

// Ann (1) on photos 1, 2 (2 user-hidden); Åsa (2) on photo 3; an unnamed
// person (3) on photos 4 and 5; an unnamed person (4) whose only face is
// rejected; an unnamed one-face person (5) on photo 6; person 6 named "" on
// photo 7; photo 8 has an unassigned face and an ignored one of Ann.
const char *const kLibrary =
    "insert into face_name (face_key, name, email, full_name, manual_order) values "
    "(1, 'Ann', 'ann@example.com', 'Ann Lee', 2), (2, 'Åsa', 'asa@Example.com', null, 1), (3, null, null, null, 9),"
    "(4, null, null, null, 9), (5, null, null, null, 9), (6, '', null, null, 9), (7, 'Zed', null, 'Anton Zed', 3);"
    "insert into detected_face (image_key, face_index, face_key, confidence, ignore, rejected, topLeftX, topLeftY, "
    "topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
    "(1, 0, 1, 0.9, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (2, 0, 1, 0.8, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(3, 0, 2, 0.8, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (4, 0, 3, 0.7, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(5, 0, 3, 0.9, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (5, 1, 4, 0.9, 0, 1, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
    "(6, 0, 5, 0.9, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (7, 0, 6, 0.9, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
    "(8, 0, 0, 0.9, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3), (8, 1, 1, 0.9, 1, 0, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
    "(9, 0, 7, 0.9, 0, 0, 0.8, 0.5, 1.1, 0.5, 0.8, 0.3, 1.1, 0.3), (9, 1, 7, 0.5, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3);"
    "insert into aux.face_name_blob (face_key) values (1), (2), (3), (4), (5), (6), (7);";

std::vector<Key> keys(const std::unique_ptr<KeySet> &set) { return std::vector<Key>(set->begin(), set->end()); }

std::string infos(const Ref<NSArray> &list)
{
    std::string out;
    for (const auto &item : *list) {
        auto i = kr_cast<FaceInfo>(item);
        out += std::to_string(i->faceKey) + ":" + std::to_string(i->memberFaceCount) + ":" +
               std::to_string(i->keyImageKey) + (i->name ? ":" + i->name->UTF8String() : std::string()) + " ";
    }
    return out;
}

std::string completions(const Ref<NSArray> &items)
{
    std::string out;
    for (const auto &item : *items)
        out += std::to_string(kr_cast<PersonCompletionItem>(item)->faceKey()) + " ";
    return out;
}

// The face keys of the model's persons in its order.
std::string personOrder(const Ref<KRPeopleModel> &model)
{
    std::string out;
    for (int i = 0; i < model->personCount(); ++i)
        out += std::to_string(model->personAtIndex(i)->faceKey) + " ";
    return out;
}

} // namespace

class PeopleQueriesTest : public PeopleStoreTest {
protected:
    void SetUp() override
    {
        PeopleStoreTest::SetUp();
        given(kLibrary);
    }
};

TEST_F(PeopleQueriesTest, KeySetsOfPhotosAndPersons)
{
    EXPECT_EQ(keys(mStore->faceKeysForPhotoKey(8)), (std::vector<Key>{0}));  // unassigned counts, ignored not
    EXPECT_EQ(keys(mStore->faceKeysForPhotoKey(5)), (std::vector<Key>{3, 4}));
    EXPECT_EQ(keys(mStore->photoKeysForFaceKey(1)), (std::vector<Key>{1, 2}));
    EXPECT_EQ(keys(mStore->photoKeysForFaceKeys(KeyMgr::keyMgrWithKey(3))), (std::vector<Key>{4, 5}));
    EXPECT_EQ(keys(mStore->photoKeysForFaceKeys(nullptr)), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto first = mStore->photoKeysForNamedFaces();
    auto second = mStore->photoKeysForNamedFaces();
    EXPECT_NE(first.get(), second.get());  // each answer is the caller's own
    EXPECT_EQ(keys(first), (std::vector<Key>{1, 2, 3, 9}));
    EXPECT_EQ(keys(mStore->photoKeysForUnnamedFaces()), (std::vector<Key>{4, 5, 6, 7}));
    EXPECT_EQ(keys(mStore->photoKeysWithCorrelatedFaces()), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PeopleQueriesTest, RecognitionRecordsOfAPhotoKnowWhetherTheirPersonIsNamed)
{
    Ref<NSArray> faces = mStore->detectedFacesForImageKey(8);
    ASSERT_EQ(faces->count(), 2u);
    EXPECT_FALSE(kr_cast<FaceRecognitionInfo>(faces->objectAtIndex(0))->m_isNamed);
    EXPECT_TRUE(kr_cast<FaceRecognitionInfo>(faces->objectAtIndex(1))->m_isNamed);
    EXPECT_EQ(mStore->detectedFacesForImageKey(99), nullptr);
    auto wanted = NSMutableArray::array();
    wanted->addObject(NSNumber::numberWithInt(6));
    wanted->addObject(NSNumber::numberWithInt(1));
    Ref<NSArray> byKey = mStore->faceRecognitionInfoOrderedByFaceKeyThenDateWithKeys(wanted);
    ASSERT_TRUE(byKey);
    for (const auto &item : *byKey) {
        auto f = kr_cast<FaceRecognitionInfo>(item);
        EXPECT_EQ(f->m_isNamed, f->m_faceKey == 1) << f->m_faceKey;
    }
}

TEST_F(PeopleQueriesTest, UnnamedSummaries)
{
    // Persons 3, 4 (only a rejected face) and 5; person 6's empty name is not NULL.
    EXPECT_EQ(mStore->unnamedFaceCountInImageKeys(nullptr), 3);
    EXPECT_EQ(infos(mStore->unnamedFaceInfoInImageKeys(nullptr)), "3:2:5 5:1:0 ");
    auto photos = NSMutableIndexSet::indexSet();
    photos->addIndex(4);
    EXPECT_EQ(mStore->unnamedFaceCountInImageKeys(photos), 1);
    // The key photo of a limited summary lies in the limit.
    EXPECT_EQ(infos(mStore->unnamedFaceInfoInImageKeys(photos)), "3:2:4 ");
    mLibrary->mHidden = {4, 5};
    EXPECT_EQ(mStore->unnamedFaceCountInImageKeys(nullptr), 1);
    // The plain forms count over every photo.
    EXPECT_EQ(mStore->unnamedFaceCount(), 1);
    EXPECT_EQ(infos(mStore->unnamedFaceInfo()), "5:1:0 ");
    mLibrary->mHidden = {};
    EXPECT_EQ(mStore->unnamedFaceCount(), 3);
    // Person 3's key photo is now the stored one, photo 4 (chosen by the limited summary above).
    EXPECT_EQ(infos(mStore->unnamedFaceInfo()), "3:2:4 5:1:0 ");
}

TEST_F(PeopleQueriesTest, SummariesOfKeysByMemberCountThenKey)
{
    auto wanted = NSMutableIndexSet::indexSet();
    for (NSUInteger k : {7, 5, 3, 1, 4})
        wanted->addIndex(k);
    // Person 1: photos 1, 2 (the ignored face on 8 not counted); 3: photos 4,
    // 5; 4: one rejected face (it counts); 5: one face, so no key photo; 7:
    // photo 9 twice. Equal counts of unnamed summaries go by key.
    EXPECT_EQ(infos(mStore->faceInfoInFaceKeys(wanted)), "1:2:1 3:2:5 7:2:9 4:1:0 5:1:0 ");
    EXPECT_EQ(mStore->faceInfoInFaceKeys(NSIndexSet::indexSet())->count(), 0u);
}

TEST_F(PeopleQueriesTest, DissociatingMovesTheFaceToANewUnnamedPerson)
{
    const int32_t first = mStore->dissociateImageKey(5, 0, true);
    EXPECT_EQ(first, 8);  // after the highest key the file ever gave
    const int32_t second = mStore->dissociateImageKey(4, 0, false);
    EXPECT_EQ(second, 9);
    EXPECT_EQ(rows("select image_key, face_key, initial_face_key from detected_face where image_key in (4, 5) "
                   "and face_index = 0 order by image_key"),
              (TextRows{{"4", "9", "0"}, {"5", "8", "8"}}));
    EXPECT_EQ(rows("select face_key, name from face_name where face_key >= 8 order by face_key"),
              (TextRows{{"8", "NULL"}, {"9", "NULL"}}));
    EXPECT_FALSE(mStore->isFaceKeyNamed(8));
    EXPECT_EQ(cachedFaceKey(5, 0), 8);
    EXPECT_EQ(cachedFaceKey(4, 0), 9);
    // Person 3 lost both faces and is gone, from the file and the cache.
    EXPECT_EQ(value("select count(*) from face_name where face_key = 3"), "0");
    EXPECT_EQ(personName(3), "no person");
}

TEST_F(PeopleQueriesTest, HiddenAndDeletedPhotosAsAKeyList)
{
    EXPECT_EQ(mStore->photoKeyStringForHiddenAndDeletedPhotos()->UTF8String(), "");
    mLibrary->mHidden = {12, 3, 8};
    EXPECT_EQ(mStore->photoKeyStringForHiddenAndDeletedPhotos()->UTF8String(), "3, 8, 12");
    mLibrary->mHidden = {7};
    EXPECT_EQ(mStore->photoKeyStringForHiddenAndDeletedPhotos()->UTF8String(), "7");
}

TEST_F(PeopleQueriesTest, UnnamedSummariesOfEvents)
{
    mLibrary->mEvents = {{20, {4}}, {21, {}}, {22, {4, 5}}};
    auto events = [](std::initializer_list<NSUInteger> keys) {
        auto set = NSMutableIndexSet::indexSet();
        for (NSUInteger k : keys)
            set->addIndex(k);
        return set;
    };
    EXPECT_EQ(mStore->unnamedFaceCountInEventKeys(events({20})), 1);
    EXPECT_EQ(infos(mStore->unnamedFaceInfoInEventKeys(events({20, 40}))), "3:2:4 ");  // 40 is no event
    EXPECT_EQ(mStore->unnamedFaceCountInEventKeys(events({22})), mStore->unnamedFaceCountInImageKeys(events({4, 5})));
    // An event without photos has no unnamed faces (an empty photo set would mean all).
    EXPECT_EQ(mStore->unnamedFaceCountInEventKeys(events({21})), 0);
    EXPECT_EQ(mStore->unnamedFaceInfoInEventKeys(events({21, 40}))->count(), 0u);
}

TEST_F(PeopleQueriesTest, NamedSummary)
{
    mLibrary->mHidden = {3};
    // Ann has two faces (the ignored one does not count), Zed two, person 6 one; Åsa is on a hidden photo.
    EXPECT_EQ(infos(mStore->namedFaceInfo()), "1:2:1:Ann 7:2:9:Zed 6:1:7: ");
}

TEST_F(PeopleQueriesTest, PeopleModelShowsNamedPersonsWithTheirVisibleFaces)
{
    mLibrary->mUserHidden = {2};
    auto describe = [](const Ref<KRPeopleModel> &model) {
        std::string out;
        for (int i = 0; i < model->unfilteredPersonCount(); ++i) {
            auto p = model->unfilteredPersonAtIndex(i);
            out += std::to_string(p->faceKey) + ":" + p->name->UTF8String() + ":" + std::to_string(p->keyImageKey) + "[";
            for (const auto &[photo, index] : p->faces)
                out += std::to_string(photo) + "/" + std::to_string(index) + " ";
            out += "] ";
        }
        return out;
    };
    // Zed's face reaching outside photo 9 is left out; person 6 has an empty name.
    EXPECT_EQ(describe(mStore->peopleModel()), "1:Ann:1[1/0 ] 2:Åsa:3[3/0 ] 7:Zed:9[9/1 ] ");
    NSUserDefaults::standardUserDefaults()->setBool(true, "ShowUserHidden"_ns);
    Ref<KRPeopleModel> model = mStore->peopleModel();
    EXPECT_EQ(describe(model), "1:Ann:1[1/0 2/0 ] 2:Åsa:3[3/0 ] 7:Zed:9[9/1 ] ");
    EXPECT_EQ(model->unfilteredPersonAtIndex(0)->email->UTF8String(), "ann@example.com");
    EXPECT_EQ(model->unfilteredPersonAtIndex(0)->manualOrder, 2);
    EXPECT_TRUE(kr_cast<NSString>(model->database())->isEqualToString("library"_ns));
}

// Photo 9 holds both of Zed's faces, at x 0.8 to 1.1 and 0.1 to 0.3: the
// model asks about each photo once, and the photo's transform decides for
// both faces (halved, both lie inside; moved left by 0.2, only the first).
TEST_F(PeopleQueriesTest, PeopleModelAsksAboutEachPhotoOnceForAllItsFaces)
{
    struct Case {
        CGAffineTransform toCurrent;
        const char *zed;
    } cases[] = {{CGAffineTransformIdentity, "9/1 "},
                 {CGAffineTransformMakeScale(0.5, 0.5), "9/0 9/1 "},
                 {CGAffineTransformMakeTranslation(-0.2, 0), "9/0 "}};
    for (const Case &c : cases) {
        mLibrary->mTransforms[9] = c.toCurrent;
        mLibrary->mShownAsks.clear();
        Ref<KRPeopleModel> model = mStore->peopleModel();
        KRPersonInfo *zed = model->personWithFaceKey(7);
        ASSERT_TRUE(zed) << c.zed;
        std::string faces;
        for (const auto &[photo, index] : zed->faces)
            faces += std::to_string(photo) + "/" + std::to_string(index) + " ";
        EXPECT_EQ(faces, c.zed);
        for (const auto &[photo, asks] : mLibrary->mShownAsks)
            EXPECT_EQ(asks, 1) << "photo " << photo << " asked " << asks << " times";
        EXPECT_EQ(mLibrary->mShownAsks.count(9), 1u);
    }
}

// Faces stored out of person and photo order: each person's faces come by
// photo key, and two faces of one photo in the order of their rows (2/6
// before 2/5), as the joined query sorted by person and photo gives them.
TEST_F(PeopleQueriesTest, PeopleModelOrdersFacesByPhotoAndFacesOfAPhotoByTheirRows)
{
    given("insert into detected_face (image_key, face_index, face_key, confidence, ignore, rejected, topLeftX, "
          "topLeftY, topRightX, topRightY, bottomLeftX, bottomLeftY, bottomRightX, bottomRightY) values "
          "(2, 6, 7, 0.5, 0, 0, 0.1, 0.5, 0.3, 0.5, 0.1, 0.3, 0.3, 0.3),"
          "(2, 5, 7, 0.5, 0, 0, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
          "(1, 4, 1, 0.5, 0, 0, 0.5, 0.5, 0.7, 0.5, 0.5, 0.3, 0.7, 0.3),"
          "(1, 2, 7, 0.5, 0, 0, 0.4, 0.5, 0.5, 0.5, 0.4, 0.3, 0.5, 0.3);");
    EXPECT_EQ(rows("select df.image_key || '/' || df.face_index from detected_face as df, face_name as fn where "
                   "df.face_key = fn.face_key and df.ignore = 0 and fn.name notnull and fn.face_key = 7 "
                   "order by df.face_key asc, df.image_key asc"),
              (TextRows{{"1/2"}, {"2/6"}, {"2/5"}, {"9/0"}, {"9/1"}}));
    Ref<KRPeopleModel> model = mStore->peopleModel();
    auto faces = [&](int32_t faceKey) {
        KRPersonInfo *person = model->personWithFaceKey(faceKey);
        std::string out;
        for (const auto &[photo, index] : person ? person->faces : KRFaceList{})
            out += std::to_string(photo) + "/" + std::to_string(index) + " ";
        return out;
    };
    EXPECT_EQ(faces(1), "1/0 1/4 2/0 ");
    EXPECT_EQ(faces(7), "1/2 2/6 2/5 9/1 ");  // 9/0 reaches outside its photo
    EXPECT_EQ(faces(2), "3/0 ");
}

// A face row the face cache does not hold has no rectangle and so reaches
// nowhere outside: Zed's face at x 0.8 to 1.1 on photo 9 stands once the
// cache lets go of it (face.db keeps the row); a shown one stays.
TEST_F(PeopleQueriesTest, PeopleModelKeepsAFaceTheCacheDoesNotHold)
{
    auto zedFaces = [&] {
        Ref<KRPeopleModel> model = mStore->peopleModel();
        KRPersonInfo *zed = model->personWithFaceKey(7);
        std::string faces;
        for (const auto &[photo, index] : zed ? zed->faces : KRFaceList{})
            faces += std::to_string(photo) + "/" + std::to_string(index) + " ";
        return faces;
    };
    EXPECT_EQ(zedFaces(), "9/1 ");
    mStore->detectedFaceCache()->removeDetectedFaceForImage(9, 0);
    EXPECT_EQ(zedFaces(), "9/0 9/1 ");
    mStore->detectedFaceCache()->removeDetectedFaceForImage(9, 1);
    EXPECT_EQ(zedFaces(), "9/0 9/1 ");
}

// Ann's faces: photo 1 (confidence 0.9), photo 2 (0.8), an ignored one on
// photo 8. Her key photo in the model is the stored one while a face of hers
// that is not ignored lies in it and the photo is neither hidden nor
// deleted; else her most confident face on a shown photo, which face.db then
// keeps; with none, 0 and face.db unchanged.
TEST_F(PeopleQueriesTest, PeopleModelKeyPhotosAreTheStoredOnesWhileTheyHoldAShownFace)
{
    struct Case {
        const char *stored;
        std::set<uint32_t> hidden;
        uint32_t shown;
        const char *kept;
    } cases[] = {
        {"2", {}, 2, "2"},      // stored and shown
        {"1", {2}, 1, "1"},     // another photo hidden: the stored one stays
        {"2", {2}, 1, "1"},     // stored photo hidden: the most confident shown face
        {"2", {1}, 2, "2"},
        {"8", {}, 1, "1"},      // her face there is ignored
        {"5", {}, 1, "1"},      // no face of hers there
        {"0", {}, 1, "1"},      // none stored
        {"NULL", {}, 1, "1"},
        {"1", {1, 2}, 0, "1"},  // no shown face: nothing found, nothing stored
    };
    for (const Case &c : cases) {
        mLibrary->mHidden = c.hidden;
        given(std::string("update face_name set key_image_key = ") + c.stored + " where face_key = 1;");
        Ref<KRPeopleModel> model = mStore->peopleModel();
        KRPersonInfo *ann = model->personWithFaceKey(1);
        ASSERT_TRUE(ann) << c.stored;
        EXPECT_EQ(ann->keyImageKey, c.shown) << "stored " << c.stored << ", " << c.hidden.size() << " hidden";
        EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), c.kept) << "stored " << c.stored;
    }
    // Zed's stored key photo is none: his more confident face (on photo 9,
    // the one reaching outside it) gives it; Åsa's only photo gives hers.
    mLibrary->mHidden = {};
    given("update face_name set key_image_key = 0 where face_key in (2, 7);");
    Ref<KRPeopleModel> model = mStore->peopleModel();
    EXPECT_EQ(model->personWithFaceKey(7)->keyImageKey, 9u);
    EXPECT_EQ(model->personWithFaceKey(2)->keyImageKey, 3u);
    EXPECT_EQ(rows("select face_key, key_image_key from face_name where face_key in (2, 7) order by face_key"),
              (TextRows{{"2", "3"}, {"7", "9"}}));
}

// A face a web service gave stands among no person's faces in the model,
// but the key photo lookup does not ask where a face came from: Ann's
// stored key photo 2, where her only face is such a one, stays hers.
TEST_F(PeopleQueriesTest, PeopleModelLeavesOutFacesOfServicesButKeepsAStoredKeyPhotoOfOne)
{
    given("update detected_face set owner_service_key = 3 where image_key = 2 and face_key = 1;"
          "update face_name set key_image_key = 2 where face_key = 1;");
    struct Case {
        const char *owner;  // of Ann's face on photo 1
        const char *faces;
    } cases[] = {{"0", "1/0 "}, {"NULL", "1/0 "}, {"5", ""}};
    for (const Case &c : cases) {
        given(std::string("update detected_face set owner_service_key = ") + c.owner +
              " where image_key = 1 and face_key = 1;");
        Ref<KRPeopleModel> model = mStore->peopleModel();
        KRPersonInfo *ann = model->personWithFaceKey(1);
        if (!*c.faces) {
            EXPECT_FALSE(ann) << "no face of hers left in the model";
            continue;
        }
        ASSERT_TRUE(ann) << c.owner;
        std::string faces;
        for (const auto &[photo, index] : ann->faces)
            faces += std::to_string(photo) + "/" + std::to_string(index) + " ";
        EXPECT_EQ(faces, c.faces) << "owner " << c.owner;
        EXPECT_EQ(ann->keyImageKey, 2u) << "owner " << c.owner;
        EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), "2");
    }
}

// A model read after another takes the other's strings only where the
// column holds the same plain text: changed texts, texts beyond ASCII and a
// string that can still change are read anew.
TEST_F(PeopleQueriesTest, PeopleModelReadAfterAnotherTakesOnlyItsUnchangedStrings)
{
    auto texts = [](const Ref<KRPeopleModel> &model) {
        std::string out;
        for (int i = 0; i < model->unfilteredPersonCount(); ++i) {
            KRPersonInfo *p = model->unfilteredPersonAtIndex(i);
            out += std::to_string(p->faceKey) + ":" + p->name->UTF8String() + ":" + p->email->UTF8String() + ":" +
                   p->fullName->UTF8String() + " ";
        }
        return out;
    };
    Ref<KRPeopleModel> earlier = mStore->peopleModel();
    Ref<NSMutableString> zed = NSMutableString::stringWithUTF8String("Zed");
    earlier->personWithFaceKey(7)->name = zed;
    given("update face_name set name = 'Anne' where face_key = 1;"
          "update face_name set email = 'zed@example.com' where face_key = 7;");
    Ref<KRPeopleModel> model = mStore->peopleModel(earlier.get());
    const char *expected = "1:Anne:ann@example.com:Ann Lee 2:Åsa:asa@Example.com: 7:Zed:zed@example.com:Anton Zed ";
    EXPECT_EQ(texts(model), expected);
    EXPECT_EQ(texts(mStore->peopleModel()), expected);
    KRPersonInfo *ann = model->personWithFaceKey(1), *annBefore = earlier->personWithFaceKey(1);
    ASSERT_TRUE(ann && annBefore);
    EXPECT_EQ(ann->fullName.get(), annBefore->fullName.get());  // "Ann Lee" unchanged: the same string
    EXPECT_EQ(ann->email.get(), annBefore->email.get());
    zed->appendString(" Two"_ns);
    EXPECT_EQ(model->personWithFaceKey(7)->name->UTF8String(), "Zed");
}

TEST_F(PeopleQueriesTest, PeopleModelReadAfterAnotherSortsByTheNamesItHoldsNow)
{
    Ref<KRPeopleModel> earlier = mStore->peopleModel();
    EXPECT_EQ(personOrder(earlier), "1 2 7 ");  // ann, asa, zed
    given("update face_name set name = 'Zoe' where face_key = 1;");
    Ref<KRPeopleModel> model = mStore->peopleModel(earlier.get());
    EXPECT_EQ(personOrder(model), "2 7 1 ");  // asa, zed, zoe
    EXPECT_EQ(model->personWithFaceKey(1)->name->UTF8String(), "Zoe");
    // "Åsa" is not plain ASCII and still the same string.
    EXPECT_EQ(model->personWithFaceKey(2)->name.get(), earlier->personWithFaceKey(2)->name.get());
    given("update face_name set name = 'Abe' where face_key = 7;");
    Ref<KRPeopleModel> next = mStore->peopleModel(model.get());
    next->setSortDirection(1);
    EXPECT_EQ(personOrder(next), "1 2 7 ");  // zoe, asa, abe
    EXPECT_EQ(next->personWithFaceKey(1)->name.get(), model->personWithFaceKey(1)->name.get());
}

TEST_F(PeopleQueriesTest, PeopleModelReadAfterAnotherShowsThePersonsNamedNow)
{
    Ref<KRPeopleModel> earlier = mStore->peopleModel();
    EXPECT_EQ(personOrder(earlier), "1 2 7 ");
    given("update face_name set name = 'ANN' where face_key = 6; update face_name set name = '' where face_key = 2;");
    Ref<KRPeopleModel> model = mStore->peopleModel(earlier.get());
    EXPECT_EQ(personOrder(model), "1 6 7 ");  // ann and ANN fold alike, one face each: by face key
    EXPECT_EQ(personOrder(mStore->peopleModel()), "1 6 7 ");
    given("update face_name set name = '' where face_key = 6; update face_name set name = 'åsa' where face_key = 2;");
    Ref<KRPeopleModel> next = mStore->peopleModel(model.get());
    next->setFilterMode(2);
    EXPECT_EQ(personOrder(next), "1 2 7 ");
    next->setSortDirection(1);
    EXPECT_EQ(personOrder(next), "7 2 1 ");
}

TEST_F(PeopleQueriesTest, PeopleModelWritesItsManualOrderToTheFaceDatabase)
{
    const std::string ordered =
        "select face_key, manual_order from face_name where manual_order < 999999 order by manual_order";
    // By name: Ann (1), Åsa (2), Zed (7); Zed moved to the front.
    Ref<KRPeopleModel> model = mStore->peopleModel();
    std::vector<Key> zed{7};
    model->movePeopleWithKeys(KeyMgr::keyMgrWithKeys(zed.data(), zed.size()).get(), 0);
    EXPECT_EQ(rows(ordered), (TextRows{{"7", "0"}, {"1", "1"}, {"2", "2"}}));
    // Descending by name, copied as the manual order.
    model = mStore->peopleModel();
    model->setSortDirection(1);
    model->copyCurrentOrderToManual();
    EXPECT_EQ(rows(ordered), (TextRows{{"7", "0"}, {"2", "1"}, {"1", "2"}}));
    EXPECT_EQ(model->sortOrder(), 4);
}

TEST_F(PeopleQueriesTest, CompletionsByMatchType)
{
    struct Case {
        const char *name, *email, *fullName;
        int type;
        const char *found;
    } cases[] = {
        // Prefix, "or": names ignoring case and the ring accent, and a full name.
        {"an", nullptr, "an", 1, "1 7 "},
        {"as", nullptr, nullptr, 1, "2 "},
        {"ann", nullptr, nullptr, 3, "1 "},
        {"an", nullptr, nullptr, 3, ""},  // a whole value, not a longer name that begins with it
        {"SA", nullptr, nullptr, 2, "2 "},
        {"n", nullptr, nullptr, 4, "1 "},
        {nullptr, "EXAMPLE", nullptr, 4, "1 2 "},  // LIKE ignores ASCII case
        {nullptr, "ann@example.com", nullptr, 3, "1 "},
        {nullptr, "ann@", nullptr, 3, ""},
        {nullptr, "asa", nullptr, 1, "2 "},
        {nullptr, "%", nullptr, 4, "1 2 "},  // typed wildcards act as wildcards
        {nullptr, nullptr, nullptr, 1, ""},  // no field: the statement does not prepare
        {"an", nullptr, nullptr, 7, ""},     // an unsupported type writes no condition
    };
    for (const auto &c : cases) {
        NewFaceDetector::FaceNameInfo info{c.name ? NSString::stringWithUTF8String(c.name) : nullptr,
                                           c.email ? NSString::stringWithUTF8String(c.email) : nullptr,
                                           c.fullName ? NSString::stringWithUTF8String(c.fullName) : nullptr};
        EXPECT_EQ(completions(mStore->completionsForFaceNameInfo(&info, false, c.type)), c.found)
            << (c.name ? c.name : "-") << " " << (c.email ? c.email : "-") << " " << c.type;
    }
    NewFaceDetector::FaceNameInfo both{"an"_ns, nullptr, "an"_ns};
    EXPECT_EQ(completions(mStore->completionsForFaceNameInfo(&both, true, 1)), "1 ");  // "and": both must match
}

TEST_F(PeopleQueriesTest, CompletionItemsCarryNamesPicturesAndCounts)
{
    // Ann's key face tile: a 6 x 4 JPEG written by python (PPM) and cjpeg.
    const std::string tile = mFolder / "tiles/1_0.jpg";
    const std::string make = "mkdir -p '" + std::string(mFolder / "tiles") +
                             "' && python3 -c \"import sys; open(sys.argv[1], 'wb').write(b'P6 6 4 255\\n' + bytes(72))\" '" +
                             std::string(mFolder / "tile.ppm") + "' && cjpeg '" + std::string(mFolder / "tile.ppm") +
                             "' > '" + tile + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    NewFaceDetector::FaceNameInfo ann{"ann"_ns, nullptr, nullptr};
    Ref<NSArray> items = mStore->completionsForFaceNameInfo(&ann, false, 1);
    ASSERT_EQ(items->count(), 1u);
    auto item = kr_cast<PersonCompletionItem>(items->objectAtIndex(0));
    EXPECT_EQ(item->fullname()->UTF8String(), "Ann Lee");
    EXPECT_EQ(item->email()->UTF8String(), "ann@example.com");
    EXPECT_EQ(item->itemType(), 0);
    EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), "1");  // the look-up stored it
    ASSERT_TRUE(item->image());
    EXPECT_EQ(CGImageGetWidth(item->image()), 6u);
    EXPECT_EQ(CGImageGetHeight(item->image()), 4u);
    KeySet photos{2, 3, 9};
    mStore->computeCountsForCompletions(items, &photos);
    EXPECT_EQ(item->matchCount(), 1);
}

TEST_F(PeopleQueriesTest, AlbumTitles)
{
    auto title = [&](std::vector<Key> keys, bool isAnd) {
        Ref<NSString> t = mStore->albumTitleForPeopleKeys(KeyMgr::keyMgrWithKeys(keys.data(), keys.size()), isAnd);
        return t ? t->UTF8String() : std::string("nil");
    };
    EXPECT_EQ(title({}, true), "");
    EXPECT_EQ(title({1}, true), "Ann");
    EXPECT_EQ(title({3}, true), "");  // stored NULL, read as empty by the cache
    EXPECT_EQ(title({99}, true), "nil");
    EXPECT_EQ(title({1, 2}, true), "Ann and Åsa");
    EXPECT_EQ(title({1, 2}, false), "Ann or Åsa");
    EXPECT_EQ(title({1, 2, 7}, true), "Ann and 2 others");
    EXPECT_EQ(title({1, 2, 7, 3}, false), "Ann or 3 others");
}

namespace {

std::string pathsText(const Ref<NSArray> &paths)
{
    std::string out;
    for (const auto &item : *paths) {
        auto p = kr_cast<NSIndexPath>(item);
        out += std::to_string(p->photoKey()) + "." + std::to_string(p->faceIndex()) + " ";
    }
    return out;
}

std::string numbersText(const Ref<NSArray> &numbers)
{
    std::string out;
    for (const auto &item : *numbers)
        out += std::to_string(kr_cast<NSNumber>(item)->intValue()) + " ";
    return out;
}

Ref<NSArray> numbers(std::initializer_list<int> values)
{
    auto out = NSMutableArray::array();
    for (int v : values)
        out->addObject(NSNumber::numberWithInt(v));
    return out;
}

} // namespace

TEST_F(PeopleQueriesTest, FaceIndexesAndTilePositionsAgreeWithAnOutsideReader)
{
    given("update detected_face set tile_face_position = 3 where image_key = 5 and face_index = 1;"
          "update detected_face set tile_face_position = 7 where image_key = 9 and face_index = 0;");
    const std::string folder = "'" + mFolder.str() + "' ";
    struct Case {
        uint32_t photo;
        int32_t value;  // person, or face index
    };
    for (Case c : {Case{9, 7}, Case{8, 1}, Case{5, 4}, Case{1, 2}, Case{40, 1}}) {
        const std::string args = folder + std::to_string(c.photo) + " " + std::to_string(c.value);
        EXPECT_EQ(std::to_string(mStore->faceIndexForFaceKey(c.value, c.photo)) + "\n", runHelper("face-index " + args))
            << c.photo << " " << c.value;
    }
    for (Case c : {Case{5, 1}, Case{9, 0}, Case{9, 1}, Case{40, 0}}) {
        const std::string args = folder + std::to_string(c.photo) + " " + std::to_string(c.value);
        EXPECT_EQ(std::to_string(mStore->faceThumbnailPositionForImageKey(c.photo, c.value)) + "\n",
                  runHelper("tile-position " + args))
            << c.photo << " " << c.value;
    }
    // Read by hand from the rows above: Ann's ignored face is index 1 of photo 8.
    EXPECT_EQ(mStore->faceIndexForFaceKey(1, 8), 1);
    EXPECT_EQ(mStore->faceThumbnailPositionForImageKey(5, 1), 3);
}

TEST_F(PeopleQueriesTest, LookUpsOfTheCachedFaces)
{
    given("update detected_face set initial_face_key = 3 where image_key in (4, 5);");
    EXPECT_EQ(indexesOf(mStore->faceIndicesForImageKey(8, false)), (std::set<NSUInteger>{0}));
    EXPECT_EQ(indexesOf(mStore->faceIndicesForImageKey(8, true)), (std::set<NSUInteger>{0, 1}));
    EXPECT_EQ(indexesOf(mStore->faceKeysIndexSetForPhotoKey(9)), (std::set<NSUInteger>{7}));
    EXPECT_EQ(numbersText(mStore->faceKeysForPhotosKeys(numbers({1, 3, 6}))), "1 2 5 ");
    EXPECT_EQ(numbersText(mStore->faceKeysForPhotosKeys(nullptr)), "");
    EXPECT_EQ(numbersText(mStore->namedFaceKeysForPhotosKeys(numbers({1, 3, 4, 6}))), "1 2 ");
    EXPECT_EQ(numbersText(mStore->nonNamedFaceKeysForPhotosKeys(numbers({1, 3, 4, 6}))), "3 5 ");
    EXPECT_EQ(pathsText(mStore->facePathsForFaceKey(3)), "4.0 5.0 ");
    EXPECT_EQ(mStore->detectedFacesWithInitialFaceKey(3)->count(), 2u);
    EXPECT_EQ(mStore->detectedFacesWithInitialFaceKey(1)->count(), 0u);
    // Photo 5's second face is rejected: only the full list has it.
    EXPECT_EQ(mStore->detectedFacesForPhotoKey(5)->count(), 1u);
    EXPECT_EQ(mStore->allDetectedFacesForPhotoKey(5)->count(), 2u);
}

TEST_F(PeopleQueriesTest, RemovingAPhotosFacesOrTheirDataLeavesOtherPhotosAndQueuesTheBackup)
{
    given("insert into aux.detected_face_blob (image_key, face_index, recogBuffer) values (4, 0, x'01'), (5, 0, x'02'),"
          "(5, 1, x'03');");
    mFiles->exec("delete from images_needing_backup;");
    mStore->deleteDetectedFacesForImageKey(5);
    EXPECT_EQ(value("select count(*) from detected_face where image_key = 5"), "0");
    EXPECT_EQ(value("select count(*) from detected_face"), "10");
    EXPECT_EQ(value("select count(*) from aux.detected_face_blob where image_key = 5"), "2");  // the data stay
    EXPECT_EQ(cachedFaceKey(5, 0), -1);
    EXPECT_EQ(cachedFaceKey(5, 1), -1);
    EXPECT_EQ(cachedFaceKey(4, 0), 3);
    EXPECT_EQ(rows("select image_key from images_needing_backup"), (TextRows{{"5"}}));

    mFiles->exec("delete from images_needing_backup;");
    mStore->deleteDetectedFacesDataForImageKey(4);
    EXPECT_EQ(rows("select image_key, face_index from aux.detected_face_blob order by image_key, face_index"),
              (TextRows{{"5", "0"}, {"5", "1"}}));
    EXPECT_EQ(value("select face_key from detected_face where image_key = 4"), "3");  // the row stays
    EXPECT_EQ(cachedFaceKey(4, 0), -1);  // the cache no longer has the photo's faces
    EXPECT_EQ(cachedFaceKey(6, 0), 5);
    EXPECT_EQ(rows("select image_key from images_needing_backup"), (TextRows{{"4"}}));

    // A photo without faces changes nothing else.
    mStore->deleteDetectedFacesForImageKey(40);
    mStore->deleteDetectedFacesDataForImageKey(40);
    EXPECT_EQ(value("select count(*) from detected_face"), "10");
    EXPECT_EQ(value("select count(*) from aux.detected_face_blob"), "2");
}

TEST_F(PeopleQueriesTest, PersonCountsWithAndWithoutTheUnnamed)
{
    // Seven persons in all; named with a usable face: Ann, Åsa and Zed
    // (person 6's name is empty).
    EXPECT_EQ(mStore->uniqueFaceCountWithUnnamed(true), 7u);
    EXPECT_EQ(mStore->uniqueFaceCountWithUnnamed(false), 3u);
    EXPECT_EQ(mStore->uniqueFaceCount(), 3u);
    // Zed's face inside the photo is ignored: the other pokes past its right edge (x up to 1.1).
    given("update detected_face set ignore = 1 where image_key = 9 and face_index = 1;");
    EXPECT_EQ(mStore->uniqueFaceCount(), 2u);
    EXPECT_EQ(mStore->uniqueFaceCountWithUnnamed(true), 7u);
    // Åsa's only face ignored as well.
    given("update detected_face set ignore = 1 where image_key = 3;");
    EXPECT_EQ(mStore->uniqueFaceCount(), 1u);
}

TEST_F(PeopleQueriesTest, NamedSummaryOfOnePerson)
{
    auto text = [](const Ref<FaceInfo> &i) {
        if (!i)
            return std::string("nil");
        return std::to_string(i->faceKey) + ":" + std::to_string(i->memberFaceCount) + ":" +
               std::to_string(i->keyImageKey) + "." + std::to_string(i->keyFaceIndex) + ":" +
               (i->name ? i->name->UTF8String() : std::string("nil"));
    };
    // Ann: faces on photos 1 (confidence 0.9) and 2; the ignored one on photo 8 neither counts nor is shown.
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(1)), "1:2:1.0:Ann");
    EXPECT_EQ(value("select key_image_key from face_name where face_key = 1"), "1");  // the choice is stored
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(2)), "2:1:3.0:Åsa");
    // A stored key photo wins over the more confident face.
    given("update face_name set key_image_key = 2 where face_key = 1;");
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(1)), "1:2:2.0:Ann");
    // Zed's key face is the one of Zed on his stored key photo.
    given("update face_name set key_image_key = 9 where face_key = 7;"
          "update detected_face set face_key = 0 where image_key = 9 and face_index = 0;");
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(7)), "7:1:9.1:Zed");
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(99)), "nil");  // no such person
    EXPECT_EQ(text(mStore->namedFaceInfoForFaceKey(0)), "nil");
}

TEST_F(PeopleQueriesTest, HiddenAndDeletedPhotosAsAKeySet)
{
    EXPECT_EQ(indexesOf(mStore->photoKeyIndexSetForHiddenAndDeletedPhotos()), (std::set<NSUInteger>{}));
    mLibrary->mHidden = {12, 3, 8};
    EXPECT_EQ(indexesOf(mStore->photoKeyIndexSetForHiddenAndDeletedPhotos()), (std::set<NSUInteger>{3, 8, 12}));
    // A library that reports nothing (nil) gives an empty set, not nil.
    struct Silent : PeopleLibrary {
        using PeopleLibrary::PeopleLibrary;
        Ref<NSIndexSet> hiddenOrDeletedPhotoKeys() override { return nullptr; }
    };
    mStore->detachFromLibrary();
    mStore = nullptr;
    auto silent = std::make_unique<Silent>(NSString::stringWithUTF8String(mFolder.str().c_str()),
                                           std::vector<uint32_t>{1, 2, 3});
    mStore = openStore(*silent, mFolder.str());
    auto keys = mStore->photoKeyIndexSetForHiddenAndDeletedPhotos();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->count(), 0u);
    EXPECT_EQ(mStore->photoKeyStringForHiddenAndDeletedPhotos()->UTF8String(), "");
    mStore->detachFromLibrary();
    mStore = nullptr;
}
