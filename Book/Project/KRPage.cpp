// The page record, its kinds and sides, and its change reporting.
#include "Book/Project/KRPage.h"

#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSSet.h"

KR_DEFINE_CLASS(KRPage, NSObject)

namespace {
constexpr const char *kUnusedPhotos = "KRSpecialPage-UnusedPhotos";
constexpr const char *kInsideCover = "KRSpecialPage-InsideCover";
constexpr const char *kInsideBackCover = "KRSpecialPage-InsideBackCover";
constexpr const char *kProductComponent = "KRSpecialPage-ProductComponent";
constexpr const char *kBlank = "KRSpecialPage-Blank";
constexpr const char *kCustomPrefix = "KRPage-CustomPage";

bool tagIs(const Ref<NSString> &tag, const char *name) {
    return tag && tag->isEqualToString(NSString::stringWithUTF8String(name));
}

template <class Pred>
bool anyElement(const KRPage::Elements &elements, Pred pred) {
    for (const auto &e : elements)
        if (pred(*e)) return true;
    return false;
}
}  // namespace

KRPage::KRPage() = default;
KRPage::~KRPage() {
    _releaseElements();
    _clearPageImageCache();
}

Ref<KRPage> KRPage::initWithBook(KRBook *book, const Elements &elements) {
    auto page = makeRef<KRPage>();
    page->mParent = book;
    page->addElements(elements, false);
    page->mIsTransient = book != nullptr;
    return page;
}

void KRPage::setIsTransient(bool flag) {
    mIsTransient = flag;
    for (const auto &e : mElements) e->setParent(this);
    for (const auto &e : mPageNumberElements) e->setParent(this);
}

void KRPage::setIsChanging(bool flag) {
    mIsChanging = flag;
    if (!flag) _notify(BookPageElementsChanged);
}

void KRPage::setIsPanning(bool flag) {
    mIsPanning = flag;
    if (!flag) _notify(BookPageElementsChanged);
}

Ref<NSMutableSet> KRPage::allReferencedAssets() const {
    auto assets = NSMutableSet::set();
    for (const auto &name : {mBackgroundImageName, mPageIconName, mBackgroundThumbnailName})
        if (name) assets->addObject(name);
    for (const auto &e : mElements) e->addReferencedAssetsToSet(assets);
    return assets;
}

Ref<NSString> KRPage::description() const {
    return NSString::stringWithFormat("%@  (Page Design: %@)"_ns, NSObject::description(), mPageDesignTag);
}

// ---- Kinds, numbering and sides

KRBook *KRPage::parent() const { return mParent.get(); }
void KRPage::setParent(KRBook *book) { mParent = book; }

NSInteger KRPage::index() const { return mParent ? mParent->indexOfPage(this) : -1; }
NSInteger KRPage::pageCount() const { return mParent ? static_cast<NSInteger>(mParent->pageCount()) : 0; }

void KRPage::setPageDesign(const Ref<NSString> &tag, bool notify) {
    if (isUserCustomizedPage() && mParent) mParent->clearUserCustomizedPageCache();
    mBackgroundPage = nullptr;  // built again from its tag when needed
    mPageDesignTag = tag;
    if (notify) _notify(BookPageContentsChanged);
}
void KRPage::setOriginalPageDesign(const Ref<NSString> &tag, bool notify) {
    mOriginalPageDesignTag = tag;
    if (notify) _notify(BookPageContentsChanged);
}
bool KRPage::isBook() const { return mParent && mParent->isBookProduct(); }
bool KRPage::isHardcover() const { return mParent && mParent->isHardcoverBookProduct(); }
bool KRPage::isCutSheetProduct() const { return mParent && mParent->isCutSheetProduct(); }

bool KRPage::isCoverPage() const {
    if (!mParent || mParent->isCutSheetProduct() || mParent->isCardProduct()) return false;
    return index() == 0;
}

bool KRPage::isBackCoverPage() const { return isBook() && pageCount() > 0 && index() == pageCount() - 1; }
bool KRPage::isLastPage() const { return pageCount() > 0 && index() == pageCount() - 1; }
bool KRPage::isCalendarPage() const {
    return anyElement(mElements, [](const KRPageElement &e) { return e.isCalendarElement(); });
}
bool KRPage::hasText() const {
    return anyElement(mElements, [](const KRPageElement &e) { return e.isTextElement(); });
}
bool KRPage::isScrapAreaPage() const { return tagIs(mPageDesignTag, kUnusedPhotos); }
bool KRPage::isInsideCoverPage() const {
    return tagIs(mPageDesignTag, kInsideCover) || tagIs(mPageDesignTag, kInsideBackCover);
}
bool KRPage::isFrontFlapPage() const { return isHardcover() && index() == 1; }
bool KRPage::isBackFlapPage() const {
    return isHardcover() && pageCount() >= 2 && index() == pageCount() - 2;
}
bool KRPage::isFirstInsidePage() const { return isBook() && index() == (isHardcover() ? 2 : 1); }
bool KRPage::isLastInsidePage() const {
    NSInteger back = isHardcover() ? 3 : 2;
    return isBook() && pageCount() >= back && index() == pageCount() - back;
}
bool KRPage::isProductComponentPage() const { return tagIs(mPageDesignTag, kProductComponent); }
bool KRPage::isBlankPage() const { return tagIs(mPageDesignTag, kBlank); }
bool KRPage::isUserCustomizedPage() const {
    return mPageDesignTag && mPageDesignTag->hasPrefix(NSString::stringWithUTF8String(kCustomPrefix));
}

