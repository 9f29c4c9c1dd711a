#include "Print/KRProductGenerators.h"

#include "Book/Elements/KRArtElement.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ProgressController.h"
#include "Utils/StringUtil.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

KR_DEFINE_CLASS(KRLargeBookGenerator, KRBookGenerator)
KR_DEFINE_CLASS(KRMediumBookGenerator, KRLargeBookGenerator)
KR_DEFINE_CLASS(KRSmallBookGenerator, KRLargeBookGenerator)
KR_DEFINE_CLASS(KRWallCalendarGenerator, KRBookGenerator)
KR_DEFINE_CLASS(KRPhotoPrintGenerator, KRBookGenerator)
KR_DEFINE_CLASS(KRFoldedGreetingCardGenerator, KRBookGenerator)
KR_DEFINE_CLASS(KRPostcardGenerator, KRFoldedGreetingCardGenerator)

namespace {

NSSize withBleedOf(NSSize size, float b) { return {float(size.width) + 2 * b, float(size.height) + 2 * b}; }

bool guidesEnabled() { return NSUserDefaults::standardUserDefaults()->boolForKey("PrintingGuidesEnabled"_ns); }

Ref<KRPageElement> copyOf(KRPageElement *element, KRPage *parent) {
    auto copy = kr_cast<KRPageElement>(element->copyWithZone(nullptr));
    if (copy) copy->setParent(parent);
    return copy;
}

// The theme's prototype page of the page's background design; nil without one.
Ref<KRPage> backgroundDesignPage(KRBook *book, KRPage *page) {
    Ref<NSString> design = page ? page->backgroundPageDesign() : nullptr;
    KRTemplate *theme = book->bookTemplate();
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    return design && prototype ? prototype->pageWithPageDesign(design) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- soft-cover books

float KRLargeBookGenerator::spineWidthForLeaves(float leaves) {
    return (std::max(leaves, 10.0f) - 10.0f) * 0.421875f + 5.625f;
}

NSSize KRLargeBookGenerator::targetSizeForPage(KRPage *, bool withBleed, bool) {
    return withBleedOf(sheetSize(), withBleed ? documentBleedAllowance() : 0.f);
}

NSSize KRLargeBookGenerator::documentCoverSheetSize(bool fp) { return withBleedOf(coverSize(), bleedFor(fp)); }

void KRLargeBookGenerator::addSheetWithIndex(int index, CGContextRef context, float dpi, bool fp) {
    if (index < 0 || NSUInteger(index) >= mBook->pageCount()) return;
    KRPage *page = mBook->pages()[size_t(index)].get();
    if (requiresCoverSheet() && (page->isCoverPage() || page->isBackCoverPage())) return;
    addSheetWithPage(page, context, dpi, fp);
}

KRSoftcoverGeometry KRLargeBookGenerator::coverGeometry(bool fp) {
    KRSoftcoverGeometry g;
    const NSSize cover = documentCoverSheetSize(fp);
    g.coverWidth = float(cover.width);
    g.coverHeight = float(cover.height);
    g.pageWidth = float(documentSheetSize(false).width);
    g.bleed = bleedFor(fp);
    g.leaves = float(mBook->perceivedPageCount());
    if (mBook->isDoubleSided()) g.leaves /= 2;
    g.spine = spineWidthForLeaves(g.leaves);
    g.strip = g.coverWidth - 2 * g.pageWidth - g.spine - 2 * g.bleed;
    g.backX = g.bleed + g.strip;
    g.frontX = g.backX + g.pageWidth + g.spine;
    return g;
}

Ref<KRPage> KRLargeBookGenerator::coverBackgroundPage(KRPage *front, NSSize size, CGFloat elementShift,
                                                      bool resizeElements, bool withAlpha) {
    auto page = makeRef<KRPage>();
    page->setPageSize(size);
    Ref<KRPage> design = backgroundDesignPage(mBook.get(), front);
    if (!design) {
        copyBackground(front, page.get(), false);
        return page;
    }
    copyBackground(design.get(), page.get(), withAlpha);
    for (const auto &element : design->elements()) {
        Ref<KRPageElement> copy = copyOf(element.get(), page.get());
        if (!copy) continue;
        if (resizeElements && copy->shouldResizeToBackground()) {
            copy->moveX(0, 0);
            copy->setSize(size);
        } else {
            copy->moveX(elementShift, 0);
        }
        page->addElement(copy, false);
    }
    return page;
}

void KRLargeBookGenerator::drawCoverPage(CGContextRef context, KRPage *page, CGFloat tx, CGRect clip, NSSize fill,
                                         float bleed, float scale) {
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, tx, 0);
    CGContextClipToRect(context, clip);
    page->setBackgroundDrawingDisabled(true);
    page->fillPageContext(context, {{0, 0}, fill}, nullptr, bleed, 1, scale, false, 2);
    page->setBackgroundDrawingDisabled(false);
    CGContextRestoreGState(context);
}

void KRLargeBookGenerator::placeCoverSheet(CGContextRef context, const Ref<NSString> &imagePath,
                                           const KRSoftcoverGeometry &g, bool fp, NSPoint frontText,
                                           NSPoint backText, CGFloat guideX, CGRect guideBox) {
    const CGRect box = {{0, 0}, {g.coverWidth, g.coverHeight}};
    CGImageRef image = takePageImage(imagePath);
    CGPDFContextBeginPage(context, &box);
    if (image) CGContextDrawImage(context, box, image);
    CGContextSaveGState(context);
    CGContextClipToRect(context, box);
    mBook->overlayTextInContext(context, mBook->indexOfPage(mBook->firstPage()), frontText, 2, fp, documentScale());
    mBook->overlayTextInContext(context, mBook->indexOfPage(mBook->lastPage()), backText, 2, fp, documentScale());
    CGContextRestoreGState(context);
    if (guidesEnabled()) {
        CGContextSetRGBStrokeColor(context, 1, 0, 0, 1);
        CGContextAddRect(context, guideBox);
        for (CGFloat x : {guideX - g.spine, guideX}) {
            CGContextMoveToPoint(context, x, g.bleed);
            CGContextAddLineToPoint(context, x, g.coverHeight - g.bleed);
        }
        CGContextStrokePath(context);
    }
    CGPDFContextEndPage(context);
    if (image) CGImageRelease(image);
}

void KRLargeBookGenerator::addCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    const KRSoftcoverGeometry g = coverGeometry(fp);
    const float b = g.bleed;
    KRPage *back = mBook->lastPage(), *front = mBook->firstPage();
    const NSSize cover = {g.coverWidth, g.coverHeight};
    Ref<KRPage> background = coverBackgroundPage(front, cover, g.frontX - b, true, true);
    KRPageBitmap bitmap(dpi, cover, colorProfileForBook(mBook.get()));
    Ref<NSString> imagePath = pageImagePath(0);
    if (CGContextRef bits = bitmap.context()) {
        const float k = dpi / 72.0f, s = k * documentScale();
        const CGFloat h = CGFloat(bitmap.height());
        mBook->addPage(background);
        background->fillPageContext(bits, {{0, 0}, {k * g.coverWidth, k * g.coverHeight}}, nullptr, b, 1, s, false, 2);
        mBook->removePage(background);
        const NSSize backSize = back->pageSize(), frontSize = front->pageSize();
        drawCoverPage(bits, back, (g.backX - b) * s, {{0, 0}, {(g.frontX - g.backX + b) * s, h}},
                      {backSize.width * s, backSize.height * s}, b, s);
        drawCoverPage(bits, front, (g.frontX - b) * s, {{b * s, 0}, {(g.coverWidth - g.frontX) * s, h}},
                      {frontSize.width * s, frontSize.height * s}, b, s);
        writeBitmap(bits, kKRFormatJPEG, imagePath);
    }
    back->unloadCachedObjects();
    front->unloadCachedObjects();
    placeCoverSheet(context, imagePath, g, fp, {g.frontX, b}, {g.backX, b}, g.frontX,
                    {{g.backX, b}, {g.coverWidth - 2 * b - g.strip, g.coverHeight - 2 * b}});
}

