// The program's print projects as the library window's orders read them,
// through the reader the program installs.
#include "Archive/window/ArchivePrintProduct.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "app/AppServices.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintProductReaderTest, TheInstalledReaderAnswersTheFactsOfTheProgramsProjectsOnly)
{
    KRInstallAppServices();
    ASSERT_TRUE(ArchivePrintProductReaderInstalled());
    Ref<KRBook> book = KRBook::init();
    for (int i = 0; i < 3; ++i)
        book->addPage(KRPage::initWithBook(book.get(), {}));
    std::unique_ptr<ArchivePrintProduct> facts = ArchiveReadPrintProduct(id(book));
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->pageCount(), book->pageCount());
    EXPECT_EQ(facts->pageCount(), 3u);
    EXPECT_EQ(facts->perceivedPageCount(), book->perceivedPageCount());
    EXPECT_EQ(facts->isDoubleSided(), book->isDoubleSided());
    EXPECT_EQ(facts->isBookProduct(), book->isBookProduct());
    ASSERT_EQ(facts->pages().size(), 3u);
    for (const ArchivePrintProduct::Page &page : facts->pages())
        EXPECT_EQ(page.holes, 0);
    EXPECT_EQ(ArchiveReadPrintProduct(id("a name"_ns)), nullptr);
    EXPECT_EQ(ArchiveReadPrintProduct(nullptr), nullptr);
}

}  // namespace