bool KRPage::isFullPageLayout() const {
    NSSize page = pageSize();
    for (const auto &e : mElements)
        if (e->isImageElement()) return e->size().width > page.width && e->size().height > page.height;
    return false;
}

NSInteger KRPage::pageNumber() const {
    NSInteger n = index();
    if (n < 0) return n;
    if (mParent->isCutSheetProduct() || mParent->isCalendarProduct()) return n + 1;
    return isHardcover() ? n - 1 : n;
}

bool KRPage::pageLaysToLeft() const {
    if (mEnclosingPage) return mEnclosingPage->pageLaysToLeft();
    return mParent && mParent->isDoubleSided() && !isFlapPage() && pageNumber() % 2 == 0;
}

bool KRPage::pageLaysToRight() const {
    if (mEnclosingPage) return mEnclosingPage->pageLaysToRight();
    if (isCoverPage()) return true;
    if (isFlapPage()) return false;
    return !pageLaysToLeft();
}

bool KRPage::pageLaysAbove() const { return mEnclosingPage ? mEnclosingPage->pageLaysAbove() : pageLaysToLeft(); }
bool KRPage::pageLaysBelow() const { return mEnclosingPage ? mEnclosingPage->pageLaysBelow() : pageLaysToRight(); }

NSSize KRPage::pageSize() const {
    if (mSizedForCover)
        return mParent && mParent->productTypeCode() == 15 ? NSSize{928.764f, 722.124f} : NSSize{812.124f, 632.16f};
    NSSize book = mParent ? mParent->bookSize() : NSSize{0, 0};
    if (isBook()) return mPageSize.width > book.width ? mPageSize : book;
    if (mPageSize.width != 0 || mPageSize.height != 0) return mPageSize;
    return book;
}

CGFloat KRPage::bindingMargin() const {
    return isBook() && (isCoverPage() || isBackCoverPage()) ? mBindingMargin / 2 : mBindingMargin;
}

NSPoint KRPage::bindingOffset() const { return {0, 0}; }

NSRect KRPage::boundingBoxOfElements(const Elements &elements) const {
    NSRect box{};
    bool any = false;
    for (const auto &e : elements) {
        if (e->isDrawingElement()) continue;
        NSRect r = e->drawingRect(1);
        box = any ? NSUnionRect(box, r) : r;
        any = true;
    }
    return box;
}

// ---- Change reporting and what elements ask

void KRPage::_notify(const Ref<NSString> &name) {
    if (!mParent || !mParent->notificationIsActive()) return;
    mParent->markAsModified();
    NSNotificationCenter::defaultCenter()->postNotificationName(name, id(static_cast<NSObject *>(this)));
}

void KRPage::markProjectAsModified() {
    if (mParent) mParent->markAsModified();
}

Ref<NSString> KRPage::templateThemeName() const { return mParent ? mParent->themeName() : nullptr; }
Ref<NSString> KRPage::pathForThemeResource(const Ref<NSString> &name) const {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    return theme ? theme->pathForThemeResource(name) : nullptr;
}
id KRPage::textStyleWithName(const Ref<NSString> &name) const {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    return theme ? id(theme->textStyleWithName(name)) : nullptr;
}
CGImageRef KRPage::copyImageResource(const Ref<NSString> &name, NSSize size, bool lowRes) {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    return theme ? theme->copyImageResourceNamed(name, size, lowRes) : nullptr;
}
Ref<NSString> KRPage::relativeResourcePath(const Ref<NSString> &path) const {
    return KRTemplate::relativeResourcePath(path);
}
bool KRPage::includesBrandingOnPage() const { return mParent && mParent->includeZentaBrandingOnPage(this); }
Ref<NSString> KRPage::pathForApplicationResource(const Ref<NSString> &name, const Ref<NSString> &type) const {
    return NSBundle::mainBundle()->pathForResource(name, type);
}
// The layer cache keeps the layer; the element draws it and lets it be.
CGLayerRef KRPage::layerForBackgroundTexture(const Ref<NSString> &name, NSSize size, CGFloat scale, NSSize tileSize,
                                             CGContextRef context) {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    return theme ? theme->layerForBackgroundTextureNamed(name, size, scale, tileSize, context, true) : nullptr;
}

// ---- Lifecycle

void KRPage::unloadCachedObjects() {
    _clearPageImageCache();
    for (const auto &e : mElements) e->unloadCachedObjects();
    for (const auto &e : mPageNumberElements) e->unloadCachedObjects();
}

void KRPage::prepareForDealloc() {
    unloadCachedObjects();
    _prepareElementsForDealloc(mElements);
    _prepareElementsForDealloc(mPageNumberElements);
}

void KRPage::_prepareElementsForDealloc(const Elements &elements) {
    for (const auto &e : elements) e->prepareForDealloc();
}

void KRPage::_releaseElements() {
    mSelectedElements.clear();
    mHoleElements.reset();
    mElements.clear();
    mPageNumberElements.clear();
}
