// The photos that stood for events in libraries of the archived forms are
// folded into the events when the album manager starts on the upgrade road:
// the event takes their name and date, and no photo row, backup or thumbnail
// cache index is left for them.
#include "AlbumTestSupport.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRRoll.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <set>

namespace {

class AlbumRollCleanUpTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(AlbumRollCleanUpTest, EventPhotosBecomeTheirEvents) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);  // photos 1-12, events 13 "Roll 1" and 14 "Roll 2"
    ASSERT_TRUE(oldlib::writeImages(root.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, GetParam()));
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));

    const std::string main = root.file("KestroMain.db");
    EXPECT_EQ(albumQuery(main, "SELECT count(*) FROM SqPhotoInfo"), std::vector<std::string>{"12"});
    EXPECT_EQ(albumQuery(main, "SELECT count(*) FROM SqPhotoInfo WHERE primaryKey IN (13, 14)"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(albumQuery(main, "SELECT primaryKey || ' ' || name FROM SqEvent ORDER BY primaryKey"),
              (std::vector<std::string>{"13 Roll 1", "14 Roll 2"}));
    // Event dates: 2007-12-20 07:06:40 UTC (220000000 s after 2001), a day
    // apart, as PhotoDate days since 2000-01-01 in Paris (UTC+1 in December).
    auto dates = albumQuery(main, "SELECT rollDate FROM SqEvent ORDER BY primaryKey");
    ASSERT_EQ(dates.size(), 2u);
    for (size_t e = 0; e < dates.size(); ++e)
        EXPECT_NEAR(std::stod(dates[e]), 366 + (220000000.0 + 3600 + 86400.0 * double(e)) / 86400, 1e-6) << e;
    EXPECT_EQ(albumQuery(main, "SELECT count(*) FROM SqPhotoInfo WHERE event = 13"), std::vector<std::string>{"6"});
    EXPECT_EQ(albumQuery(main, "SELECT count(*) FROM SqPhotoInfo WHERE event = 14"), std::vector<std::string>{"6"});
    auto indexes = albumQuery(main, "SELECT thumbCacheIndex FROM SqPhotoInfo");
    EXPECT_EQ(std::set<std::string>(indexes.begin(), indexes.end()).size(), indexes.size()) << "shared cache index";

    ImageDB *db = doc->db();
    db->beginTransaction();
    EXPECT_FALSE(db->photoForKey(13));
    EXPECT_FALSE(db->photoForKey(14));
    EXPECT_TRUE(db->rollPhotoInfos().empty());
    ASSERT_TRUE(db->rollForKey(13));
    EXPECT_EQ(db->rollForKey(13)->count(), 6);
    db->endTransaction();
}

// Generation 1 (below 51, no event of its own) and generation 2 (events in
// the embedded stream beside their photos).
INSTANTIATE_TEST_SUITE_P(ArchivedForms, AlbumRollCleanUpTest, ::testing::Values(5, 14),
                         [](const auto &i) { return "Archive" + std::to_string(i.param); });

}  // namespace
