// The people grid's model: filter, sort, key photos, locked faces, moves,
// and the face snapshot's accessors. Orders are worked out by hand from the
// comparison rules (name ignoring case and accents, then more faces first,
// then the smaller face key).
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/FacePeopleModel.h"
#include "platform/Foundation/NSIndexPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Person {
    int faceKey;
    const char *name;  // nullptr: no name
    int faces;         // faces on photos faceKey*10, faceKey*10+1, ...
    int manualOrder = 0;
};

Ref<KRPeopleModel> modelOf(const std::vector<Person> &people)
{
    auto model = makeRef<KRPeopleModel>();
    for (const Person &p : people) {
        KRPersonInfo info;
        KRPeopleModel::setupPersonInfo(&info);
        info.faceKey = p.faceKey;
        info.name = p.name ? NSString::stringWithUTF8String(p.name) : nullptr;
        info.manualOrder = p.manualOrder;
        for (int i = 0; i < p.faces; ++i)
            info.faces.push_back({uint32_t(p.faceKey * 10 + i), i});
        model->addPersonInfo(&info);
    }
    return model;
}

std::string order(KRPeopleModel *model)
{
    std::string out;
    for (int i = 0; i < model->personCount(); ++i)
        out += std::to_string(model->personAtIndex(i)->faceKey) + " ";
    return out;
}

}  // namespace

TEST(PeopleModelTest, NewModelDefaults)
{
    auto model = makeRef<KRPeopleModel>();
    EXPECT_EQ(model->filterMode(), 1);
    EXPECT_FALSE(model->hideSingles());
    EXPECT_EQ(model->sortOrder(), 4);
    EXPECT_EQ(model->sortDirection(), 0);
    EXPECT_FALSE(model->showOnCompletion());
    EXPECT_EQ(model->representedImageKeys(), nullptr);
    EXPECT_EQ(model->personCount(), 0);
    ASSERT_TRUE(model->lockedFaces());
    EXPECT_TRUE(model->lockedFaces()->empty());
}

TEST(PeopleModelTest, NamesIgnoringCaseAndAccentsThenFacesThenKey)
{
    // anna (key 3, 1 face), Ånna (key 2, 2 faces), ANNA (key 1, 1 face), Bob, and an unnamed person.
    auto model = modelOf({{3, "anna", 1}, {2, "\u00c5nna", 2}, {1, "ANNA", 1}, {4, "Bob", 5}, {5, nullptr, 3}});
    EXPECT_EQ(order(model.get()), "2 1 3 4 5 ");
    model->setSortDirection(1);  // each rule reversed, unnamed first
    EXPECT_EQ(order(model.get()), "5 4 3 1 2 ");
}

TEST(PeopleModelTest, AccentedAndPlainNamesInterleaveByTheirLetters)
{
    // Folded: emile, emma, eve, olaf, oliver, zoe, zoe (the tie by key).
    auto model = modelOf({{7, "Zo\u00eb", 1}, {6, "zoe", 1}, {5, "oliver", 1}, {4, "\u00d6laf", 1}, {3, "Eve", 1},
                          {2, "emma", 1}, {1, "\u00c9mile", 1}});
    EXPECT_EQ(order(model.get()), "1 2 3 4 5 6 7 ");
    model->setSortDirection(1);
    EXPECT_EQ(order(model.get()), "7 6 5 4 3 2 1 ");
}

TEST(PeopleModelTest, ManualOrderAscendsInBothDirections)
{
    auto model = modelOf({{1, "a", 1, 2}, {2, "b", 1, 0}, {3, "c", 1, 2}, {4, "d", 1, 1}});
    model->setSortOrder(0);
    EXPECT_EQ(order(model.get()), "2 4 1 3 ");
    model->setSortDirection(1);  // only the tie on 2 follows the direction
    EXPECT_EQ(order(model.get()), "2 4 3 1 ");
}

TEST(PeopleModelTest, OtherSortOrdersKeepFillOrder)
{
    auto model = modelOf({{3, "c", 1}, {1, "a", 1}, {2, "b", 1}});
    model->setSortOrder(2);
    EXPECT_EQ(order(model.get()), "3 1 2 ");
}

