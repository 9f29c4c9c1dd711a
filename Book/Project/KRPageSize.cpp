// A page taking a new size: turned to keep its orientation while pages may
// rotate, its content scaled and re-centred by the theme's scaling method,
// and turned afterwards when a print's photo does not suit its hole.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookController.h"
#include "Book/Project/KRPage.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<bool> gElementScalingDisabled{false};

// 1 landscape, -1 portrait, 0 square (or no usable size).
int orientationOf(NSSize s) {
    if (!(s.width > 0) || !(s.height > 0)) return 0;
    return s.width > s.height ? 1 : s.width < s.height ? -1 : 0;
}
bool usable(CGFloat f) { return std::isfinite(f) && f > 0; }
bool named(const Ref<NSString> &text, const char *name) {
    return text && text->isEqualToString(NSString::stringWithUTF8String(name));
}
}  // namespace

void KRPage::disableElementScaling(bool flag) { gElementScalingDisabled.store(flag); }

void KRPage::adjustElementsToHorizontalScale(CGFloat sx, CGFloat sy) {
    if (gElementScalingDisabled.load() || (sx == 1 && sy == 1)) return;
    if (!usable(sx) || !usable(sy)) return;
    for (const auto &e : mElements) e->adjustToHorizontalScale(sx, sy);
    if (mBackgroundPage)
        for (const auto &e : mBackgroundPage->mElements) e->adjustToHorizontalScale(sx, sy);
}

bool KRPage::shouldRotateForPhoto(NSSize size) {
    if (!KRBookController::autoPageRotationEnabled() || !mParent || !mParent->isCutSheetProduct() ||
        mParent->themeIsContactSheet())
        return false;
    const auto &holes = holeElements();
    if (holes.empty() || !holes.front()->photoInfo()) return false;
    KRPageElement *hole = holes.front();
    const bool portrait = photoIsPortrait(hole->photoInfo());
    Ref<NSString> declared = hole->orientation();
    if (size.width > 0 && size.width == size.height) return !portrait && named(declared, "Portrait");
    return (portrait && named(declared, "Landscape")) || (!portrait && named(declared, "Portrait"));
}

void KRPage::moveElementsToCentre(NSSize area) {
    NSRect box = boundingBoxOfElements(mElements);
    NSPoint by{(area.width - box.size.width) / 2 - box.origin.x, (area.height - box.size.height) / 2 - box.origin.y};
    if (!std::isfinite(by.x) || !std::isfinite(by.y)) return;
    for (const auto &e : mElements) {
        NSPoint at = e->location();
        e->setLocation({at.x + by.x, at.y + by.y});
    }
}

void KRPage::setPageSize(NSSize size, bool scaleContent) {
    const NSSize old = pageSize();
    if (KRBookController::autoPageRotationEnabled() && orientationOf(size) * orientationOf(old) == -1)
        size = {size.height, size.width};
    const bool rotateAfterwards = shouldRotateForPhoto(size);
    mPageSize = size;
    if (scaleContent) {
        KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
        const int method = theme ? theme->contentScalingMethod() : 0;
        CGFloat sx = size.width / old.width, sy = size.height / old.height;
        // A page without a usable size before or after keeps its content as it
        // is; so does a print scaled to the editor's photo rectangle (method 6),
        // which this model has no editor to ask for.
        if (usable(sx) && usable(sy) && method != 6) {
            if (method == 1) sx = sy;
            else if (method == 2) sy = sx;
            else if (method == 4) sx = sy = std::min(sx, sy);
            else if (method == 5) {
                NSRect area = KRBookController::printAreaOfPageWithSize(size);
                sx = sy = std::min(area.size.width / old.width, area.size.height / old.height);
            }
            adjustElementsToHorizontalScale(sx, sy);
            if (method == 4) moveElementsToCentre(mPageSize);
            if (method == 5) moveElementsToCentre(pageSize());
        }
    }
    if (rotateAfterwards) rotatePage();
    invalidateThumbnail();
}

void KRPage::rotatePage() {
    if (!KRBookController::autoPageRotationEnabled()) return;
    mPageSize = {mPageSize.height, mPageSize.width};
    for (const auto &e : mElements) e->rotateSizeAndLocation();
    mIsRotated = !mIsRotated;
    if (mBackgroundPage) setBackgroundPageDesign(mBackgroundPage->pageDesign(), nullptr, true);
}
