// KRBookGenerator: turns a print project into its product, print or preview
// PDF (one page per sheet) and single pages into JPEG files. It picks the
// generator of a product type, composites each page into an RGB bitmap at the
// asked resolution, marks production images with the fingerprint bars,
// sharpens them by the product's settings and lays the page text over the
// bitmap as vector text. The product generators refine the size rules and the
// sheets through the hooks below; the PDF writer reaches a product only
// through them.
//
// Geometry is in points (1/72 inch) as single-precision numbers, the origin
// at the lower-left corner of the sheet including its bleed; bitmaps are in
// pixels at dpi / 72 pixels a point.
#pragma once

#include "Print/BookSharpeningAttributes.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Edit/EditSliderFilters.h"
#include "model/KRImageServices.h"
#include "platform/Foundation/NSException.h"
#include "platform/Graphics/CoreGraphics.h"
#include "ui/controls/ProgressController.h"

#include <cstdint>
#include <functional>
#include <memory>

// Adds to the current path, without stroking: vertical lines at the panel's
// right and left edges from the bottom to the top of `bounds`, then
// horizontal lines at its bottom and top edges from the left to the right of
// `bounds`.
void KRAddPanelGuideLines(CGContextRef context, CGRect panel, CGRect bounds);

class KRPageBitmap;

class KRBookGenerator : public NSObject {
    KR_DECLARE_CLASS(KRBookGenerator, NSObject)
public:
    KRBookGenerator() = default;
    ~KRBookGenerator() override;

    // A new generator of the product type's class holding the book; nil for a
    // type that has none.
    static Ref<KRBookGenerator> generatorForProductType(const Ref<NSString> &productType, KRBook *book);
    // Cut sheets: sRGB; otherwise by the default "BookColorProfile" (camera RGB
    // when unset). The caller does not release the space.
    static CGColorSpaceRef colorProfileForBook(KRBook *book);
    // Codec quality: 1023 (max), 768 (high) or 512 (normal).
    static unsigned compressionQualityForBook(KRBook *book);
    // The address of the sharpening settings on the configuration service's
    // host (chosen when the program is built); nil when none was chosen.
    static Ref<NSString> sharpeningSettingsURL();

    void setBook(KRBook *book) { mBook = book; }
    KRBook *book() const { return mBook.get(); }
    void setProgressController(ProgressController *progress);
    ProgressController *progressController() const { return mProgress.get(); }
    void setForLocalPrint(bool flag) { mForPrinting = flag; }
    bool forLocalPrint() const { return mForPrinting; }
    void disableFingerprinting(bool flag) { mFingerprintingDisabled = flag; }
    bool fingerprintingDisabled() const { return mFingerprintingDisabled; }

    // ---- Output operations
    // A page image that cannot be made leaves a print or preview sheet without
    // the image and the run goes on; a product run fails instead (the error
    // alert, NO, and the file is removed).
    virtual bool generateProductFileWithPath(const Ref<NSString> &path, float dpi);
    virtual bool generatePrintFileWithPath(const Ref<NSString> &path, float dpi);
    virtual bool generatePreviewFileWithPath(const Ref<NSString> &path, float dpi);
    bool generatePDFWithPath(const Ref<NSString> &path, float dpi, bool forProduction);
    virtual bool generateJPEGWithPath(const Ref<NSString> &path, float dpi, int32_t pageIndex, bool includeText,
                                      bool forProduction);
    // The error alert of a failed run (title by product kind, the reason as
    // message); the progress controller is cancelled and let go.
    void handleProductGenerationException(NSException *exception);

    // ---- Page images
    // Renders the page into an image file of the type (JPEG on white, PNG or
    // TIFF on transparent black). Always true: a bitmap that cannot be made
    // or a file that cannot be written leaves no file and marks the run's
    // page images as incomplete (`pageImageMissing`).
    bool _compositeWithPath(const Ref<NSString> &path, uint32_t type, float dpi, KRPage *page, NSSize fillSize,
                            bool includeText, bool forProduction);
    void addPageImageFingerprintToContext(CGContextRef context, float width, float height);

    // ---- Sharpening
    void getSharpeningParameters();
    BookSharpeningAttributes *sharpeningAttributes() const { return mSharpeningAttributes.get(); }
    // Sets the settings in place of the configuration service's (tests, callers
    // that hold a list of their own).
    void setSharpeningAttributes(const Ref<BookSharpeningAttributes> &attributes) { mSharpeningAttributes = attributes; }
    bool shouldSharpenImageForPage(KRPage *page);
    SharpnessFilter *sharpnessFilter();
    // False when the sharpened image cannot be rendered (the bitmap is then
    // left as it was).
    bool sharpenBitmap(uint8_t *pixels, CGContextRef context, CGColorSpaceRef colorSpace, size_t totalBytes,
                       size_t bytesPerRow, size_t width, size_t height, KRPage *page);

