#include "Print/KRBookGenerator.h"

#include "Edit/EditFilter.h"
#include "Edit/EditSliderFilters.h"
#include "images/KRColorProfiles.h"
#include "images/KRJPEGCodec.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/ImageIO/ImageIO.h"
#include "ui/controls/ProgressController.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

KR_DEFINE_CLASS(KRBookGenerator, NSObject)

namespace {

constexpr const char *kSharpeningPath = "/configurations/internetservices/kestro/sharpeningkestro8.plist";

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// One software renderer for every sharpening in the process, and its lock.
struct SharedSharpener {
    std::mutex lock;
    Ref<CIContext> context;
};
SharedSharpener &sharedSharpener() {
    static SharedSharpener *sharpener = new SharedSharpener;
    return *sharpener;
}

void releasePixels(void *, const void *data, size_t) { std::free(const_cast<void *>(data)); }

}  // namespace

void KRAddPanelGuideLines(CGContextRef context, CGRect panel, CGRect bounds) {
    const CGFloat left = bounds.origin.x, right = bounds.origin.x + bounds.size.width;
    const CGFloat bottom = bounds.origin.y, top = bounds.origin.y + bounds.size.height;
    for (CGFloat x : {panel.origin.x + panel.size.width, panel.origin.x}) {
        CGContextMoveToPoint(context, x, bottom);
        CGContextAddLineToPoint(context, x, top);
    }
    for (CGFloat y : {panel.origin.y, panel.origin.y + panel.size.height}) {
        CGContextMoveToPoint(context, left, y);
        CGContextAddLineToPoint(context, right, y);
    }
}

// ---------------------------------------------------------------- bitmaps

size_t KRPageBitmap::pixelsFor(float dpi, CGFloat points) {
    const float k = dpi / 72.0f;
    const float pixels = k * float(points);
    if (!(pixels > 0)) return 0;  // also NaN
    if (pixels >= 1.8e19f) return SIZE_MAX;
    return size_t(pixels);
}

KRPageBitmap::KRPageBitmap(float dpi, NSSize points, CGColorSpaceRef space) {
    mWidth = pixelsFor(dpi, points.width);
    mHeight = pixelsFor(dpi, points.height);
    mSpace = space ? CGColorSpaceRetain(space) : CGColorSpaceCreateDeviceRGB();
    if (mWidth == 0 || mHeight == 0 || mWidth > kMaxBytes / 4 / mHeight) return;
    mContext = CGBitmapContextCreate(nullptr, mWidth, mHeight, 8, bytesPerRow(), mSpace,
                                     CGBitmapInfo(kCGImageAlphaPremultipliedFirst));
}

KRPageBitmap::~KRPageBitmap() {
    if (mContext) CGContextRelease(mContext);
    CGColorSpaceRelease(mSpace);
}

uint8_t *KRPageBitmap::pixels() const {
    return mContext ? static_cast<uint8_t *>(CGBitmapContextGetData(mContext)) : nullptr;
}

// ---------------------------------------------------------------- class operations

KRBookGenerator::~KRBookGenerator() = default;

CGColorSpaceRef KRBookGenerator::colorProfileForBook(KRBook *book) {
    if (book && book->isCutSheetProduct()) return KRColorProfiles::srgbColorSpace();
    Ref<NSString> name = NSUserDefaults::standardUserDefaults()->stringForKey("BookColorProfile"_ns);
    if (name) {
        if (name->isEqualToString("WideGamut"_ns)) return KRColorProfiles::wideGamutColorSpace();
        if (name->isEqualToString("sRGB"_ns)) return KRColorProfiles::srgbColorSpace();
        if (name->isEqualToString("AdobeRGB"_ns)) return KRColorProfiles::adobe1988GamutColorSpace();
    }
    return KRColorProfiles::cameraRGBColorSpace();
}

unsigned KRBookGenerator::compressionQualityForBook(KRBook *book) {
    constexpr unsigned kMax = 1023, kHigh = 768, kNormal = 512;
    if (book && (book->isCardProduct() || book->isCutSheetProduct() ||
                 (book->isBookProduct() && book->productTypeCode() == 11)))
        return kMax;
    Ref<NSString> mode = NSUserDefaults::standardUserDefaults()->stringForKey("BookImageQualityMode"_ns);
    if (mode && mode->isEqualToString("Max"_ns)) return kMax;
    if (mode && mode->isEqualToString("High"_ns)) return kHigh;
    return kNormal;
}

