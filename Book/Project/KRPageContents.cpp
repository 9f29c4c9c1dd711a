// A page becoming a working copy of another page for a project: the pages of
// a project are made from the theme prototype's pages this way.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRLibraryTransaction.h"
#include "Book/Project/KRPage.h"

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
