// Restoring a whole library from a snapshot folder: refused for a URL that is
// not a file URL, the leftover copy replaced, the library replaced only by a
// complete copy, newer originals carried over; and the album-data helpers.
#include "app/RetrovoRestore.h"
#include "tests/app/AppTestSupport.h"

#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;

void write(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class RetrovoRestoreTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        setUpApp(false);  // alerts wait: the failure alert stays on the window
        mRoot = mHome + "/Kestro Library";
        mSnapshot = mHome + "/Snapshot/Kestro Library";
        write(mRoot + "/KestroMain.db", "current main");
        write(mRoot + "/Originals/2008/Event A/a.jpg", "current a");
        write(mRoot + "/Originals/2008/Event B/b.jpg", "new since the snapshot");
        write(mSnapshot + "/KestroMain.db", "snapshot main");
        write(mSnapshot + "/KestroAux.db", "snapshot aux");
        write(mSnapshot + "/Originals/2008/Event A/a.jpg", "snapshot a");
        write(mSnapshot + "/ThemeCache/x", "cache");
        write(mSnapshot + "/Auto Import/Event B/earlier.jpg", "earlier");
    }
    Ref<NSURL> snapshotURL() const { return NSURL::fileURLWithPath(NSSTR(mSnapshot)); }
    std::string mRoot, mSnapshot;
};

TEST_F(RetrovoRestoreTest, AURLThatIsNoFileURLFailsAtOnceAndLeavesEverything)
{
    auto controller = makeRef<AppController>();
    NSApp->setDelegate(controller.get());
    mWindow->setAppController(controller.get());
    controller->applicationDidFinishLaunching(nullptr);
    EXPECT_FALSE(KRRestoreEntireLibraryFromSnapshot(NSURL::URLWithString("https://example.com/Kestro%20Library"),
                                                    NSSTR(mRoot), true));
    EXPECT_EQ(app_test::bytesOf(mRoot + "/KestroMain.db"), "current main");
    EXPECT_FALSE(fs::exists(mRoot + ".tmp"));
    EXPECT_NE(mWindow->window()->attachedSheet(), nullptr);  // the failure alert on the window
}

TEST_F(RetrovoRestoreTest, TheCopyReplacesTheLibraryAndALeftoverCopyGoesFirst)
{
    write(mRoot + ".tmp/stale", "from an earlier attempt");
    ASSERT_TRUE(KRRestoreEntireLibraryFromSnapshot(snapshotURL(), NSSTR(mRoot), false));
    EXPECT_EQ(app_test::bytesOf(mRoot + "/KestroMain.db"), "snapshot main");
    EXPECT_EQ(app_test::bytesOf(mRoot + "/Originals/2008/Event A/a.jpg"), "snapshot a");
    EXPECT_FALSE(fs::exists(mRoot + "/Originals/2008/Event B"));  // not kept when not asked
    EXPECT_FALSE(fs::exists(mRoot + "/stale"));
    EXPECT_FALSE(fs::exists(mRoot + "/ThemeCache"));
    EXPECT_FALSE(fs::exists(mRoot + ".tmp"));
    EXPECT_FALSE(fs::exists(mRoot + ".old"));
    EXPECT_EQ(app_test::bytesOf(mSnapshot + "/KestroMain.db"), "snapshot main");  // the snapshot stays
}

TEST_F(RetrovoRestoreTest, NewerOriginalsGoToTheAutomaticImportFolderUnderUniqueNames)
{
    ASSERT_TRUE(KRRestoreEntireLibraryFromSnapshot(snapshotURL(), NSSTR(mRoot), true));
    EXPECT_EQ(app_test::bytesOf(mRoot + "/Auto Import/Event B_2/b.jpg"), "new since the snapshot");
    EXPECT_EQ(app_test::bytesOf(mRoot + "/Auto Import/Event B/earlier.jpg"), "earlier");
    EXPECT_EQ(app_test::bytesOf(mRoot + "/Originals/2008/Event A/a.jpg"), "snapshot a");  // only the snapshot's form
    EXPECT_FALSE(fs::exists(mRoot + "/Auto Import/Event A"));
}