Ref<NSString> KRBookGenerator::sharpeningSettingsURL() {
    constexpr const char *kHost = KR_CONFIGURATION_SERVICE_HOST;
    if (!*kHost) return nullptr;
    return NSString::stringWithFormat("https://%s%s", kHost, kSharpeningPath);
}

void KRBookGenerator::setProgressController(ProgressController *progress) { mProgress = progress; }

void KRBookGenerator::endProgress() {
    if (mProgress) mProgress->stop();
    mProgress = nullptr;
}

// ---------------------------------------------------------------- output operations

bool KRBookGenerator::guarded(const std::function<bool()> &operation) {
    try {
        return operation();
    } catch (const NSExceptionError &error) {
        handleProductGenerationException(error.exception().get());
        return false;
    }
}

bool KRBookGenerator::generateProductFileWithPath(const Ref<NSString> &path, float dpi) {
    return guarded([&] { return generatePDFWithPath(path, dpi, true); });
}
bool KRBookGenerator::generatePrintFileWithPath(const Ref<NSString> &path, float dpi) {
    return guarded([&] { return generatePDFWithPath(path, dpi, false); });
}
bool KRBookGenerator::generatePreviewFileWithPath(const Ref<NSString> &path, float dpi) {
    return guarded([&] { return generatePDFWithPath(path, dpi, false); });
}

void KRBookGenerator::handleProductGenerationException(NSException *exception) {
    const char *title = mBook && mBook->isCardProduct()       ? "CARDErrorCreatingBookPDF"
                        : mBook && mBook->isCalendarProduct() ? "CALErrorCreatingBookPDF"
                                                              : "BKErrorCreatingBookPDF";
    if (mProgress) {
        mProgress->exceptionedOut();
        mProgress->cancel(nullptr);
        mProgress = nullptr;
    }
    NSRunAlertPanel(localized(title), exception ? exception->reason() : nullptr, localized("OK"), nullptr, nullptr);
}

namespace {

const char *startTextKey(KRBook *book) {
    if (book->isCalendarProduct()) return "CALCreatingBookPDF";
    if (book->isCardProduct()) return "CARDCreatingBookPDF";
    if (book->isCutSheetProduct()) return "CSCreatingBookPDF";
    return "BKCreatingBookPDF";
}

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

}  // namespace

bool KRBookGenerator::generatePDFWithPath(const Ref<NSString> &path, float dpi, bool fp) {
    const int n = documentSheetCount();
    const NSSize size = documentSheetSize(fp);
    const CGRect mediaBox = {{0, 0}, size};
    Ref<NSString> output = path->stringByDeletingPathExtension()->stringByAppendingPathExtension("pdf"_ns);
    Ref<NSString> pagesFormat = localized("BKCreatingBookPDFPages");
    if (mProgress) mProgress->startWithMin(0, 100, localized(startTextKey(mBook.get())), true);
    getSharpeningParameters();

    KRPDFInfo info;
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    auto name = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"_ns));
    auto version = kr_cast<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion"_ns));
    Ref<NSString> creator = NSString::stringWithFormat("%@ (%@)", name, version);
    if (mSharpeningAttributes->attributesForProduct(mBook->bookTemplate() ? mBook->bookTemplate()->productType()
                                                                          : nullptr))
        creator = NSString::stringWithFormat("%@ (%i)", creator, mSharpeningAttributes->version());
    info.creator = utf8(creator);
    info.author = utf8(NSFullUserName());
    info.title = utf8(output->lastPathComponent());
    CGContextRef pdf = KRPDFContextCreateWithPath(output->UTF8String().c_str(), &mediaBox, &info);
    if (!pdf) NSException::raise(NSGenericException, "The file %@ could not be created.", output);
    struct PDFCloser {
        KRBookGenerator *generator;
        CGContextRef context;
        ~PDFCloser() {
            CGContextRelease(context);
            generator->mKeepsSheetBitmap = false;
            generator->mSheetBitmap.reset();
        }
    } closer{this, pdf};
    mKeepsSheetBitmap = true;
    // A product file is sent as it is: a sheet without its page image ends
    // the run and the file goes.
    mPageImageMissing = false;
    auto abandonIncompleteProduct = [&] {
        if (!fp || !mPageImageMissing) return;
        CGPDFContextClose(pdf);
        ::unlink(output->fileSystemRepresentation().c_str());
        NSException::raise(NSGenericException, "A page image of %@ could not be made.", output->lastPathComponent());
    };

    mBook->beginPDFTextGenerationForResolution(2);
    for (int i = 0; i < n; ++i) {
        if (mProgress) {
            if (mProgress->isCanceled()) {
                endProgress();
                mBook->finishPDFTextGeneration();
                return false;
            }
            mProgress->setPercentDone(float(i) / float(n));
            mProgress->setSecondaryText(NSString::stringWithFormat(pagesFormat, i + 1, n));
        }
        if (i == 0 && requiresCoverSheet())
            addCoverSheetToContext(pdf, dpi, fp);
        else
            addSheetWithIndex(i, pdf, dpi, fp);
        if (fp && mPageImageMissing) {
            mBook->finishPDFTextGeneration();
            abandonIncompleteProduct();
        }
    }
    mBook->finishPDFTextGeneration();
    addBackCoverSheetToContext(pdf, dpi, fp);
    abandonIncompleteProduct();
    CGPDFContextClose(pdf);
    endProgress();
    return true;
}

