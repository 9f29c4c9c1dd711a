// A page the user changed freely becomes a design of its own, keeping the
// theme's design it came from so that it can be reverted; and a theme's frame
// master applied to every photo frame of a page.
#include "Book/Project/KRPage.h"

#include "Book/Elements/KRElementValues.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSNotification.h"

#include <atomic>
#include <cmath>

namespace {
// Numbers that tell customized pages apart: one per customization, never reused in a run.
std::atomic<int> gCustomPageNumber{0};
}  // namespace

void KRPage::makeUserCustomizedPage() {
    mOriginalPageType = mPageType;
    mOriginalPageDesignTag = mPageDesignTag;
    mPageType = "KRPage-CustomPageType"_ns;
    mPageDesignTag = NSString::stringWithFormat("%@_%i"_ns, "KRPage-CustomPage"_ns, ++gCustomPageNumber);
    mAlternativePageDesigns = nullptr;
    mIncreasedHoleCountPage = mDecreasedHoleCountPage = nullptr;
    if (mParent) mParent->clearUserCustomizedPageCache();
    mHasBeenAltered = true;
}

void KRPage::revertToOriginal() {
    if (!isUserCustomizedPage()) return;
    Ref<NSString> design = mOriginalPageDesignTag ? mOriginalPageDesignTag : mPageDesignTag;
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    Ref<KRPage> page = prototype && design ? prototype->pageWithPageDesign(design) : nullptr;
    if (!page) return;
    mParent->reflowPage(this, page.get(), false, true);
    mOriginalPageType = nullptr;
    mOriginalPageDesignTag = nullptr;
    invalidateThumbnail();
}

void KRPage::applyFrameMasterToElements(const Ref<NSMutableDictionary> &master) {
    using namespace kr::elements;
    const size_t count = mElements.size();
    for (size_t i = 0; i < count && i < mElements.size(); ++i) {
        Ref<KRPageElement> e = mElements[i];
        if (e->ignoreFrameMasters()) continue;
        if (auto *group = dynamic_cast<KRGroupElement *>(e.get())) {
            group->applyFrameMasterToElements(master);
            continue;
        }
        id photo;
        NSPoint pan{0, 0};
        CGFloat zoom = 1;
        Ref<NSMutableDictionary> adjustments;
        KRPageElement *hole = e->hasEmptyHole() || e->canCreateHole() ? e->holeElement() : nullptr;
        if (hole) {
            photo = hole->photoInfo();
            pan = hole->pan();
            zoom = hole->zoom();
            if (auto *image = dynamic_cast<KRImageElement *>(hole)) {
                adjustments = NSMutableDictionary::dictionary();
                image->encodeImageAdjustmentsInDictionary(adjustments);
            }
        }
        const bool oval = e->isOval();
        const NSRect r = e->drawingRect(1);
        setFloat(master, "Width", r.size.width);
        setFloat(master, "Height", r.size.height);
        setFloat(master, "X", std::floor(NSMidX(r)));
        setFloat(master, "Y", std::floor(NSMidY(r)));
        Ref<KRPageElement> made = KRPageElement::loadElementFromDict(master, this, templateThemeName(), pageDesign());
        if (!made) continue;
        made->setIsOval(oval);
        if (photo) {
            made->fillHole(photo);
            made->setZoom(zoom);
            made->setPan(pan);
        }
        if (auto *image = adjustments ? dynamic_cast<KRImageElement *>(made->holeElement()) : nullptr)
            image->takeImageAdjustmentsFromDictionary(adjustments);
        made->applyVariantForBackground(mBackgroundPageDesignTag);
        made->setParent(this);
        mElements[i] = made;
    }
    clearHoleElementCache();
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(this)));
}