TEST_F(RetrovoRestoreTest, NoOriginalIsCarriedWithoutTheAuxiliaryDatabaseInTheSnapshot)
{
    fs::remove(mSnapshot + "/KestroAux.db");
    fs::remove_all(mSnapshot + "/Auto Import");
    ASSERT_TRUE(KRRestoreEntireLibraryFromSnapshot(snapshotURL(), NSSTR(mRoot), true));
    EXPECT_FALSE(fs::exists(mRoot + "/Auto Import"));
    EXPECT_TRUE(KRSnapshotHoldsCurrentLibrary(NSSTR(mSnapshot)));
    EXPECT_FALSE(KRSnapshotHoldsCurrentLibrary(NSSTR(mHome + "/Snapshot")));
}

TEST(RetrovoAlbumDataTest, PolygonAreaClosesAnOpenOutline)
{
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_DOUBLE_EQ(KRPolygonArea(Points{{0, 0}, {4, 0}, {0, 3}}), 6.0);
    EXPECT_DOUBLE_EQ(KRPolygonArea(Points{{0, 0}, {4, 0}, {0, 3}, {0, 0}}), 6.0);
    EXPECT_DOUBLE_EQ(KRPolygonArea(Points{{0, 0}, {0, 3}, {4, 0}}), 6.0);  // either turning
    EXPECT_DOUBLE_EQ(KRPolygonArea(Points{{1, 1}}), 0.0);
    EXPECT_DOUBLE_EQ(KRPolygonArea(Points{}), 0.0);
}

TEST(RetrovoAlbumDataTest, OlderSidecarsByPhotoKey)
{
    char pattern[] = "/tmp/kr-sidecars-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    for (const char *name : {"Originals/2008/Roll 1/IMG_0001.JPG.photo.42.krmeta", "Originals/a.photo.7.krmeta",
                             "Originals/photo.0.krmeta", "Originals/b.7.krmeta", "Originals/IMG_0002.JPG.photo.krmeta",
                             "Originals/.hidden/IMG_0003.JPG.photo.9.krmeta", "Originals/.IMG_4.JPG.photo.10.krmeta",
                             "Originals/IMG_0005.JPG.photo.x5.krmeta"})
        write(root + "/" + name, "");
    Ref<NSDictionary> found = KRFindOlderSidecarPaths(NSSTR(root));
    EXPECT_EQ(found->count(), 2u) << found->description()->UTF8String();
    auto at = [&](unsigned long key) {
        auto s = kr_cast<NSString>(found->objectForKey(NSNumber::numberWithUnsignedLong(key)));
        return s ? s->UTF8String() : std::string();
    };
    EXPECT_EQ(at(42), "Originals/2008/Roll 1/IMG_0001.JPG.photo.42.krmeta");
    EXPECT_EQ(at(7), "Originals/a.photo.7.krmeta");
    fs::remove_all(root);
}

Ref<NSDictionary> dict(std::initializer_list<std::pair<const char *, id>> pairs)
{
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[k, v] : pairs)
        d->setObject(v, NSSTR(k));
    return d;
}