bool KRBookGenerator::generateJPEGWithPath(const Ref<NSString> &path, float dpi, int32_t pageIndex, bool includeText,
                                           bool fp) {
    return guarded([&] {
        if (pageIndex < 0 || NSUInteger(pageIndex) >= mBook->pageCount())
            NSException::raise(NSRangeException, "Page index %d is beyond the project's %lu pages.", int(pageIndex),
                               (unsigned long)mBook->pageCount());
        KRPage *page = mBook->pages()[size_t(pageIndex)].get();
        const NSSize fill = targetSizeForPage(page, fp, false);
        return _compositeWithPath(path, kKRFormatJPEG, dpi, page, fill, includeText, fp);
    });
}

// ---------------------------------------------------------------- size rules

int KRBookGenerator::documentSheetCount() {
    if (mBook->isBookProduct() && !mBook->isWireBound()) return int(mBook->perceivedPageCount()) + 1;
    return int(mBook->pageCount());
}

NSSize KRBookGenerator::documentPageSourceSize() { return mBook->bookSize(); }

NSSize KRBookGenerator::targetSizeForPage(KRPage *, bool withBleed, bool) {
    const float b = withBleed ? documentBleedAllowance() : 0.f;
    return {792.f + 2 * b, 612.f + 2 * b};
}

float KRBookGenerator::documentScale() {
    const float source = float(documentPageSourceSize().width);
    return float(targetSizeForPage(nullptr, false, false).width) / source;
}

NSSize KRBookGenerator::documentSheetSize(bool fp) { return targetSizeForPage(nullptr, fp, true); }

NSRect KRBookGenerator::drawingRectForPage(KRPage *, NSSize fill, bool) { return {{0, 0}, fill}; }

// ---------------------------------------------------------------- sheets

void KRBookGenerator::addCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    addSheetWithIndex(0, context, dpi, fp);
}

void KRBookGenerator::addSheetWithIndex(int index, CGContextRef context, float dpi, bool fp) {
    if (index < 0 || NSUInteger(index) >= mBook->pageCount()) return;
    addSheetWithPage(mBook->pages()[size_t(index)].get(), context, dpi, fp);
}

Ref<NSString> KRBookGenerator::pageImagePath(NSInteger pageNumber) const {
    Ref<NSString> name = NSString::stringWithFormat("KRPage-%d-%p-%ld.jpg", int(::getpid()), (const void *)this,
                                                    long(pageNumber));
    return FilePath::temporaryDirectory()->stringByAppendingPathComponent(name);
}

CGImageRef KRBookGenerator::readPageImage(const Ref<NSString> &path) {
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path->UTF8String().c_str());
    if (!provider) return nullptr;
    CGImageRef image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

CGImageRef KRBookGenerator::takePageImage(const Ref<NSString> &path) {
    CGImageRef image = readPageImage(path);
    ::unlink(path->fileSystemRepresentation().c_str());
    if (!image) mPageImageMissing = true;
    return image;
}

