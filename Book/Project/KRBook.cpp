#include "Book/Project/KRBook.h"

#include "Book/Project/KRPage.h"

#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSNotification.h"

#include <algorithm>
#include <initializer_list>

KR_DEFINE_CLASS(KRBook, BookProject)

namespace {
bool codeIn(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}
}  // namespace

bool KRBook::isBookProduct() const { return codeIn(mProductTypeCode, {6, 7, 8, 11, 15}); }
bool KRBook::isHardcoverBookProduct() const { return codeIn(mProductTypeCode, {6, 15}); }
bool KRBook::isCalendarProduct() const { return codeIn(mProductTypeCode, {3, 12}); }
bool KRBook::isCardProduct() const { return codeIn(mProductTypeCode, {4, 5, 9, 10}); }
bool KRBook::isCutSheetProduct() const { return mProductTypeCode == 1; }
bool KRBook::isSlideshowProduct() const { return mProductTypeCode == 2; }

void KRBook::setTextSwitch(bool &field, bool flag, const char *notification) {
    field = flag;
    markAsModified();
    if (notificationIsActive())
        NSNotificationCenter::defaultCenter()->postNotificationName(NSString::stringWithUTF8String(notification),
                                                                    id(static_cast<NSObject *>(this)));
}
void KRBook::setShowsCaptions(bool flag) { setTextSwitch(mShowsCaptions, flag, "KRTextElementShowCaptions"); }
void KRBook::setPrintsPageNumbers(bool flag) {
    setTextSwitch(mPrintsPageNumbers, flag, "KRTextElementShowPageNumbers");
}

void KRBook::setDB(KRLibraryStore *db) { mDB = db; }

void KRBook::prepareForDealloc() {
    for (const auto &page : mPages) {
        page->prepareForDealloc();
        page->setParent(nullptr);
    }
    for (const Ref<KRPage> &page : {mScrapAreaPage, mDefaultLayoutPage})
        if (page) page->setParent(nullptr);
}

KRBook::KRBook() { MessageSenderInit(&mMessageSender); }

KRBook::~KRBook() {
    finishPDFTextGeneration();
    prepareForDealloc();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    MessageSenderDispose(&mMessageSender);
}
