// A page's background: its colours, image, tiling and blend modes, the page
// design it lies on (a copy of the theme prototype's page, made when first
// needed) with that design's variants and icon, and the group elements that
// take a design's background as their fill.
#include "Book/Project/KRPage.h"

#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSNotification.h"

namespace {
// The theme prototype's page of the design; nil without one.
Ref<KRPage> prototypePageOf(KRBook *book, const Ref<NSString> &design) {
    KRTemplate *theme = book ? book->bookTemplate() : nullptr;
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    return prototype && design ? prototype->pageWithPageDesign(design) : nullptr;
}
}  // namespace

void KRPage::setBackgroundColor(const Ref<NSColor> &color) {
    mBackgroundColor = color;
    invalidateThumbnail();
}

void KRPage::setBackgroundTextureColor(const Ref<NSColor> &color) {
    mBackgroundTextureColor = color;
    invalidateThumbnail();
}

void KRPage::setBackgroundTileSize(NSSize size) {
    mBackgroundTileWidth = size.width;
    mBackgroundTileHeight = size.height;
}

void KRPage::setBackgroundImageName(const Ref<NSString> &name, int method) {
    mBackgroundImageName = name ? KRTemplate::relativeResourcePath(name) : nullptr;
    mBackgroundMethod = method;
}

Ref<NSImage> KRPage::pageIcon() {
    if (!mPageIcon && mPageIconName && mPageIconName->length() > 0) {
        Ref<NSString> path = pathForThemeResource(mPageIconName);
        if (path) mPageIcon = NSImage::imageWithContentsOfFile(path);
    }
    return mPageIcon;
}

void KRPage::setBackgroundPage(const Ref<KRPage> &page) {
    mBackgroundPage = page;
    if (page) {
        mBackgroundPageDesignTag = page->pageDesign();
        mPageIconBackground = page->pageIcon();
        page->setEnclosingPage(this);
    }
    applyVariantToElementsForBackground(mBackgroundPageDesignTag);
    clearHoleElementCache();
}

void KRPage::setBackgroundPageDesign(const Ref<NSString> &tag, const Ref<NSImage> &icon, bool notify) {
    mBackgroundPage = nullptr;
    mBackgroundPageDesignTag = tag;
    if (icon) mPageIconBackground = icon;
    applyVariantToElementsForBackground(tag);
    clearHoleElementCache();
    if (notify)
        NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                    id(static_cast<NSObject *>(this)));
}

void KRPage::_initializeBackgroundPage() {
    Ref<KRPage> design = prototypePageOf(mParent.get(), mBackgroundPageDesignTag);
    if (!design) return;
    Ref<KRPage> copy = KRPage::initWithPage(design.get(), mParent.get());
    copy->setEnclosingPage(this);
    copy->setPageSize(pageSize());
    for (const auto &e : copy->mElements) e->setIsBackgroundElement(true);
    mBackgroundPage = copy;
    clearHoleElementCache();
}

bool KRPage::hasEmptyPhotoBackground() {
    if (mBackgroundPageDesignTag && !mBackgroundPage) _initializeBackgroundPage();
    return mBackgroundPage && mBackgroundPage->hasEmptyHole();
}

void KRPage::applyVariantToElementsForBackground(const Ref<NSString> &tag) {
    for (const auto &e : mElements) e->applyVariantForBackground(tag);
    for (const auto &e : mPageNumberElements) e->applyVariantForBackground(tag);
    auto variant = mBackgroundVariants && tag ? kr_cast<NSDictionary>(mBackgroundVariants->objectForKey(tag)) : nullptr;
    auto icon = variant ? kr_cast<NSString>(variant->objectForKey("PageIcon"_ns)) : nullptr;
    if (!icon) return;
    mPageIconName = icon;
    mPageIcon = nullptr;
}

void KRPage::setBackgroundForGroupElementsFromPageDesign(const Ref<NSString> &tag) {
    if (Ref<KRPage> design = prototypePageOf(mParent.get(), tag)) mPageIconBackground = design->pageIcon();
    for (const auto &e : mElements)
        if (auto *group = dynamic_cast<KRGroupElement *>(e.get())) group->copyBackgroundFromPageDesign(tag);
}

bool KRPage::backgroundFillOfPageDesign(const Ref<NSString> &design, KRPageBackgroundFill *fill) const {
    Ref<KRPage> page = prototypePageOf(mParent.get(), design);
    if (!page || !fill) return false;
    fill->color = page->mBackgroundColor;
    fill->imageName = page->mBackgroundImageName;
    fill->tileSize = page->backgroundTileSize();
    fill->blendMode = page->mBackgroundBlendMode;
    fill->textureColor = page->mBackgroundTextureColor;
    fill->textureColorBlendMode = page->mBackgroundTextureColorBlendMode;
    return true;
}
