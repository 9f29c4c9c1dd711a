// A page becoming a working copy of another page for a project: the pages of
// a project are made from the theme prototype's pages this way.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSNotification.h"

namespace {
bool sameName(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }
}  // namespace

Ref<KRPage> KRPage::initWithPage(KRPage *page, KRBook *book) {
    auto copy = makeRef<KRPage>();
    copy->takeContentsFromPage(page, book, false);
    copy->mIsTransient = true;
    return copy;
}

void KRPage::takeBackgroundFrom(const KRPage &s) {
    // The picture and its tiling only when the source shows another picture.
    if (!sameName(s.mBackgroundImageName, mBackgroundImageName)) {
        mBackgroundImageName = s.mBackgroundImageName;
        mBackgroundImageAlpha = s.mBackgroundImageAlpha;
        mBackgroundThumbnailName = s.mBackgroundThumbnailName;
        mBackgroundMethod = s.mBackgroundMethod;
        mBackgroundTileWidth = s.mBackgroundTileWidth;
        mBackgroundTileHeight = s.mBackgroundTileHeight;
        mBackgroundTileRotation = s.mBackgroundTileRotation;
        mBackgroundColor = s.mBackgroundColor;
        mMirrorBackgroundHorizontal = s.mMirrorBackgroundHorizontal;
        mMirrorBackgroundVertical = s.mMirrorBackgroundVertical;
    }
    mBackgroundBlendMode = s.mBackgroundBlendMode;
    mBackgroundTextureColor = s.mBackgroundTextureColor;
    mBackgroundTextureColorBlendMode = s.mBackgroundTextureColorBlendMode;
    mBackgroundPageDesignTag = s.mBackgroundPageDesignTag;
    mBackgroundVariants = s.mBackgroundVariants;
}

void KRPage::takePageNumbersFrom(const KRPage &s) {
    mPageNumberElements.clear();
    mUnreadPageNumbers.clear();
    if (!s.mPageNumberElements.empty() || !s.mUnreadPageNumbers.empty()) {
        for (const auto &e : s.mPageNumberElements)
            if (auto copy = kr_cast<KRPageElement>(e->copy())) mPageNumberElements.push_back(copy);
        mUnreadPageNumbers = s.mUnreadPageNumbers;
    } else if (s.mParent) {
        auto defaults = NSMutableArray::array();
        for (const auto &d : s.mParent->defaultPageNumberElements()) defaults->addObject(d);
        mPageNumberElements = loadElementDictionaries(defaults, mUnreadPageNumbers);
    }
    mHasPageNumberList = !mPageNumberElements.empty() || !mUnreadPageNumbers.empty();
    for (const auto &e : mPageNumberElements) {
        e->setParent(this);
        e->setLocked(true);
    }
}

void KRPage::takeContentsFromPage(KRPage *source, KRBook *book, bool notify) {
    if (!source || source == this) return;
    const KRPage &s = *source;
    KRLibraryTransaction transaction(book ? book->db() : nullptr);
    mSizedForCover = s.mSizedForCover;
    mElementOriginOffset = mSizedForCover ? NSPoint{0, -27} : NSPoint{0, 0};
    mPageSize = s.pageSize();
    mBindingMargin = s.bindingMargin();
    clearHoleElementCache();
    _clearPageImageCache();
    mParent = book;
    setPageDesign(s.mPageDesignTag, notify);
    setOriginalPageDesign(s.mOriginalPageDesignTag, notify);
    mAlternativePageDesigns = s.mAlternativePageDesigns;
    mFavorAlternativePages = s.mFavorAlternativePages;
    mIncreasedHoleCountPage = s.mIncreasedHoleCountPage;
    mDecreasedHoleCountPage = s.mDecreasedHoleCountPage;
    mBackCoverPage = s.mBackCoverPage;
    mPageType = s.mPageType;
    mIsEndingPage = s.mIsEndingPage;
    mOriginalPageType = s.mOriginalPageType;
    mTotalHoleCount = s.mTotalHoleCount;
    mReverseHoleOrder = s.mReverseHoleOrder;
    mHoleOrder = s.mHoleOrder;
    mPageIconName = s.mPageIconName;
    takeBackgroundFrom(s);

    for (const auto &e : mElements) e->unloadCachedObjects();
    mElements.clear();
    mUnreadElements = s.mUnreadElements;
    for (const auto &e : s.mElements) {
        if (e->isLinkedElement()) continue;
        auto copy = kr_cast<KRPageElement>(e->copy());
        if (!copy) continue;
        copy->setParent(this, false);
        addElement(copy, false);
        copy->setParent(this, true);
    }
    clearHoleElementCache();

    mMinAnimatedSceneDuration = s.mMinAnimatedSceneDuration;
    mAnimatedSceneDurationFactor = s.mAnimatedSceneDurationFactor;
    mAnimationIncludesBackground = s.mAnimationIncludesBackground;
    takePageNumbersFrom(s);
    mIsRotated = s.mIsRotated;
    mCanBeRotated = s.mCanBeRotated;
    mPrecisionAlignment = s.precisionAlignmentEnabled();
    mFrameOption = s.mFrameOption;
    mBackgroundOption = s.mBackgroundOption;
    mElementSuppressionTag = s.mElementSuppressionTag;
}

