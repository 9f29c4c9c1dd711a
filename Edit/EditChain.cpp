// The filter array and the two chains (screen size and full size).
#include "Edit/Edit.h"

#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "Utils/PreferenceKeys.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {
Ref<CIImage> ciImageOf(KRImage *image) {
    if (!image || !image->isAvailable()) return nullptr;
    return image->ciImage();
}
NSSize nsSize(CGSize s) { return NSSize{s.width, s.height}; }
}  // namespace

void Edit::addFilterInOrder(const Ref<EditFilter> &filter) {
    if (!filter) return;
    NSUInteger i = 0;
    for (; i < mFilterArray->count(); ++i) {
        auto f = kr_cast<EditFilter>(mFilterArray->objectAtIndex(i));
        if (f && f->filterOrder() >= filter->filterOrder()) break;
    }
    mFilterArray->insertObject(filter, i);
}

void Edit::removeFilterFromFilterArray(const Ref<EditFilter> &filter) {
    if (filter) mFilterArray->removeObjectIdenticalTo(filter);
}

bool Edit::isActive(const Ref<EditFilter> &filter) const {
    return filter && mFilterArray && mFilterArray->indexOfObjectIdenticalTo(filter) != NSNotFound;
}

void Edit::activate(const Ref<EditFilter> &f, bool on) {
    if (on && !isActive(f)) addFilterInOrder(f);
    if (!on && isActive(f)) removeFilterFromFilterArray(f);
}

Ref<CIImage> Edit::screenCIImage() const { return ciImageOf(mCurrentImage.krImage); }

// Sets the size-dependent parameters of one filter for the chain at hand and
// chains it; nil when the filter is left out.
Ref<CIImage> Edit::chainOne(const Ref<EditFilter> &f, const Ref<CIImage> &img, bool full, NSSize radii,
                            CGSize scaled, CGSize original) {
    EditFilter *p = f.get();
    if (p == mCropFilter.get()) {
        if (mBypassCropFilter || !mEditList->hasCrop()) return img;
        mCropFilter->setCropRect(editCropRectForFull(full, false, true, false));
    } else if (p == mStraightenFilter.get()) {
        CGSize s = editSizeForFull(full, false, false, false);
        mStraightenFilter->setTransformWidth(float(s.width), float(s.height));
    } else if (p == simpleFilter(EditSimpleAdjustment::definition).get()) {
        kr_cast<DefinitionFilter>(f)->setScaledSize(nsSize(scaled), nsSize(original));
    } else if (p == mRotationFilter.get()) {
        return img;
    } else if (p == mBlemishFilter.get()) {
        if (full) f->fullVersion(this);
        else f->smallVersion(this);
    } else if (p == mHighlightsShadowsFilter.get()) {
        if (full) mHighlightsShadowsFilter->fullVersion(this);
        else mHighlightsShadowsFilter->smallVersion(this);
        mHighlightsShadowsFilter->setScaledSize(nsSize(scaled), nsSize(original));
    } else if (p == simpleFilter(EditSimpleAdjustment::sharpness).get()) {
        if (full) f->fullVersion(this);
        else if (!(mEditLayer && mEditLayer->imageProviderHasFullSizeImage())) f->smallVersion(this);
    } else if (p == effectFilter(EditEffect::edgeBlur).get()) {
        if (mBypassCropFilter) return img;
        if (mBlurWithFull != full) resetBlurImage();
        effectFilter(EditEffect::edgeBlur)->setWidth(float(radii.width), float(radii.height));
        setBlur(full);
    } else if (p == effectFilter(EditEffect::matte).get() || p == effectFilter(EditEffect::vignette).get()) {
        if (mBypassCropFilter) return img;
        kr_cast<HUDOneClickFilter>(f)->setWidth(float(radii.width), float(radii.height));
    }
    return f->chainWithImage(img);
}

Ref<CIImage> Edit::rotateLast(const Ref<CIImage> &img, bool full) {
    if (!isActive(mRotationFilter) || !img) return img;
    float r = mEditList->rotation();
    if (mBypassRotationFilter && mCurrentFullImage.krImage) r = mCurrentFullImage.krImage->rotation();
    bool inCropView = mEditLayer && mEditLayer->inCropViewMode();
    CGSize q = editSizeForFull(full, false, true, !inCropView);
    mRotationFilter->setTransformWidth(float(q.width), float(q.height), r);
    return mRotationFilter->chainWithImage(img);
}

void Edit::chainFilters() {
    if (mEditMgr && mEditMgr->showOriginalKeyDown()) {
        mEditMgr->cancelShowOriginalKeyDown();
        setImageRenderModeWithRotate(true, true, true, true);
    }
    Ref<CIImage> img = screenCIImage();
    if (mFilterArray->count() == 0 || !img) {
        mCurrentFilterImage = nullptr;
        return;
    }
    std::lock_guard<std::recursive_mutex> g(*mCurrentImage.lock);
    CGSize s = editSizeForFull(false, false, true, true);
    CGSize original = editSizeForFull(true, false, false, false);
    NSSize radii{s.width * 0.5f, s.height * 0.5f};
    auto filters = NSArray::arrayWithArray(mFilterArray);
    for (NSUInteger i = 0; i < filters->count() && img; ++i)
        img = chainOne(kr_cast<EditFilter>(filters->objectAtIndex(i)), img, false, radii, s, original);
    mCurrentFilterImage = rotateLast(img, false);
    reportEditsAndRotation();
}

