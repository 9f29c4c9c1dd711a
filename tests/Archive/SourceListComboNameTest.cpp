// Naming a people or places smart album after its conditions: the names the
// library's face store gives its face conditions' keys (unnamed faces left
// out), and its place conditions' names. Expected names are the English
// string table's formats filled by hand.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/Filter.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Key/KeyMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace archive_test;

// The library window over a library with a face store.
class SourceListComboNameTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        FaceDetectionInstall();
        ArchiveWindowTest::SetUp();
    }
};

TEST_F(SourceListComboNameTest, ASmartAlbumIsNamedAfterItsPeopleElseItsPlaces)
{
    ImageDBFaceDetector *faces = FaceDetectorOfStore(db);
    ASSERT_TRUE(faces && faces->detector());
    NewFaceDetector *detector = faces->detector();
    const Key anna = Key(detector->addNewFaceNameInfo({"Anna"_ns, nullptr, nullptr}));
    const Key bo = Key(detector->addNewFaceNameInfo({"Bo"_ns, nullptr, nullptr}));
    const Key cai = Key(detector->addNewFaceNameInfo({"Cai"_ns, nullptr, nullptr}));
    ASSERT_GT(anna, 0u);
    ASSERT_GT(bo, 0u);
    ASSERT_GT(cai, 0u);
    const Key nobody = 987654;  // a face without a name
    auto person = [](std::vector<Key> keys) {
        return Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKeys(keys.data(), keys.size()));
    };
    const struct {
        const char *what;
        std::vector<Ref<Filter>> conditions;
        const char *name;
    } cases[] = {
        {"a person and a place", {person({anna}), Filter::placeNameFilter("Paris"_ns)}, "Anna and Paris"},
        {"a place before a person", {Filter::cityNameFilter("Oslo"_ns), person({bo})}, "Bo and Oslo"},
        {"three people", {person({anna}), person({bo}), person({cai})}, "Anna or 2 others"},
        {"two people in one condition", {person({bo, anna})}, "Bo or Anna"},
        {"one person", {person({cai})}, "Cai"},
        {"an unnamed face counts for nothing", {person({nobody}), Filter::countryNameFilter("Peru"_ns)}, "Peru"},
        {"two places", {Filter::placeNameFilter("Paris"_ns), Filter::placeNameFilter("Oslo"_ns)}, "Paris or Oslo"},
        {"three places",
         {Filter::placeNameFilter("A"_ns), Filter::placeNameFilter("B"_ns), Filter::placeNameFilter("C"_ns)},
         "A or 2 others"},
        {"neither: the name stays", {Filter::rankingFilterWithOperation(1, 5, 0), person({nobody})}, "Old name"},
        {"a person without face keys", {Filter::peopleFilter(true)}, "Old name"},
    };
    for (const auto &k : cases) {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setCoreName("Old name"_ns);
        mgr->addAlbum(album, nullptr);
        for (const Ref<Filter> &condition : k.conditions)
            album->addFilter(condition);
        c->sourceListController()->_setComboAlbumName(album.get());
        db->endTransaction();
        ASSERT_TRUE(album->name()) << k.what;
        EXPECT_EQ(std::string(album->name()->UTF8String()), k.name) << k.what;
    }
    c->sourceListController()->_setComboAlbumName(nullptr);  // no album: nothing
}

}  // namespace
