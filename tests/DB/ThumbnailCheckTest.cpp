// The thumbnail check after reading an older library: the stored thumbnail
// version and the repair bits decide whether the user is asked, whether the
// thumbnails are only marked current or rebuilt, and what version is kept.
#include "DBTestSupport.h"

#include "images/ImageServices.h"
#include "model/KRPhotoInfo.h"

namespace {

struct ThumbCase {
    const char *name;
    uint32_t stored;  // the library's thumbnail version (globals)
    uint32_t repair;  // repair bits asked for
    int answer;       // button chosen when asked (0 "Upgrade", 1 "DBLibraryLater")
    std::vector<std::string> alerts;
    int32_t kept;
};

class ThumbnailCheckTest : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbnailCheckTest, AsksMarksOrKeepsTheVersion) {
    const ThumbCase &c = GetParam();
    DBTempDir d;
    ScriptedAlerts alerts;
    alerts.answers["DBLibraryUpgradeThumbnailsTitle"] = c.answer;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3, false);
    lib.thumbnailVersion = c.stored;
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib, 120));
    TestStore db;
    db->_setRoot(d.ns());
    db->setRepairOptions(c.repair);
    ASSERT_TRUE(db->unarchive());
    EXPECT_EQ(alerts.shown, c.alerts);
    EXPECT_EQ(db->globals()->thumbnailVersion, c.kept);
    EXPECT_EQ(db->repairOptions() & (kRepairSmallThumbs | kRepairLargeThumbs), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailCheckTest,
    ::testing::Values(ThumbCase{"CurrentNeedNothing", 2, 0, 0, {}, 2},
                      ThumbCase{"NewerKindMarkedWithoutAsking", 1, 0, 1, {}, 2},
                      ThumbCase{"OldKindAskedAndMarked", 0, 0, 0, {"DBLibraryUpgradeThumbnailsTitle"}, 2},
                      ThumbCase{"OldKindLaterKeepsItsVersion",
                                0,
                                0,
                                1,
                                {"DBLibraryUpgradeThumbnailsTitle", "DBLibraryThumbnailsNotUpgradedTitle"},
                                0},
                      ThumbCase{"SmallThumbRepairMarksWithoutAsking", 0, kRepairSmallThumbs, 1, {}, 2},
                      ThumbCase{"LargeThumbRepairRebuildsWithoutAsking", 0, kRepairLargeThumbs, 1, {}, 2}),
    [](const auto &i) { return std::string(i.param.name); });

// A repair of the large thumbnails makes every event photo's thumbnail again
// from its image, also where the library had current ones.
TEST(ThumbnailRebuildTest, LargeThumbRepairRemakesEveryThumbnail) {
    DBTempDir d;
    ScriptedAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(3);
    ASSERT_TRUE(oldlib::writeImages(d.path, lib));
    ASSERT_TRUE(oldlib::writeGeneration3(d.path, lib, 120));
    for (const oldlib::Photo &p : lib.photos) {
        ASSERT_FALSE(p.thumbPath.empty());
        std::filesystem::remove(d.file(p.thumbPath));
    }
    KRInstallImageServices();
    struct Neutral {
        ~Neutral() { KRImageServices::setShared(nullptr); }
    } neutralAfterwards;
    TestStore db;
    db->_setRoot(d.ns());
    db->setRepairOptions(kRepairLargeThumbs);
    ASSERT_TRUE(db->unarchive());
    EXPECT_TRUE(alerts.shown.empty());
    db->beginTransaction();
    for (const oldlib::Photo &p : lib.photos) {
        KRPhotoInfo *photo = db->photoForKey(p.key);
        ASSERT_TRUE(photo) << p.key;
        auto path = photo->thumbnailPath(kKRPathResolveWithUI, true);
        ASSERT_TRUE(path) << p.key;
        EXPECT_TRUE(std::filesystem::exists(path->UTF8String())) << path->UTF8String();
    }
    db->endTransaction();
}

}  // namespace
