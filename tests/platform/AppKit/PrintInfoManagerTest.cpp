// The print info's pagination and centring, and the printing manager's
// objects behind it: a page format taken in gives the paper as it lies, the
// orientation and the printer's imageable area; settings give copies and
// the page range; a copy carries its own format.
#include "KitTestSupport.h"

#include "platform/AppKit/NSPrintInfo.h"

namespace {

TEST(PrintInfoManager, PaginationAndCentringAreKeptInTheDictionary) {
    auto info = makeRef<NSPrintInfo>();
    EXPECT_EQ(info->horizontalPagination(), NSAutoPagination);
    EXPECT_FALSE(info->isHorizontallyCentered());
    info->setHorizontalPagination(NSFitPagination);
    info->setVerticalPagination(NSClipPagination);
    info->setHorizontallyCentered(true);
    info->setVerticallyCentered(true);
    auto copy = kr_cast<NSPrintInfo>(info->copyWithZone(nullptr));
    EXPECT_EQ(copy->horizontalPagination(), NSFitPagination);
    EXPECT_EQ(copy->verticalPagination(), NSClipPagination);
    EXPECT_TRUE(copy->isHorizontallyCentered());
    EXPECT_TRUE(copy->isVerticallyCentered());
    // A value no mode has reads as automatic.
    info->dictionary()->setObject(NSNumber::numberWithInt(7), NSPrintHorizontalPagination.str());
    EXPECT_EQ(info->horizontalPagination(), NSAutoPagination);
}

TEST(PrintInfoManager, FirstPageFormatIsThePaperAsSet) {
    auto info = makeRef<NSPrintInfo>();
    info->setPaperName("iso-a4"_ns);
    info->setOrientation(NSLandscapeOrientation);
    PMPageFormat *format = info->PMPageFormat();
    ASSERT_TRUE(format && format->mPaper);
    EXPECT_EQ(format->mPaper->mWidth, 595);
    EXPECT_EQ(format->mPaper->mHeight, 842);
    EXPECT_TRUE(format->mLandscape);
    // Nothing taken in yet: the paper less the margins.
    EXPECT_TRUE(NSEqualRects(info->imageablePageBounds(), NSMakeRect(72, 90, 842 - 144, 595 - 180)));
    EXPECT_EQ(PMPrinterGetName(info->printer())->UTF8String(), "PDF file");
}

// A4 with the printer's margins top 36, left 18, bottom 30, right 20, turned:
// the portrait page (18, 30, 557, 776) lies as (36, 18, 776, 557).
TEST(PrintInfoManager, PageFormatTakenInGivesItsPaperAndImageableArea) {
    auto info = makeRef<NSPrintInfo>();
    auto paper = PMPaper::paper("iso-a4", "A4", 595, 842, {36, 18, 30, 20});
    auto format = PMCreatePageFormatWithPMPaper(paper.get());
    format->mLandscape = true;
    PMCopyPageFormat(format.get(), info->PMPageFormat());
    info->updateFromPMPageFormat();
    EXPECT_EQ(info->paperName()->UTF8String(), "iso-a4");
    EXPECT_EQ(info->orientation(), NSLandscapeOrientation);
    EXPECT_TRUE(NSEqualSizes(info->paperSize(), NSMakeSize(842, 595)));
    EXPECT_TRUE(NSEqualRects(info->imageablePageBounds(), NSMakeRect(36, 18, 776, 557)));
    auto copy = kr_cast<NSPrintInfo>(info->copyWithZone(nullptr));
    EXPECT_NE(copy->PMPageFormat(), info->PMPageFormat());
    EXPECT_TRUE(NSEqualRects(copy->imageablePageBounds(), NSMakeRect(36, 18, 776, 557)));
    // The copy's format is its own.
    copy->PMPageFormat()->mLandscape = false;
    EXPECT_TRUE(info->PMPageFormat()->mLandscape);
}

TEST(PrintInfoManager, SettingsTakenInGiveCopiesAndPages) {
    auto info = makeRef<NSPrintInfo>();
    info->PMPrintSettings()->mCopies = 3;
    info->PMPrintSettings()->mFirstPage = 2;
    info->PMPrintSettings()->mLastPage = 4;
    info->updateFromPMPrintSettings();
    auto number = [&](NSStringConstant key) {
        return kr_cast<NSNumber>(info->dictionary()->objectForKey(key.str()))->intValue();
    };
    EXPECT_EQ(number(NSPrintCopies), 3);
    EXPECT_EQ(number(NSPrintFirstPage), 2);
    EXPECT_EQ(number(NSPrintLastPage), 4);
    auto printer = PMCreateGenericPrinter();
    printer->mName = "Other";
    info->setPrinter(printer.get());
    EXPECT_EQ(info->printer(), printer.get());
}

}  // namespace
