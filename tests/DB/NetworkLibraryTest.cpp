// A library shared by another computer: its photos made as network photos
// (key, caption, date, names, rating in fifths, comments, a thumbnail and a
// full image of the remote values, one new event), and the mounted read-only
// document over it.
#include "DBTestSupport.h"

#include "DB/DBNetworkLibrary.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "Utils/FilePath.h"

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

class Database : public DBNetworkDatabase {
public:
    explicit Database(std::string folder) : mFolder(std::move(folder)) {}
    uint32_t dmapId() const override { return 5; }
    std::string hostAddress() const override { return "127.0.0.1"; }
    std::string tempPath() override { return mFolder; }
    std::string thumbPath() override { return mFolder + "/Thumbs"; }
    std::string hiResPath() override { return mFolder; }

private:
    std::string mFolder;
};

struct Item : DBNetworkItem {
    Database *database = nullptr;
    uint32_t key = 0;
    uint32_t itemRating = 0;
    std::string format = "JPEG";
    std::optional<int64_t> when;
    uint32_t width = 0, height = 0;

    DBNetworkDatabase *dpapDatabase() const override { return database; }
    uint32_t dmapId() const override { return key; }
    std::string dmapIdString() const override { return std::to_string(key); }
    std::string dmapName() const override { return "Photo " + std::to_string(key); }
    std::optional<int64_t> date() const override { return when; }
    std::string imageFilename() const override { return "IMG_" + std::to_string(key) + ".JPG"; }
    std::string hiResFilePath() const override { return database->hiResPath() + "/" + dmapIdString() + "/" + imageFilename(); }
    uint32_t rating() const override { return itemRating; }
    float thumbWidth() const override { return 420; }
    float thumbHeight() const override { return 280; }
    uint32_t pixelWidth() const override { return width; }
    uint32_t pixelHeight() const override { return height; }
    uint64_t dpapFileSize() const override { return 123456; }
    std::string imageFormat() const override { return format; }
    std::string comments() const override { return "said " + std::to_string(key); }
    id networkSource() const override { return "source"_ns; }
};

std::string path(KRPhotoInfo *photo, int32_t kind) {
    KRNetworkImage *image = photo->networkImage(kind);
    return image ? text(image->fileInfo().path(kKRPathRaw)) : "<none>";
}

}  // namespace

TEST(NetworkLibraryTest, ItemsBecomeNetworkPhotosInOneNewEvent) {
    TestStore db;
    Database database("/tmp/KestroDPAP/5");
    struct Case {
        uint32_t rating;
        uint16_t stars;
        const char *format;
        uint32_t code;
    } cases[] = {{60, 3, "JPEG", FourCC("JPEG")}, {99, 4, "TIFF", FourCC("TIFF")}, {100, 5, "JPE", FourCC("????")},
                 {0, 0, "JPEGS", FourCC("????")}, {19, 0, "", FourCC("????")}};
    std::vector<Item> items(std::size(cases));
    std::vector<DBNetworkItem *> list;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].database = &database;
        items[i].key = uint32_t(100 + i);
        items[i].itemRating = cases[i].rating;
        items[i].format = cases[i].format;
        list.push_back(&items[i]);
    }
    items[0].when = 978307200 + 86400;  // 2001-01-02 00:00 UTC: day 367 after 2000-01-01
    items[0].width = 640, items[0].height = 480;
    db->loadDPAPPhotos(list);

    for (size_t i = 0; i < items.size(); ++i) {
        KRPhotoInfo *photo = db->photoForKey(items[i].key);
        ASSERT_TRUE(photo) << i;
        EXPECT_EQ(photo->rating(), cases[i].stars) << cases[i].rating;
        KRNetworkImage *full = photo->networkImage(kKRImageCurrent);
        KRNetworkImage *thumb = photo->networkImage(kKRImageThumbnail);
        ASSERT_TRUE(full && thumb);
        EXPECT_EQ(full->fileInfo().format(), cases[i].code) << cases[i].format;
        EXPECT_EQ(thumb->fileInfo().format(), FourCC("JPEG"));
        EXPECT_EQ(full->source(), thumb->source());
    }
    KRPhotoInfo *first = db->photoForKey(100);
    EXPECT_EQ(text(first->caption()), "Photo 100");
    EXPECT_EQ(text(first->comments()), "said 100");
    EXPECT_EQ(text(first->archiveFilename()), "IMG_100.JPG");
    EXPECT_EQ(text(first->originalFilename()), "IMG_100.JPG");
    EXPECT_DOUBLE_EQ(first->photoDate(), 367.0);
    EXPECT_EQ(path(first, kKRImageThumbnail), "/tmp/KestroDPAP/5/Thumbs/100.jpg");
    EXPECT_EQ(path(first, kKRImageCurrent), "/tmp/KestroDPAP/5/100/IMG_100.JPG");
    EXPECT_EQ(first->networkImage(kKRImageCurrent)->fileSize(), 123456u);
    EXPECT_EQ(first->networkImage(kKRImageCurrent)->size(false).width, 640);
    EXPECT_EQ(first->networkImage(kKRImageThumbnail)->size(false).width, 420);
    EXPECT_EQ(db->photoForKey(101)->networkImage(kKRImageCurrent)->size(false).width, 0);  // no pixel size given
    EXPECT_EQ(first->networkImage(kKRImageCurrent)->state(), KRNetworkImage::kNotRequested);
    // Every photo in the one event the load made.
    uint32_t event = first->eventKey();
    EXPECT_NE(event, 0u);
    for (const Item &item : items) EXPECT_EQ(db->photoForKey(item.key)->eventKey(), event);
    EXPECT_EQ(db->updateRoll(), nullptr);
}