void KRBookGenerator::addSheetWithPage(KRPage *page, CGContextRef context, float dpi, bool fp) {
    const bool guides = NSUserDefaults::standardUserDefaults()->boolForKey("PrintingGuidesEnabled"_ns);
    const NSInteger pageIndex = mBook->indexOfPage(page);
    const NSSize fill = targetSizeForPage(page, fp, false);
    const NSSize sheet = targetSizeForPage(page, fp, fp || mForPrinting);
    const CGRect box = {{0, 0}, sheet};
    const bool wireBound = fp && mBook->isWireBound();
    Ref<NSString> imagePath = pageImagePath(page->pageNumber());
    _compositeWithPath(imagePath, kKRFormatJPEG, dpi, page, fill, false, fp);
    if (wireBound && page == mBook->lastPage()) {
        CGPDFContextBeginPage(context, &box);
        CGPDFContextEndPage(context);
    }
    CGImageRef image = takePageImage(imagePath);

    CGPDFContextBeginPage(context, &box);
    addSpotCoatingForPage(page, context, dpi, fp);
    _applyProductTransformsForPageIndex(int(pageIndex), context, fp);
    const NSRect r = drawingRectForPage(page, fill, fp);
    if (image) CGContextDrawImage(context, r, image);
    const float bleed = bleedFor(fp);
    CGContextSaveGState(context);
    CGContextClipToRect(context, r);
    if (pageIndex >= 0)
        mBook->overlayTextInContext(context, pageIndex, {r.origin.x + bleed, r.origin.y + bleed}, 2, fp,
                                    documentScale());
    CGContextRestoreGState(context);
    if (guides) {
        const float scale = documentScale();
        NSRect bounds = page->boundingBoxOfElements(page->elements());
        CGContextSetLineWidth(context, 0.75);
        CGContextSetRGBStrokeColor(context, 0, 0, 1, 1);
        CGContextStrokeRect(context, {{bounds.origin.x * scale + bleed, bounds.origin.y * scale + bleed},
                                      {bounds.size.width * scale, bounds.size.height * scale}});
        CGContextSetRGBStrokeColor(context, 1, 0, 0, 1);
        CGContextStrokeRect(context, {{bleed, bleed}, {sheet.width - 2 * bleed, sheet.height - 2 * bleed}});
    }
    CGPDFContextEndPage(context);
    if (image) CGImageRelease(image);
    if (wireBound && page == mBook->firstPage()) {
        CGPDFContextBeginPage(context, &box);
        CGPDFContextEndPage(context);
    }
}

// ---------------------------------------------------------------- compositing

namespace {

// The image file types other than JPEG a page image can be written as.
struct PageImageType {
    uint32_t type;
    const char *uti;
};
constexpr PageImageType kOtherPageImageTypes[] = {
    {kKRFormatPNG, "public.png"},
    {kKRFormatTIFF, "public.tiff"},
};

const char *utiOfType(uint32_t type) {
    for (const PageImageType &t : kOtherPageImageTypes)
        if (t.type == type) return t.uti;
    return nullptr;
}

// The bitmap's pixels as they lie as a JPEG of the codec quality with its
// space's profile embedded (a pixel short of opaque gives its premultiplied
// colour, as over black).
bool encodeJPEG(CGContextRef bitmap, unsigned codecQuality, std::vector<uint8_t> &jpeg) {
    size_t rowBytes = 0;
    const uint8_t *pixels = KRBitmapContextGetDrawnPixels(bitmap, &rowBytes);
    if (!pixels) return false;
    Ref<NSData> profile = KRColorProfiles::colorProfileFromCGColorSpace(CGBitmapContextGetColorSpace(bitmap));
    std::vector<uint8_t> icc;
    if (profile) {
        auto bytes = static_cast<const uint8_t *>(profile->bytes());
        icc.assign(bytes, bytes + profile->length());
    }
    const int width = int(CGBitmapContextGetWidth(bitmap)), height = int(CGBitmapContextGetHeight(bitmap));
    return KREncodeJPEG({pixels, width, height, rowBytes},
                        KRJPEGQualityForCodecQuality(int(std::min(codecQuality, 1023u))), icc, jpeg);
}

}  // namespace