void KRMediumBookGenerator::addCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    KRSoftcoverGeometry g = coverGeometry(fp);
    const float b = g.bleed;
    const NSSize sheet = documentSheetSize(false);
    const float r = float(mBook->bookSize().height) / float(sheet.height);
    g.backX = b + r * g.strip;
    g.frontX = g.backX + r * g.pageWidth + g.spine;
    KRPage *back = mBook->lastPage(), *front = mBook->firstPage();
    const NSSize scaledCover = {r * g.coverWidth, r * g.coverHeight};
    Ref<KRPage> background = coverBackgroundPage(front, scaledCover, g.frontX - b, true, true);
    KRPageBitmap bitmap(dpi, scaledCover, colorProfileForBook(mBook.get()));
    Ref<NSString> imagePath = pageImagePath(0);
    if (CGContextRef bits = bitmap.context()) {
        const float k = dpi / 72.0f;
        const CGFloat h = CGFloat(bitmap.height());
        mBook->addPage(background);
        background->fillPageContext(bits, {{0, 0}, {k * scaledCover.width, k * scaledCover.height}}, nullptr, b, 1, k,
                                    false, 2);
        mBook->removePage(background);
        const NSSize backSize = back->pageSize();
        drawCoverPage(bits, back, (g.backX - b) * k, {{0, 0}, {(g.frontX - g.backX + b) * k, h}},
                      {backSize.width * k, backSize.height * k}, b, k);
        drawCoverPage(bits, front, (g.frontX - b) * k, {{b * k, 0}, {(b + r * g.pageWidth) * k, h}},
                      {r * g.pageWidth * k, r * float(sheet.height) * k}, b, k);
        if (fp && shouldSharpenImageForPage(front))
            sharpenBitmap(bitmap.pixels(), bits, bitmap.colorSpace(), bitmap.totalBytes(), bitmap.bytesPerRow(),
                          bitmap.width(), bitmap.height(), front);
        writeBitmap(bits, kKRFormatJPEG, imagePath);
    }
    back->unloadCachedObjects();
    front->unloadCachedObjects();
    placeCoverSheet(context, imagePath, g, fp, {g.frontX / r, b}, {g.backX / r, b}, g.frontX / r,
                    {{g.backX, b}, {g.coverWidth - 2 * b - r * g.strip, g.coverHeight - 2 * b}});
}

