// A saved slideshow taken along into a library of chosen albums (the copy
// the program's export of albums makes through its installed album steps):
// the copy keeps the show's stored slides and the album's show settings.
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Upgrade/ArchiveDocument.h"
#include "platform/Foundation/NSNumber.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

using namespace app_test;

class SlideshowAlbumCopiesTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Shows Library";
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
        oldlib::addEveryAlbumKind(lib);
        std::filesystem::create_directories(mRoot);
        ASSERT_TRUE(oldlib::writeImages(mRoot, lib) && oldlib::writeGeneration3(mRoot, lib));
        mDocument = makeRef<ArchiveDocument>();
        ASSERT_TRUE(mDocument->initializeForUpgradeFromPath(NSSTR(mRoot)));
    }
    void TearDown() override
    {
        if (mDocument)
            mDocument->close();
        mDocument = nullptr;
        AppTest::TearDown();
    }
    static SlideshowAlbum *show(DBDocument *document)
    {
        return dynamic_cast<SlideshowAlbum *>(
            static_cast<AlbumMgr *>(document->albumMgr())->findWithSameCapitalization("Show"_ns));
    }

    std::string mRoot;
    Ref<ArchiveDocument> mDocument;
};

TEST_F(SlideshowAlbumCopiesTest, AnExportedSlideshowAlbumKeepsItsSlidesAndSettings)
{
    SlideshowAlbum *original = show(mDocument.get());
    ASSERT_NE(original, nullptr);
    auto slides = NSMutableArray::array();
    for (int key : {5, 4})
        slides->addObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(key), "ImageKey"_ns));
    auto stored = NSDictionary::dictionaryWithObjectsAndKeys(slides, "Slides"_ns);
    mDocument->db()->beginWriteTransaction();
    original->setSlideshowDict(stored);
    original->setAttribute("XylaraRepeatSlideshow"_ns, NSNumber::numberWithBool(true));
    original->setAttribute("XylaraSongPathsAttr"_ns, NSArray::arrayWithObject("/music/a.mp3"_ns));
    mDocument->db()->endTransaction();

    Ref<DBDocument> copy = mDocument->documentWithAlbums({original}, nullptr);
    ASSERT_TRUE(copy);
    SlideshowAlbum *copied = show(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original);
    EXPECT_TRUE(copied->slideshowDict()->isEqual(stored)) << "the slides in their order";
    EXPECT_TRUE(copied->repeatSlideShow());
    ASSERT_TRUE(copied->slideshowSongPath());
    EXPECT_EQ(copied->slideshowSongPath()->UTF8String(), "/music/a.mp3");
    std::vector<Key> keys = copied->photoKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<Key>{4, 5}));
    copy->close();
}

}  // namespace