bool KRBookGenerator::writeBitmap(CGContextRef bitmap, uint32_t type, const Ref<NSString> &path) {
    const char *uti = utiOfType(type);
    if ((type != kKRFormatJPEG && !uti) || !path || !bitmap) return false;
    const std::string file = path->fileSystemRepresentation();
    if (type == kKRFormatJPEG) {
        std::vector<uint8_t> jpeg;
        if (!encodeJPEG(bitmap, compressionQualityForBook(mBook.get()), jpeg)) return false;
        ::unlink(file.c_str());
        return kr::fs::writeFileAtomically(file, jpeg.data(), jpeg.size());
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    if (!image) return false;
    ::unlink(file.c_str());
    bool written = false;
    if (CGImageDestinationRef destination =
            CGImageDestinationCreateWithURL(path, NSString::stringWithUTF8String(uti), 1, nullptr)) {
        CGImageDestinationAddImage(destination, image, nullptr);
        written = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
    }
    CGImageRelease(image);
    return written;
}

std::unique_ptr<KRPageBitmap> KRBookGenerator::takeSheetBitmap(float dpi, NSSize fill, CGColorSpaceRef space) {
    std::unique_ptr<KRPageBitmap> kept = std::move(mSheetBitmap);
    if (kept && kept->context() && kept->colorSpace() == space &&
        kept->width() == KRPageBitmap::pixelsFor(dpi, fill.width) &&
        kept->height() == KRPageBitmap::pixelsFor(dpi, fill.height)) {
        CGContextBeginPath(kept->context());
        CGContextClearRect(kept->context(), {{0, 0}, {CGFloat(kept->width()), CGFloat(kept->height())}});
        return kept;
    }
    kept.reset();
    return std::make_unique<KRPageBitmap>(dpi, fill, space);
}

bool KRBookGenerator::_compositeWithPath(const Ref<NSString> &path, uint32_t type, float dpi, KRPage *page,
                                         NSSize fill, bool includeText, bool fp) {
    std::unique_ptr<KRPageBitmap> sheet = takeSheetBitmap(dpi, fill, colorProfileForBook(mBook.get()));
    KRPageBitmap &bitmap = *sheet;
    bool sharpened = false;
    if (!bitmap.context()) mPageImageMissing = true;
    if (CGContextRef context = bitmap.context()) {
        CGContextSaveGState(context);  // a kept bitmap starts the next sheet from its first state
        const float k = dpi / 72.0f;
        const float s = k * documentScale();
        const CGRect all = {{0, 0}, {k * float(fill.width), k * float(fill.height)}};
        if (type == kKRFormatJPEG)
            CGContextSetRGBFillColor(context, 1, 1, 1, 1);
        else
            CGContextSetRGBFillColor(context, 0, 0, 0, 0);
        CGContextFillRect(context, all);
        page->fillPageContext(context, all, nullptr, bleedFor(fp), 1, s, false, 2);
        const NSInteger index = mBook->indexOfPage(page);
        if (includeText && index >= 0) mBook->overlayTextInContext(context, index, {0, 0}, 2, false, s);
        if (fp && !mFingerprintingDisabled)
            addPageImageFingerprintToContext(context, float(bitmap.width()), float(bitmap.height()));
        if (fp && shouldSharpenImageForPage(page)) {
            sharpened = true;
            sharpenBitmap(bitmap.pixels(), context, bitmap.colorSpace(), bitmap.totalBytes(), bitmap.bytesPerRow(),
                          bitmap.width(), bitmap.height(), page);
        }
        if (!writeBitmap(context, type, path)) mPageImageMissing = true;
        CGContextRestoreGState(context);
    }
    // A sharpened bitmap's pixels were handed out: it is not drawn again.
    if (mKeepsSheetBitmap && !sharpened) mSheetBitmap = std::move(sheet);
    sheet.reset();
    page->unloadCachedObjects();
    return true;
}

void KRBookGenerator::addPageImageFingerprintToContext(CGContextRef context, float, float height) {
    static const CGFloat colors[4][3] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        CGContextSetRGBFillColor(context, colors[i][0], colors[i][1], colors[i][2], 1);
        CGContextFillRect(context, {{CGFloat(5 * i), CGFloat(height - 2)}, {5, 1}});
    }
}

// ---------------------------------------------------------------- sharpening

void KRBookGenerator::getSharpeningParameters() {
    if (!mSharpeningAttributes) mSharpeningAttributes = BookSharpeningAttributes::initWithURL(sharpeningSettingsURL());
}

namespace {
Ref<NSString> productTypeOf(KRBook *book) {
    KRTemplate *theme = book ? book->bookTemplate() : nullptr;
    return theme ? theme->productType() : nullptr;
}
bool isInsidePage(KRPage *page) {
    return page && !page->isCoverPage() && !page->isInsideCoverPage() && !page->isBackCoverPage();
}
}  // namespace