void KRSmallBookGenerator::copyCoverElements(KRPage *source, KRPage *target, CGFloat dx,
                                             const KRSoftcoverGeometry &g, bool isBack) {
    const bool brandingAllowed = mBook->includeZentaBrandingOnPage(source);
    for (const auto &element : source->elements()) {
        if (element->isArtElement() && element->elementIsBranding() && !brandingAllowed) continue;
        Ref<KRPageElement> copy = copyOf(element.get(), target);
        if (!copy) continue;
        copy->moveX(dx, 0);
        target->addElement(copy, false);
        auto art = kr_cast<KRArtElement>(copy);
        if (!art) continue;
        if (isBack && art->elementIsBranding()) {
            const NSRect d = art->drawingRect(1.0);
            art->setLocation({g.backX + (g.frontX - g.spine - g.backX) / 2 - d.size.width / 2 - g.bleed, d.origin.y});
        }
        art->setElementIsBranding(false);
    }
}

void KRSmallBookGenerator::addCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    const KRSoftcoverGeometry g = coverGeometry(fp);
    KRPage *back = mBook->lastPage(), *front = mBook->firstPage();
    const NSSize cover = {g.coverWidth, g.coverHeight};
    auto page = makeRef<KRPage>();
    page->setParent(mBook.get());
    page->setPageSize(cover);
    copyCoverElements(back, page.get(), g.backX, g, true);
    if (Ref<KRPage> design = backgroundDesignPage(mBook.get(), front)) {
        copyBackground(design.get(), page.get(), false);
        for (const auto &element : design->elements())
            if (Ref<KRPageElement> copy = copyOf(element.get(), page.get())) {
                copy->moveX(g.frontX, 0);
                page->addElement(copy, false);
            }
    } else {
        copyBackground(front, page.get(), false);
    }
    copyCoverElements(front, page.get(), g.frontX, g, false);
    Ref<NSString> imagePath = pageImagePath(0);
    mBook->addPage(page);
    _compositeWithPath(imagePath, kKRFormatJPEG, dpi, page.get(), cover, false, fp);
    mBook->removePage(page);
    placeCoverSheet(context, imagePath, g, fp, {g.frontX, 0}, {g.backX, 0}, g.frontX,
                    {{g.backX, g.bleed}, {g.coverWidth - 2 * g.bleed - g.strip, g.coverHeight - 2 * g.bleed}});
}

// ---------------------------------------------------------------- wall calendar

NSSize KRWallCalendarGenerator::targetSizeForPage(KRPage *, bool withBleed, bool) {
    return withBleedOf({936, 749}, withBleed ? documentBleedAllowance() : 0.f);
}

void KRWallCalendarGenerator::addBackCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    if (!fp) return;
    KRPage *first = mBook->firstPage();
    if (!first) return;
    Ref<NSString> design = first->backCoverPage();
    const NSSize size = first->pageSize();
    mBackCoverPage = nullptr;
    KRTemplate *theme = mBook->bookTemplate();
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    Ref<KRPage> source = design && prototype ? prototype->pageWithPageDesign(design) : nullptr;
    if (!source) source = KRTemplate::defaultBrandedPageForSize(size);
    mBackCoverPage = KRPage::initWithPage(source.get(), mBook.get());
    mBackCoverPage->setPageSize(size);
    mBackCoverPage->setParent(mBook.get());
    addSheetWithPage(mBackCoverPage.get(), context, dpi, fp);
}