    // ---- Hooks of the products
    virtual bool requiresCoverSheet() { return false; }
    virtual int documentSheetCount();
    virtual NSSize documentPageSourceSize();
    virtual NSSize targetSizeForPage(KRPage *page, bool withBleed, bool correctOrientation);
    virtual float documentBleedAllowance() { return 4.5f; }
    virtual float documentScale();
    virtual NSSize documentSheetSize(bool forProduction);
    virtual NSSize documentCoverSheetSize(bool forProduction) { return documentSheetSize(forProduction); }
    virtual void addCoverSheetToContext(CGContextRef context, float dpi, bool forProduction);
    virtual void addSheetWithIndex(int index, CGContextRef context, float dpi, bool forProduction);
    virtual void addSheetWithPage(KRPage *page, CGContextRef context, float dpi, bool forProduction);
    virtual void addBackCoverSheetToContext(CGContextRef context, float dpi, bool forProduction) {}
    virtual void addSpotCoatingForPage(KRPage *page, CGContextRef context, float dpi, bool forProduction) {}
    virtual void _applyProductTransformsForPageIndex(int pageIndex, CGContextRef context, bool forProduction) {}
    virtual NSRect drawingRectForPage(KRPage *page, NSSize fillSize, bool forProduction);

protected:
    // Runs the operation; an NSException raised inside goes to the handler and
    // the answer is NO. Other exceptions pass through.
    bool guarded(const std::function<bool()> &operation);
    // The temporary image of a page number, unique to this generator (each
    // is removed once its sheet is placed).
    Ref<NSString> pageImagePath(NSInteger pageNumber) const;
    // The JPEG at the path as an image (interpolation on); null when unreadable.
    static CGImageRef readPageImage(const Ref<NSString> &path);
    // The page image of a sheet, read and then removed; null when it was not
    // made or cannot be read, which marks the run's page images as incomplete.
    CGImageRef takePageImage(const Ref<NSString> &path);
    // Whether a page image of the run so far was not made or not read.
    bool pageImageMissing() const { return mPageImageMissing; }
    // Writes the bitmap as a file of the type (quality and profile of the book).
    bool writeBitmap(CGContextRef bitmap, uint32_t type, const Ref<NSString> &path);
    float bleedFor(bool forProduction) { return forProduction ? documentBleedAllowance() : 0.f; }
    // The sheet page of a cover sheet with the background of the source page
    // (its background attributes only, or with its elements too).
    static void copyBackground(KRPage *source, KRPage *target, bool withAlpha);
    // Lets the progress controller go after a run.
    void endProgress();
    // The bitmap a page is composited into: the PDF run's kept one, cleared,
    // when it has the size and space, else a new one.
    std::unique_ptr<KRPageBitmap> takeSheetBitmap(float dpi, NSSize fill, CGColorSpaceRef space);

    Ref<KRBook> mBook;
    Ref<ProgressController> mProgress;
    bool mForPrinting = false;
    bool mFingerprintingDisabled = false;
    bool mPageImageMissing = false;
    Ref<SharpnessFilter> mSharpenFilter;
    Ref<BookSharpeningAttributes> mSharpeningAttributes;
    // While a PDF run lasts, the last page bitmap is kept for the next sheet
    // (one bitmap for the run instead of one made and freed per sheet).
    bool mKeepsSheetBitmap = false;
    std::unique_ptr<KRPageBitmap> mSheetBitmap;
};

// A bitmap of a page or sheet: 8-bit ARGB premultiplied first over a zeroed
// buffer its context keeps (drawn in the context's own layout and taken into
// the buffer only when the pixels are asked for or made an image). Sizes
// above 2 GiB or a failed allocation leave it without a context.
class KRPageBitmap {
public:
    KRPageBitmap(float dpi, NSSize points, CGColorSpaceRef space);
    ~KRPageBitmap();
    KRPageBitmap(const KRPageBitmap &) = delete;
    KRPageBitmap &operator=(const KRPageBitmap &) = delete;

    CGContextRef context() const { return mContext; }
    // The pixels as they are drawn so far (null without a context).
    uint8_t *pixels() const;
    size_t width() const { return mWidth; }
    size_t height() const { return mHeight; }
    size_t bytesPerRow() const { return mWidth * 4; }
    size_t totalBytes() const { return mWidth * 4 * mHeight; }
    CGColorSpaceRef colorSpace() const { return mSpace; }
    // The pixel count of a length at the resolution (single precision, clamped at 0, truncated).
    static size_t pixelsFor(float dpi, CGFloat points);

    static constexpr size_t kMaxBytes = size_t(1) << 31;

private:
    size_t mWidth = 0, mHeight = 0;
    CGColorSpaceRef mSpace = nullptr;
    CGContextRef mContext = nullptr;
};