// ---- Pages embedded in group elements

namespace {

bool landscape(NSSize s) { return s.width > s.height; }
bool portrait(NSSize s) { return s.height > s.width; }
// One lies wider than tall, the other taller than wide.
bool oppositeOrientations(NSSize a, NSSize b) { return (landscape(a) && portrait(b)) || (portrait(a) && landscape(b)); }

// A turned group stands upright again: its sides exchanged about its centre.
void straighten(KRPageElement &group) {
    if (group.rotation() == 0) return;
    const NSPoint c{group.location().x + group.size().width / 2, group.location().y + group.size().height / 2};
    const NSSize s{group.size().height, group.size().width};
    group.setRotation(0);
    group.setSizeAndLocation({{c.x - s.width / 2, c.y - s.height / 2}, s});
}

}  // namespace

// The embedded page takes the first group's size; content lying the other
// way than the page is turned with it and centred on the group.
static void fitEmbeddedPage(KRPage &sheet, KRPage &embedded, KRPageElement &group) {
    const NSRect content = embedded.boundingBoxOfElements(embedded.elements());
    if (oppositeOrientations(content.size, group.size())) {
        const bool was = KRBookController::autoPageRotationEnabled();
        KRBookController::setAutoPageRotationEnabled(true);
        sheet.rotatePage();
        KRBookController::setAutoPageRotationEnabled(was);
    }
    const NSSize g = group.size();
    if (!oppositeOrientations(embedded.pageSize(), content.size)) {
        embedded.setPageSize(g, true);
        return;
    }
    embedded.setPageSize({g.height, g.width}, true);
    const NSRect b = embedded.boundingBoxOfElements(embedded.elements());
    const CGFloat dx = (g.width - b.size.width) / 2 - b.origin.x, dy = (g.height - b.size.height) / 2 - b.origin.y;
    for (const auto &e : embedded.elements()) e->setLocation({e->location().x + dx, e->location().y + dy});
}

void KRPage::replaceEmbeddedPagesWithPage(KRPage *embedded, bool reflow) {
    KRBook *book = parent();
    if (!embedded || embedded == this || !book || book->indexOfPage(this) < 0) return;
    Ref<KRPage> keep(this), keepEmbedded(embedded);
    setIsChanging(true);
    {
        KRLibraryTransaction transaction(book->db());
        Ref<KRPage> sheet = initWithPage(this, book);
        sheet->setPageDesign(embedded->pageDesign());
        sheet->setTotalHoleCount(0);
        bool first = true;
        for (const auto &g : sheet->groupElements()) {
            auto *group = static_cast<KRGroupElement *>(g.get());
            straighten(*group);
            if (first) fitEmbeddedPage(*sheet, *embedded, *group);
            first = false;
            std::vector<Ref<KRPageElement>> members;
            for (const auto &e : embedded->elements()) {
                auto copy = kr_cast<KRPageElement>(e->copy());
                if (!copy) continue;
                copy->setRelativeLocation(e->location());
                copy->setEnclosingElement(group);
                members.push_back(copy);
            }
            group->setElements(std::move(members));
            group->setParent(static_cast<KRPageElementPage *>(sheet.get()));
            sheet->setTotalHoleCount(sheet->totalHoleCount() + embedded->totalHoleCount());
        }
        sheet->clearHoleElementCache();
        book->replacePage(this, sheet.get(), reflow);
    }
    setIsChanging(false);
    invalidateThumbnail();
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(this)));
}