bool KRBookGenerator::shouldSharpenImageForPage(KRPage *page) {
    getSharpeningParameters();
    Ref<NSNumber> edge = mSharpeningAttributes->edgeScaleForProduct(productTypeOf(mBook.get()), isInsidePage(page));
    return edge && edge->floatValue() > 0;
}

SharpnessFilter *KRBookGenerator::sharpnessFilter() {
    if (!mSharpenFilter) {
        EditFilter::loadQuartzAndCustomFilters();
        mSharpenFilter = SharpnessFilter::KestroUnsharpMaskFilter();
    }
    return mSharpenFilter.get();
}

bool KRBookGenerator::sharpenBitmap(uint8_t *pixels, CGContextRef context, CGColorSpaceRef colorSpace,
                                    size_t totalBytes, size_t bytesPerRow, size_t width, size_t height,
                                    KRPage *page) {
    if (!pixels || !context || totalBytes < bytesPerRow * height || bytesPerRow < width * 4) return false;
    CGColorSpaceRef space = colorSpace ? colorSpace : KRColorProfiles::srgbColorSpace();
    const CGSize size = {CGFloat(width), CGFloat(height)};
    Ref<CIImage> input = CIImage::imageWithBitmapData(NSData::dataWithBytes(pixels, totalBytes), bytesPerRow, size,
                                                      kCIFormatARGB8, space);
    SharpnessFilter *sharpener = sharpnessFilter();
    Ref<CIFilter> filter = sharpener ? sharpener->filter() : nullptr;
    if (!input || !filter) return false;
    const Ref<NSString> product = productTypeOf(mBook.get());
    const bool inside = isInsidePage(page);
    BookSharpeningAttributes *settings = mSharpeningAttributes.get();
    if (auto v = settings->edgeScaleForProduct(product, inside)) filter->setValue(v, "inputEdgeScale"_ns);
    if (auto v = settings->falloffForProduct(product, inside)) filter->setValue(v, "inputFalloff"_ns);
    if (auto v = settings->sharpnessForProduct(product, inside)) filter->setValue(v, "inputSharpness"_ns);
    Ref<CIImage> output = sharpener->chainWithImage(input);
    auto *sharpened = static_cast<uint8_t *>(std::malloc(totalBytes));
    if (!output || !sharpened) {
        std::free(sharpened);
        return false;
    }
    const CGRect bounds = {{0, 0}, size};
    bool rendered;
    {
        SharedSharpener &shared = sharedSharpener();
        std::lock_guard<std::mutex> hold(shared.lock);
        if (!shared.context) {
            auto options = NSMutableDictionary::dictionary();
            options->setObject(NSNumber::numberWithBool(true), kCIContextUseSoftwareRenderer);
            shared.context = CIContext::contextWithOptions(options);
        }
        rendered = shared.context->render(output, sharpened, ptrdiff_t(bytesPerRow), bounds, kCIFormatARGB8, space);
        shared.context->clearCaches();
    }
    if (!rendered) {
        std::free(sharpened);
        return false;
    }
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, sharpened, totalBytes, releasePixels);
    CGImageRef image = CGImageCreate(width, height, 8, 32, bytesPerRow, space,
                                     CGBitmapInfo(kCGImageAlphaPremultipliedFirst), provider, nullptr, true,
                                     kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    if (!image) return false;
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, bounds);
    CGContextDrawImage(context, bounds, image);
    CGImageRelease(image);
    return true;
}

// ---------------------------------------------------------------- cover backgrounds

void KRBookGenerator::copyBackground(KRPage *source, KRPage *target, bool withAlpha) {
    target->setBackgroundPageDesign(source->backgroundPageDesign(), nullptr, false);
    target->setBackgroundColor(source->backgroundColor());
    target->setBackgroundImageName(source->backgroundImageName(), source->backgroundImageMethod());
    if (withAlpha) target->setBackgroundImageAlpha(source->backgroundImageAlpha());
    target->setBackgroundTileSize(source->backgroundTileSize());
    target->setBackgroundBlendMode(source->backgroundBlendMode());
    target->setBackgroundTextureColor(source->backgroundTextureColor());
    target->setBackgroundTextureColorBlendMode(source->backgroundTextureColorBlendMode());
}
