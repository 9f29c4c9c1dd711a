#include "Book/Project/KRBook.h"

#include "Book/Editor/Views/KRMultiPageTextView.h"

#include "Book/Project/KRPage.h"

#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSNotification.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

bool KRBook::validate(const Ref<NSMutableString> &report) {
    bool valid = true;
    for (const auto &page : mPages)
        if (!page->validate(report)) valid = false;
    return valid;
}

bool KRBook::canUtilizeInsideCovers() const { return !isBookProduct() || isHardcoverBookProduct(); }

CGFloat KRBook::bookPageAspectRatio() const {
    const CGFloat ratio = mBookSize.width / mBookSize.height;
    return mBookSize.height > 0 && std::isfinite(ratio) ? ratio : 1;
}

void KRBook::setAlternatePages(bool flag) {
    mAlternatePages = flag;
    markAsModified();
}

void KRBook::setDefaultViewMode(int mode) {
    mDefaultViewMode = mode;
    markAsModified();
}

void KRBook::setRanking(CGFloat ranking) {
    mRanking = std::isfinite(ranking) ? std::trunc(std::clamp<CGFloat>(ranking, CGFloat(LONG_MIN), CGFloat(LONG_MAX))) : 0;
}

namespace {
Ref<NSString> titleOf(const id &object) {
    if (auto *item = kr_cast<NSMenuItem>(object.get())) return item->title();
    if (object && object->respondsToSelector(SEL("title"))) return kr_cast<NSString>(object->performSelector(SEL("title")));
    return nullptr;
}
}  // namespace

NSInteger KRCompareByTitle(const id &a, const id &b, void *) {
    Ref<NSString> first = titleOf(a), second = titleOf(b);
    if (!first || !second) return first ? NSOrderedDescending : second ? NSOrderedAscending : NSOrderedSame;
    return first->compare(second);
}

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