namespace {
void appendf(std::string &out, const char *format, double a, double b = 0, double c = 0) {
    char line[160];
    snprintf(line, sizeof line, format, a, b, c);
    out += line;
}
}  // namespace

Ref<NSString> Edit::editsAndRotationReport() const {
    KRPhotoInfo *p = mCurrentImage.krPhotoInfo;
    if (!p) return nullptr;
    KRLibraryStore *store = p->database();
    if (store) store->beginTransaction();  // the caption is read from the record
    std::string t = "Caption: " + p->caption(true)->UTF8String() + "\n-----\n";
    if (store) store->endTransaction();
    t += "\t\t\t\t\t\tRotation currentToOriginal RasterToDisplay\n";
    double c6 = 0, d6 = 0, a = 0;
    if (KRImage *full = p->image(kKRImageCurrent)) {
        c6 = p->imageCurrentToOriginalRotation(kKRImageCurrent), d6 = full->rasterToDisplayRotation();
        appendf(t, "ImageTypeFullResolution\t%10.1f\t%10.1f\t\t%10.1f\n", p->imageRotation(kKRImageCurrent), c6, d6);
    }
    for (auto [kind, label] : {std::pair{kKRImageOriginal, "ImageTypeOriginal"}, std::pair{kKRImageSource, "ImageTypeSource"}}) {
        if (!p->image(kind)) continue;
        a = p->imageCurrentToOriginalRotation(kind);
        appendf(t, (std::string(label) + "\t\t\t%10.1f\t%10.1f\n").c_str(), p->imageRotation(kind), a);
    }
    t += "-----\n";
    if (a == c6 && a != d6) a = 0;
    double m = c6 - a;
    if (a != 0) appendf(t, "Auto rotation: %.1f\n", a);
    if (m != 0) appendf(t, "Manual rotation: %.1f\n", m);
    if (a != 0 || m != 0) t += "-----\n";
    static const char *const states[] = {"unedited", "rebuild", "cached", "rebuilding", "rotated", "rotating"};
    int32_t state = p->editState();
    if (state >= 0 && state <= 5) t += std::string("Edit state: ") + states[state] + "\n";
    t += mEditList->description()->UTF8String();
    return NSString::stringWithUTF8String(t.c_str());
}

void Edit::reportEditsAndRotation() {
    if (!mEditMgr || !mCurrentImage.krPhotoInfo) return;
    if (NSUserDefaults::standardUserDefaults()->integerForKey("ToggleReportEditsAndRotationPref"_ns) == 0) return;
    auto title = "Edit and Rotation Info"_ns;
    mEditMgr->queueReportText(editsAndRotationReport(), title, false);
    mEditMgr->nextReportIfTitle(title);
}

// The full-size chain, every filter prepared for the full size; rotation last.
Ref<CIImage> Edit::fullChain() {
    Ref<CIImage> img = ciImageOf(mCurrentFullImage.krImage);
    CGSize s = editSizeForFull(true, false, true, true);
    NSSize radii{s.width * 0.5f, s.height * 0.5f};
    auto filters = NSArray::arrayWithArray(mFilterArray);
    for (NSUInteger i = 0; i < filters->count() && img; ++i)
        img = chainOne(kr_cast<EditFilter>(filters->objectAtIndex(i)), img, true, radii, s, s);
    return rotateLast(img, true);
}

Ref<CIImage> Edit::fullFilteredImage() {
    std::lock_guard<std::recursive_mutex> g(*mCurrentFullImage.lock);
    if (mEditMgr && mEditMgr->showOriginalKeyDown()) return rotateLast(ciImageOf(mCurrentFullImage.krImage), true);
    mCurrentFullFilterImage = fullChain();
    return mCurrentFullFilterImage;
}

Ref<CIImage> Edit::filterResult() {
    bool original = mEditMgr && mEditMgr->showOriginalKeyDown();
    if (mCurrentFilterImage && !original) return mCurrentFilterImage;
    if (!mCurrentImage.krImage) {
        NSLog("Edit:filterResult -- shouldn't be here"_ns);
        return nullptr;
    }
    return rotateLast(screenCIImage(), false);
}

float Edit::currentSharpnessRatio() const {
    const KRImage *screen = mCurrentImage.krImage, *full = mCurrentFullImage.krImage;
    float ratio = 1.0f;
    bool fullShown = mEditLayer && mEditLayer->imageProviderHasFullSizeImage();
    if (screen && full && screen->cgImage() && full->cgImage() && !fullShown) {
        size_t fullHeight = CGImageGetHeight(full->cgImage());
        ratio = fullHeight ? float(CGImageGetHeight(screen->cgImage())) / float(fullHeight) : 1.0f;
        if (ratio < 0.25f) ratio = 0.25f;
    }
    if (PreferenceKeys::shiftKeyDown()) ratio = 1.0f;
    return ratio;
}
