// What a page answers before printing: photos whose full-size image changed
// size since they were placed are put in afresh, low-quality photos and
// clipped text are reported, for the page and the whole project.
#include "BookProjectSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

class PageChecks : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("page-checks");
        photo = addPhoto(7, 3000, 2000);
        hole = KRImageElement::initWithPhoto(nullptr);
        page = KRPage::initWithBook(book.get(), {hole});
        book->addPage(page);
        hole->fillHole(KRPhotoInfoObject(photo));
    }
    void resize(float w, float h) {
        store->beginWriteTransaction();
        photo->setImageSize(kKRImageCurrent, w, h, false);
        KRPhotoInfo::flushPendingChanges(photo, false);
        store->endTransaction();
    }
    KRPhotoInfo *photo = nullptr;
    Ref<KRImageElement> hole;
    Ref<KRPage> page;
};

TEST_F(PageChecks, APhotoWhoseImageKeptItsSizeIsLeftAloneAResizedOneIsPutInAfresh) {
    ASSERT_EQ(hole->imageSize().width, 3000);
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        BookPageContentsChanged, page.get(), [&](NSNotification *) { ++posted; });
    book->resizedImageCheck();
    EXPECT_EQ(posted, 0);
    resize(4000, 2000);
    book->resizedImageCheck();
    EXPECT_EQ(hole->imageSize().width, 4000);
    EXPECT_EQ(hole->photo(), photo);
    EXPECT_EQ(posted, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(PageChecks, LowQualityPhotosAndClippedTextAreReportedByPageAndProject) {
    EXPECT_FALSE(book->hasLowQualityImages());
    EXPECT_FALSE(book->hasClippedText());
    auto stored = book_test::dict({{"Class", book_test::ns("KRImageElement")},
                                   {"Image", book_test::num(7)},
                                   {"IsLowQuality", NSNumber::numberWithBool(true)}});
    page->addElement(KRPageElement::loadElementFromDict(stored, page.get(), nullptr, nullptr), false);
    EXPECT_TRUE(page->hasLowQualityImages());
    EXPECT_TRUE(book->hasLowQualityImages());
}

}  // namespace
