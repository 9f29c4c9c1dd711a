// Print projects reach the program through the book host it installs: the
// library folder (where the theme cache lives) is the start-up's default
// root, and background work shares one operation queue.
#include "AppTestSupport.h"

#include "Book/BookHost.h"
#include "Book/Elements/KRMapRegion.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

class BookHostInstallTest : public app_test::AppTest {
protected:
    void SetUp() override { setUpApp(true); }
};

TEST_F(BookHostInstallTest, TheProgramAnswersTheLibraryFolderAndOneQueue)
{
    KRInstallAppServices();
    ASSERT_NE(typeid(BookHost::shared()), typeid(BookHost));
    const std::string root = mHome + "/Pictures/Library.photolibrary";
    ArchiveDocument::setDefaultRootPath(NSString::stringWithUTF8String(root));
    Ref<NSString> answered = BookHost::shared().libraryRootPath();
    ASSERT_TRUE(answered);
    EXPECT_EQ(std::string(answered->UTF8String()), root);
    Ref<NSOperationQueue> queue = BookHost::shared().sharedOperationQueue();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue, BookHost::shared().sharedOperationQueue());
}

// The places' loader registers the print maps' regions with the program's one registry.
TEST_F(BookHostInstallTest, ThePlacesRegionTableIsTheMapRegionRegistry)
{
    KRInstallAppServices();
    EXPECT_EQ(&BookMapRegionTable(), static_cast<BookMapRegions *>(&KRMapRegionRegistry::shared()));
    EXPECT_EQ(&KRMapRegionRegistry::installed(), &KRMapRegionRegistry::shared());
}

}  // namespace