TEST(NetworkLibraryTest, TheDocumentIsMountedReadOnlyInTheDatabasesFolder) {
    DBTempDir folder;
    Database database(folder.path + "/KestroDPAP127.0.0.1.5");
    auto doc = makeRef<DBDocument>();
    doc->initWithDPAPDatabase(database);
    EXPECT_TRUE(doc->isDPAP());
    EXPECT_TRUE(doc->isMounted());
    EXPECT_EQ(text(doc->root()), folder.path + "/KestroDPAP127.0.0.1.5/Library");
    ImageDB *store = doc->db();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isTemporary());
    EXPECT_EQ(doc->tempDB(), nullptr);
    // Nothing of a library is written in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/KestroDPAP127.0.0.1.5/Library/Contents"));
    doc->close();
}

TEST(NetworkLibraryTest, TheSharedLibrarysFolderIsNamedByItsAddressAndDatabaseId) {
    Database database("/unused");
    auto doc = makeRef<DBDocument>();
    std::string root = text(doc->_rootForDPAPDatabase(database));
    const std::string name = "/KestroDPAP127.0.0.1.5";
    ASSERT_GE(root.size(), name.size());
    EXPECT_EQ(root.substr(root.size() - name.size()), name);
    EXPECT_EQ(root.substr(0, root.size() - name.size()), text(FilePath::temporaryDirectory()));
}

TEST(NetworkLibraryTest, ANetworkRootGetsTwoTemporaryStoresAndReadsNothing) {
    DBTempDir folder;
    auto doc = makeRef<DBDocument>();
    doc->setNetworkRoot(NSString::stringWithUTF8String(folder.path.c_str()));
    EXPECT_TRUE(doc->isNetworkDocument());
    EXPECT_FALSE(doc->isDPAP());
    EXPECT_FALSE(doc->isMounted());
    EXPECT_EQ(text(doc->root()), folder.path);
    EXPECT_EQ(text(doc->fileName()), folder.path);
    EXPECT_EQ(doc->runLoop(), NSRunLoop::currentRunLoop().get());
    ImageDB *store = doc->db(), *temp = doc->tempDB();
    ASSERT_TRUE(store && temp);
    EXPECT_NE(store, temp);
    EXPECT_TRUE(store->isTemporary());
    EXPECT_TRUE(temp->isTemporary());
    EXPECT_EQ(text(store->root()), folder.path);
    // Neither a library nor a package mark is written into the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    doc->close();
}