TEST(RetrovoAlbumDataTest, PhotoFileEntryOfAnImageAndOfAMovie)
{
    auto num = [](double v) { return id(NSNumber::numberWithDouble(v)); };
    auto images = NSArray::arrayWithObjects(
        dict({{"imageType", num(1)}, {"sqFileInfo", num(11)}}), dict({{"imageType", num(5)}, {"sqFileInfo", num(15)}}),
        dict({{"imageType", num(6)}, {"sqFileInfo", num(16)}, {"imageWidth", num(300)}, {"imageHeight", num(200)}}));
    auto files = NSArray::arrayWithObjects(
        dict({{"primaryKey", num(11)}, {"relativePath", "Originals/a.jpg"_ns}, {"format", num(0x4A504547)}}),
        dict({{"primaryKey", num(15)}, {"relativePath", "Data/a.jpg"_ns}}),
        dict({{"primaryKey", num(16)}, {"relativePath", "Modified/a.jpg"_ns}, {"aliasPath", "Elsewhere/a.jpg"_ns}}));
    auto info = dict({{"caption", "Beach"_ns}, {"ranking", num(3)}, {"event", num(7)}, {"metaModDate", num(12.5)}});
    auto photo = NSMutableDictionary::dictionary();
    photo->setObject(info, "SqPhotoInfo"_ns);
    photo->setObject(images, "SqFileImages"_ns);
    photo->setObject(files, "SqFileInfos"_ns);
    photo->setObject(NSArray::arrayWithObjects("sea"_ns, "unknown"_ns, "sun"_ns), "Keywords"_ns);
    auto keywordTitles = NSMutableDictionary::dictionary();
    keywordTitles->setObject("sun"_ns, NSNumber::numberWithInt(4));
    keywordTitles->setObject("sea"_ns, NSNumber::numberWithInt(9));

    Ref<NSDictionary> e = KRAlbumDataEntryForPhotoFile(photo, "/L"_ns, keywordTitles);
    auto text = [&](const char *key) {
        auto s = kr_cast<NSString>(e->objectForKey(NSSTR(key)));
        return s ? s->UTF8String() : std::string("(none)");
    };
    auto number = [&](const char *key) {
        auto n = kr_cast<NSNumber>(e->objectForKey(NSSTR(key)));
        return n ? n->doubleValue() : -1.0;
    };
    EXPECT_EQ(text("Caption"), "Beach");
    EXPECT_EQ(text("Comment"), "");
    EXPECT_EQ(text("GUID"), "");
    EXPECT_EQ(number("Rating"), 3);
    EXPECT_EQ(number("Roll"), 7);
    EXPECT_EQ(number("ModDateAsTimerInterval"), 0);
    EXPECT_EQ(number("MetaModDateAsTimerInterval"), 12.5);
    EXPECT_FALSE(e->objectForKey("DateAsTimerInterval"_ns));
    EXPECT_EQ(text("MediaType"), "Image");
    EXPECT_EQ(text("ThumbPath"), "/L/Data/a.jpg");
    EXPECT_EQ(text("OriginalPath"), "/L/Originals/a.jpg");
    EXPECT_EQ(text("ImagePath"), "/L/Elsewhere/a.jpg");
    EXPECT_DOUBLE_EQ(number("Aspect Ratio"), 1.5);
    EXPECT_TRUE(e->objectForKey("Keywords"_ns)->isEqual(
        NSArray::arrayWithObjects(NSNumber::numberWithInt(9), NSNumber::numberWithInt(4))));

    // A movie: the original is the image path; no displayed image gives 1.0.
    auto movieFiles = NSArray::arrayWithObject(
        dict({{"primaryKey", num(11)}, {"relativePath", "Originals/m.mov"_ns}, {"format", "MooV"_ns}}));
    photo->setObject(movieFiles, "SqFileInfos"_ns);
    photo->setObject(NSArray::arrayWithObject(images->objectAtIndex(0)), "SqFileImages"_ns);
    e = KRAlbumDataEntryForPhotoFile(photo, "/L"_ns, nullptr);
    EXPECT_EQ(text("MediaType"), "Movie");
    EXPECT_EQ(text("ImagePath"), "/L/Originals/m.mov");
    EXPECT_EQ(text("OriginalPath"), "(none)");
    EXPECT_DOUBLE_EQ(number("Aspect Ratio"), 1.0);
    EXPECT_FALSE(e->objectForKey("Keywords"_ns));  // no keyword map given

    photo->removeObjectForKey("SqFileInfos"_ns);
    EXPECT_EQ(KRAlbumDataEntryForPhotoFile(photo, "/L"_ns, keywordTitles)->count(), 0u);
}

TEST(RetrovoAlbumDataTest, ColumnTextAndFirstDictionary)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT NULL, 'Grüße', 5", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_FALSE(KRColumnText(statement, 0));
    EXPECT_EQ(KRColumnText(statement, 1)->UTF8String(), "Grüße");
    EXPECT_EQ(KRColumnText(statement, 2)->UTF8String(), "5");
    sqlite3_finalize(statement);
    sqlite3_close(db);

    auto a = dict({{"k", NSNumber::numberWithInt(1)}}), b = dict({{"k", NSNumber::numberWithInt(2)}}),
         c = dict({{"k", NSNumber::numberWithInt(2)}});
    auto list = NSArray::arrayWithObjects(a, "not a dictionary"_ns, b, c);
    EXPECT_EQ(KRFirstDictionaryWithValue(list, "k"_ns, NSNumber::numberWithDouble(2.0)), b);
    EXPECT_FALSE(KRFirstDictionaryWithValue(list, "k"_ns, NSNumber::numberWithInt(3)));
    EXPECT_FALSE(KRFirstDictionaryWithValue(nullptr, "k"_ns, NSNumber::numberWithInt(1)));
    EXPECT_FALSE(KRFirstDictionaryWithValue(list, nullptr, NSNumber::numberWithInt(1)));
}

}  // namespace