void KRWallCalendarGenerator::_applyProductTransformsForPageIndex(int pageIndex, CGContextRef context, bool fp) {
    if (!fp || (pageIndex != INT_MAX && pageIndex != -1)) return;
    const NSSize t = targetSizeForPage(mBook->pageAtIndex(pageIndex), fp, false);
    CGContextTranslateCTM(context, t.width / 2, t.height / 2);
    CGContextRotateCTM(context, 3.141592);
    CGContextTranslateCTM(context, -t.width / 2, -t.height / 2);
}

// ---------------------------------------------------------------- photo prints

NSSize KRPhotoPrintGenerator::targetSizeForPage(KRPage *page, bool withBleed, bool) {
    KRPage *source = page ? page : mBook->firstPage();
    const NSSize size = source ? source->pageSize() : NSSize{0, 0};
    return withBleedOf(size, withBleed ? documentBleedAllowance() : 0.f);
}

bool KRPhotoPrintGenerator::generateJPEGWithPath(const Ref<NSString> &path, float dpi, int32_t pageIndex,
                                                 bool includeText, bool) {
    return KRBookGenerator::generateJPEGWithPath(path, dpi, pageIndex, includeText, false);
}

bool KRPhotoPrintGenerator::generateProductFileWithPath(const Ref<NSString> &path, float dpi) {
    bool isFolder = false;
    if (!path || !NSFileManager::defaultManager()->fileExistsAtPath(path, &isFolder) || !isFolder) {
        endProgress();
        return false;
    }
    const int n = int(mBook->pageCount());
    Ref<NSString> format = StringUtil::localizedString("CSCreatingProductionImagesFormat"_ns);
    if (mProgress) mProgress->startWithMin(0, 100, StringUtil::localizedString("CSCreatingProductionImages"_ns));
    mBook->beginPDFTextGenerationForResolution(2);
    // The prints are sent as a whole: a page image that cannot be made ends
    // the run and takes this run's images with it.
    std::vector<std::string> written;
    auto abandon = [&] {
        for (const std::string &file : written) ::unlink(file.c_str());
        mBook->finishPDFTextGeneration();
    };
    bool result = false;
    for (int i = 0; i < n; ++i) {
        if (mProgress) {
            if (mProgress->isCanceled()) {
                endProgress();
                mBook->finishPDFTextGeneration();
                return false;
            }
            mProgress->setPercentDone(float(i) / float(n));
            mProgress->setSecondaryText(NSString::stringWithFormat(format, i + 1, n));
        }
        Ref<NSString> file = path->stringByAppendingPathComponent(
            NSString::stringWithFormat("%@_page%i.jpg", path->lastPathComponent(), i));
        mPageImageMissing = false;
        result = generateJPEGWithPath(file, dpi, i, true, true);
        if (!result) {  // the error was shown
            abandon();
            return false;
        }
        if (mPageImageMissing) {
            abandon();
            return guarded([&]() -> bool {
                NSException::raise(NSGenericException, "The image of page %d could not be made.", i + 1);
            });
        }
        written.push_back(file->fileSystemRepresentation());
    }
    mBook->finishPDFTextGeneration();
    endProgress();
    return result;
}

// ---------------------------------------------------------------- cards and postcards

NSSize KRFoldedGreetingCardGenerator::targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation) {
    const NSSize size = page ? page->pageSize() : mBook->bookSize();
    const NSSize landscape = landscapeSize();
    const bool isLandscape = size.width > size.height || correctOrientation;
    const NSSize sheet = isLandscape ? landscape : NSSize{landscape.height, landscape.width};
    return withBleedOf(sheet, withBleed ? documentBleedAllowance() : 0.f);
}

void KRFoldedGreetingCardGenerator::_applyProductTransformsForPageIndex(int pageIndex, CGContextRef context,
                                                                        bool fp) {
    if (!fp && !mForPrinting) return;
    KRPage *page = mBook->pageAtIndex(pageIndex);
    const NSSize plain = targetSizeForPage(page, fp, false), corrected = targetSizeForPage(page, fp, true);
    if (plain.width == corrected.width) return;
    CGContextTranslateCTM(context, corrected.width / 2, corrected.height / 2);
    CGContextRotateCTM(context, turnForPageIndex(pageIndex));
    CGContextTranslateCTM(context, -corrected.width / 2, -corrected.height / 2);
}

NSRect KRFoldedGreetingCardGenerator::drawingRectForPage(KRPage *page, NSSize fill, bool fp) {
    if (fp || mForPrinting) {
        const NSSize plain = targetSizeForPage(page, fp, false), corrected = targetSizeForPage(page, fp, true);
        if (plain.width != corrected.width)
            return {{(corrected.width - plain.width) / 2, (corrected.height - plain.height) / 2}, plain};
    }
    return KRBookGenerator::drawingRectForPage(page, fill, fp);
}