TEST(PeopleModelTest, AnEarlierOrderStandsOnlyWhereItIsTheSortedOrder)
{
    struct Case {
        std::vector<Person> earlier;
        int earlierSort;
        std::vector<Person> now;
        int sort, direction;
        const char *expected;
    };
    const Case cases[] = {
        {{{1, "Cleo", 1}, {2, "Adam", 1}, {3, "Bea", 1}}, 4, {{1, "Cleo", 1}, {2, "Adam", 1}, {3, "Bea", 1}}, 4, 0,
         "2 3 1 "},
        // Renamed since: Adam is now Dora.
        {{{1, "Adam", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4, {{1, "Dora", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4, 0,
         "2 3 1 "},
        // One person gone, another come.
        {{{1, "Adam", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4, {{1, "Adam", 1}, {2, "Bea", 1}, {4, "Abe", 1}}, 4, 0,
         "4 1 2 "},
        // The other direction, another sort order.
        {{{1, "Adam", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4, {{1, "Adam", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4, 1,
         "3 2 1 "},
        {{{1, "Adam", 1}, {2, "Bea", 1}, {3, "Cleo", 1}}, 4,
         {{1, "Adam", 1, 2}, {2, "Bea", 1, 0}, {3, "Cleo", 1, 1}}, 0, 0, "2 3 1 "},
        // An unordered sort keeps the fill order whatever the earlier order.
        {{{1, "c", 1}, {2, "a", 1}, {3, "b", 1}}, 4, {{1, "c", 1}, {2, "a", 1}, {3, "b", 1}}, 2, 0, "1 2 3 "},
        // Equal names and face counts: the smaller key first, not the earlier order.
        {{{1, "anna", 1, 1}, {2, "ANNA", 1, 0}}, 0, {{1, "anna", 1}, {2, "ANNA", 1}}, 4, 0, "1 2 "},
        // More faces first.
        {{{1, "Anna", 1}, {2, "Anna", 3}}, 4, {{1, "Anna", 4}, {2, "Anna", 3}}, 4, 0, "1 2 "},
    };
    for (const Case &c : cases) {
        auto earlier = modelOf(c.earlier);
        earlier->setSortOrder(c.earlierSort);
        earlier->personCount();  // sorted
        auto model = modelOf(c.now);
        model->setOrderHint(*earlier);
        model->setSortOrder(c.sort);
        model->setSortDirection(c.direction);
        EXPECT_EQ(order(model.get()), c.expected) << "earlier " << order(earlier.get());
    }
}

TEST(PeopleModelTest, FilterModesAndSingles)
{
    struct Case {
        int filter;
        bool hideSingles;
        const char *shown;
    } cases[] = {
        {1, false, "3 1 4 2 "},  // "" (4) shows under mode 1; more faces first among the unnamed
        {2, false, "3 1 "},
        {1, true, "1 4 "},       // one face (3) and none (2) hidden
        {0, false, ""},
        {3, false, ""},
    };
    for (const Case &c : cases) {
        auto model = modelOf({{1, "Bea", 2}, {2, nullptr, 0}, {3, "Al", 1}, {4, "", 2}});
        model->setFilterMode(c.filter);
        model->setHideSingles(c.hideSingles);
        EXPECT_EQ(order(model.get()), c.shown) << c.filter << " " << c.hideSingles;
    }
    auto model = modelOf({{1, "Bea", 2}, {2, nullptr, 0}, {3, "Al", 1}, {4, "", 2}});
    EXPECT_EQ(model->namedPersonCount(), 2);
    EXPECT_EQ(model->unnamedPersonCount(), 2);
    EXPECT_EQ(model->personCountWithoutSingles(), 2);
}

TEST(PeopleModelTest, PositionsOutsideTheSequenceAnswerNothing)
{
    auto model = modelOf({{1, "a", 1}, {2, "b", 1}});
    EXPECT_EQ(model->personAtIndex(-1), nullptr);
    EXPECT_EQ(model->personAtIndex(2), nullptr);
    EXPECT_EQ(model->unfilteredPersonAtIndex(2), nullptr);
    EXPECT_EQ(model->indexOfPersonWithFaceKey(2), 1);
    EXPECT_EQ(model->indexOfPersonWithFaceKey(9), -1);
    EXPECT_EQ(model->personWithFaceKey(9), nullptr);
    EXPECT_EQ(model->faceIndexForPhotoKey(10, 5), -1);
    EXPECT_EQ(model->faceIndexForPhotoKey(10, 0), 0);
    EXPECT_EQ(model->faceIndexForPhotoKey(0x100000000ul + 10, 0), -1);
}

TEST(PeopleModelTest, SameSortOrderKeepsTheLookup)
{
    auto model = modelOf({{2, "b", 1}, {1, "a", 1}});
    KRPersonInfo *first = model->personAtIndex(0);
    model->setSortOrder(4);
    EXPECT_EQ(model->personAtIndex(0), first);
    EXPECT_EQ(first->faceKey, 1);
}

TEST(PeopleModelTest, KeyPhotos)
{
    auto model = modelOf({{1, "a", 3}, {2, "b", 0}});
    EXPECT_EQ(model->imageKeyOfKeyImageForPersonWithFaceKey(1), 10);  // first face without a choice
    EXPECT_EQ(model->imageKeyOfKeyImageForPersonWithFaceKey(2), 0);   // no faces
    EXPECT_EQ(model->imageKeyOfKeyImageForPersonWithFaceKey(9), 0);
    model->setKeyImageKeyForPersonWithFaceKey(12, 1);
    EXPECT_EQ(model->imageKeyOfKeyImageForPersonAtIndex(0), 12);
    EXPECT_EQ(model->indexOfKeyImageForPersonWithFaceKey(1), 2);
    model->setKeyImageKeyForPersonAtIndex(99, 0);  // not a photo of the person: unchanged
    EXPECT_EQ(model->imageKeyOfKeyImageForPersonWithFaceKey(1), 12);
    EXPECT_EQ(model->indexOfKeyImageForPersonWithFaceKey(9), 0);
    EXPECT_EQ(KRPeopleModel::indexOfImageKey(11, model->personWithFaceKey(1)), 1);

    auto other = modelOf({{1, "a", 3}, {2, "b", 0}});
    other->copyKeyImagesFromModel(model.get());
    EXPECT_EQ(other->imageKeyOfKeyImageForPersonWithFaceKey(1), 12);
    other->copyKeyImagesFromModel(nullptr);
}

TEST(PeopleModelTest, MovingKeysFiveAndNineToTheFront)
{
    auto model = modelOf({{1, "a", 1}, {5, "e", 1}, {7, "g", 1}, {9, "i", 1}, {3, "c", 1}});
    std::vector<Key> keys{5, 9, 42};  // 42 has no record
    auto list = KeyMgr::keyMgrWithKeys(keys.data(), keys.size());
    order(model.get());  // sorted by name: 1 3 5 7 9
    model->movePeopleWithKeys(list.get(), 0);
    EXPECT_EQ(model->sortOrder(), 0);
    EXPECT_EQ(model->personWithFaceKey(5)->manualOrder, 0);
    EXPECT_EQ(model->personWithFaceKey(9)->manualOrder, 1);
    EXPECT_EQ(model->personWithFaceKey(1)->manualOrder, 2);
    EXPECT_EQ(model->personWithFaceKey(3)->manualOrder, 3);
    EXPECT_EQ(model->personWithFaceKey(7)->manualOrder, 4);
    EXPECT_EQ(order(model.get()), "5 9 1 3 7 ");
}

TEST(PeopleModelTest, MovingIntoTheMiddleAndCopyingTheOrder)
{
    auto model = modelOf({{1, "a", 1}, {2, "b", 1}, {3, "c", 1}, {4, "d", 1}});
    order(model.get());
    std::vector<Key> keys{1};
    model->movePeopleWithKeys(KeyMgr::keyMgrWithKeys(keys.data(), keys.size()).get(), 3);
    EXPECT_EQ(order(model.get()), "2 3 1 4 ");
    model->setSortOrder(4);
    model->setSortDirection(1);
    model->copyCurrentOrderToManual();
    EXPECT_EQ(model->sortOrder(), 4);
    EXPECT_EQ(model->personWithFaceKey(4)->manualOrder, 0);
    EXPECT_EQ(model->personWithFaceKey(1)->manualOrder, 3);
}

TEST(PeopleModelTest, LockedFaces)
{
    auto model = modelOf({{1, "a", 2}, {2, "b", 1}});
    const KRFaceIdentifier face{10, 0}, other{10, 1}, lone{20, 0};
    model->addLockedFace(&face);
    model->addLockedFace(&face);
    EXPECT_EQ(model->lockedFaces()->size(), 1u);
    EXPECT_TRUE(model->isLockedFace(&face));
    EXPECT_FALSE(model->isLockedFace(&other));
    model->removeLockedFace(&face);
    EXPECT_FALSE(model->isLockedFace(&face));
    model->lockAllNonSingletonFaces();
    EXPECT_EQ(KRPeopleModel::faceMultimapDescription(model->lockedFaces())->UTF8String(), "10 : 0\n11 : 1\n");
    auto unlocked = model->allUnlockedFaces();
    ASSERT_EQ(unlocked->size(), 1u);
    EXPECT_EQ(unlocked->begin()->first, 20);
    EXPECT_FALSE(model->isLockedFace(&lone));

    auto target = makeRef<KRPeopleModel>();
    model->addLockedFacesForFaceKeys({2, 7}, target.get());
    EXPECT_EQ(KRPeopleModel::faceMultimapDescription(target->lockedFaces())->UTF8String(), "20 : 0\n");
    model->clearLockedFaces();
    EXPECT_TRUE(model->lockedFaces()->empty());
}

TEST(PeopleModelTest, RepresentedKeysAndDescription)
{
    auto model = modelOf({{2, "b", 2}, {1, "a", 1}});
    model->computeRepresentedImageKeys();
    ASSERT_TRUE(model->representedImageKeys());
    EXPECT_EQ(std::vector<Key>(model->representedImageKeys()->begin(), model->representedImageKeys()->end()),
              (std::vector<Key>{10, 20, 21}));
    const std::string text = model->description()->UTF8String();
    EXPECT_NE(text.find(" -- 2 people\n  Face Key:1 [a] -- 1 occurrences\n    Image Key:10 (face #0) [<n/a>]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Represented Image Keys:3\n    10\n    20\n    21\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Represented Face Keys"), std::string::npos);
}

TEST(PeopleModelTest, TearDownReleasesARecord)
{
    KRPersonInfo info;
    KRPeopleModel::setupPersonInfo(&info);
    info.name = "x"_ns;
    info.faces.push_back({1, 0});
    KRPeopleModel::tearDownPersonInfo(&info);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_TRUE(info.faces.empty());
    auto model = modelOf({{1, "a", 1}});
    model->clearFaceVector();
    EXPECT_EQ(model->unfilteredPersonCount(), 0);
    EXPECT_EQ(model->personCount(), 0);
}

// Persons taken at once with their names' keys folded beforehand, the way
// the face store fills the model.
struct Filled {
    std::vector<KRPersonInfo> persons;
    KRPersonNameKeys keys;
    void add(int faceKey, const char *name)
    {
        KRPersonInfo &info = persons.emplace_back();
        info.faceKey = faceKey;
        info.name = NSString::stringWithUTF8String(name);
        info.faces.push_back({uint32_t(faceKey * 10), 0});
        KRPersonInfoSorter::appendNameKey(info, keys.text);
        keys.ends.push_back(keys.text.size());
        keys.names.push_back(info.name);
    }
};

TEST(PeopleModelTest, KeysFoldedAtFillingSortLikeTheNames)
{
    Filled filled;
    for (auto [key, name] : {std::pair{1, "Zo\u00eb"}, {2, "\u00c9mile"}, {3, "oliver"}, {4, "ANNA"}, {5, "eve"}})
        filled.add(key, name);
    auto model = makeRef<KRPeopleModel>();
    model->addPersonInfos(std::move(filled.persons), std::move(filled.keys));
    EXPECT_EQ(order(model.get()), "4 2 5 3 1 ");
}

TEST(PeopleModelTest, ARenameBeforeTheFirstSortSortsByTheNewName)
{
    Filled filled;
    filled.add(1, "Adam");
    filled.add(2, "Bea");
    filled.add(3, "Cleo");
    auto model = makeRef<KRPeopleModel>();
    model->addPersonInfos(std::move(filled.persons), std::move(filled.keys));
    model->personWithFaceKey(1)->name = "Dora"_ns;
    KRPersonInfo added;
    added.faceKey = 4;
    added.name = "Abe"_ns;
    added.faces.push_back({40, 0});
    model->addPersonInfo(&added);  // no key of its own
    EXPECT_EQ(order(model.get()), "4 2 3 1 ");
    model->personWithFaceKey(2)->name = "Eli"_ns;  // after the first sort
    model->setSortDirection(1);
    EXPECT_EQ(order(model.get()), "2 1 3 4 ");
}

TEST(PeopleModelTest, KeysNotOnePerPersonAreLeftAside)
{
    Filled filled;
    filled.add(1, "Bea");
    filled.add(2, "Adam");
    filled.keys.ends.pop_back();
    auto model = makeRef<KRPeopleModel>();
    model->addPersonInfos(std::move(filled.persons), std::move(filled.keys));
    EXPECT_EQ(order(model.get()), "2 1 ");
}

TEST(PeopleModelTest, FaceListsKeepTheirFacesAcrossGrowthCopiesAndMoves)
{
    for (size_t n : {0, 1, 2, 3, 5, 17}) {
        SCOPED_TRACE(n);
        KRFaceList faces;
        for (size_t i = 0; i < n; ++i)
            faces.push_back({uint32_t(100 + i), int32_t(i)});
        ASSERT_EQ(faces.size(), n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(faces[i], (KRFaceIdentifier{uint32_t(100 + i), int32_t(i)}));
        KRFaceList copy = faces;
        EXPECT_EQ(copy, faces);
        copy.push_back({1, 1});
        EXPECT_EQ(faces.size(), n);  // the copy's own faces
        KRFaceList moved = std::move(copy);
        EXPECT_EQ(moved.size(), n + 1);
        EXPECT_EQ(moved.back(), (KRFaceIdentifier{1, 1}));
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
        copy = moved;
        moved = std::move(faces);
        EXPECT_EQ(moved.size(), n);
        EXPECT_EQ(copy.size(), n + 1);
        copy.clear();
        copy.shrink_to_fit();
        EXPECT_TRUE(copy.empty());
        copy.push_back({7, 3});
        EXPECT_EQ(copy.front(), (KRFaceIdentifier{7, 3}));
        size_t seen = 0;
        for (const KRFaceIdentifier &face : moved)
            EXPECT_EQ(face.imageKey, 100 + seen++);
        EXPECT_EQ(seen, n);
    }
    KRFaceList listed{{5, 0}, {5, 1}, {6, 0}};
    listed.clear();
    listed.push_back({9, 9});
    listed.shrink_to_fit();
    EXPECT_EQ(listed, (KRFaceList{{9, 9}}));
}

TEST(FaceKeyStateTest, EmptySnapshotAndBounds)
{
    auto state = makeRef<FaceKeyState>();
    EXPECT_EQ(state->faceNameEntryCount(), 0);
    EXPECT_EQ(state->faceCorrelationEntryCount(), 0);
    EXPECT_EQ(state->faceFeatureEntryCount(), 0);
    EXPECT_EQ(state->faceExternalEntryCount(), 0);
    EXPECT_EQ(state->detectedFaceEntryCount(), 0);
    EXPECT_EQ(state->faceNameEntryAtIndex(0), nullptr);
    EXPECT_EQ(state->faceCorrelationEntryAtIndex(0), nullptr);

    const FaceCorrelationState a{1, 2, 3}, b{4, 5, 6};
    state->addFaceCorrelationEntry(&a);
    state->addFaceCorrelationEntry(&b);
    state->addFaceCorrelationEntry(nullptr);
    EXPECT_EQ(state->faceCorrelationEntryCount(), 2);
    EXPECT_EQ(state->faceCorrelationEntryAtIndex(-1), nullptr);
    EXPECT_EQ(state->faceCorrelationEntryAtIndex(2), nullptr);
    EXPECT_EQ(state->faceCorrelationEntryAtIndex(1)->face_key, 6);

    Ref<NSString> reference = NSString::stringWithUTF8String("service-id");
    const FaceExternalState link{7, 1, reference};
    state->addFaceExternalEntry(&link);
    reference = nullptr;
    EXPECT_EQ(state->faceExternalEntryAtIndex(0)->reference->UTF8String(), "service-id");
    const FaceFeatureState point{1, 0, 3, 0.25, 0.5, 0.9};
    state->addFaceFeatureEntry(&point);
    EXPECT_DOUBLE_EQ(state->faceFeatureEntryAtIndex(0)->y, 0.5);

    auto person = makeRef<KRPerson>();
    person->face_key = 7;
    state->addFaceNameEntry(person);
    EXPECT_EQ(state->faceNameEntryCount(), 1);
    EXPECT_EQ(state->faceNameEntryAtIndex(0)->face_key, 7);
    EXPECT_EQ(state->faceNameEntryAtIndex(1), nullptr);
    EXPECT_EQ(state->faceNameEntryAtIndex(-1), nullptr);
}

TEST(FaceKeyStateTest, FacePathsNamePhotoFaceAndPerson)
{
    auto two = NSIndexPath::indexPathForPhoto(886, 2);
    EXPECT_EQ(two->photoKey(), 886u);
    EXPECT_EQ(two->faceIndex(), 2u);
    EXPECT_EQ(two->faceKey(), 0u);
    EXPECT_EQ(NSIndexPath::indexPathForPhoto(886, 2, 887)->faceKey(), 887u);
    EXPECT_EQ(NSIndexPath::indexPathWithIndex(886)->photoKey(), 0u);
}
