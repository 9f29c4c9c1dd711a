// The print controller's photo side: the private photo list and the host
// calls a print-format plug-in draws through.
#include "Print/PrintController.h"

#include "Album/Album.h"
#include "Utils/StringUtil.h"
#include "images/KRImageReader.h"
#include "images/Thumbnailer.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "ui/controls/Ellipsizer.h"

#include <cmath>
#include <unistd.h>

namespace {

PrintDataHint *gDataHint = nullptr;
constexpr float kEpsilon = 1.1920929e-7f;

bool isQuarterTurn(float degrees) {
    const float turn = std::fabs(degrees);
    return std::fabs(turn - 90) <= kEpsilon || std::fabs(turn - 270) <= kEpsilon;
}

bool finiteRect(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

// The largest centred area of the size with the ratio (the ratio inverted
// for a quarter-turned image), floored.
CGRect centredCrop(CGSize size, double ratio, bool quarterTurn) {
    if (quarterTurn) ratio = 1 / ratio;
    double w = size.width, h = size.height;
    if (w / h > ratio)
        w = h * ratio;
    else
        h = w / ratio;
    return CGRectMake(std::floor((size.width - w) / 2), std::floor((size.height - h) / 2), std::floor(w),
                      std::floor(h));
}

// A transaction of the photo's library around a scope.
struct PhotoTransaction {
    KRLibraryStore *db;
    PhotoTransaction(KRPhotoInfo *photo, bool write) : db(photo ? photo->database() : nullptr) {
        if (db && write) db->beginWriteTransaction();
        if (db && !write) db->beginTransaction();
    }
    ~PhotoTransaction() {
        if (db) db->endTransaction();
    }
    PhotoTransaction(const PhotoTransaction &) = delete;
    PhotoTransaction &operator=(const PhotoTransaction &) = delete;
};

// The full-size picture of a photo whose file is missing where its alias led.
bool fileIsMissing(KRPhotoInfo *photo) {
    auto *file = dynamic_cast<KRFileImage *>(photo->image(kKRImageCurrent));
    if (!file || !file->fileInfo().hasAliasPath()) return false;
    Ref<NSString> path = photo->imagePath(kKRPathResolveWithUI);
    return !path || access(path->UTF8String().c_str(), F_OK) != 0;
}

// A JPEG file is loaded whole and as it is: a PDF page embeds the file
// itself rather than its pixels compressed again.
void keepJPEGFile(KRFileImage &image, const Ref<NSString> &path, uint32_t format) {
    std::vector<uint8_t> bytes;
    if (format == kKRFormatJPEG && image.cgImage() && KRReadFileBytes(path, bytes))
        KRImageSetSourceJPEGData(image.cgImage(), std::move(bytes));
}

// The photo's file turned and scaled for the page as a JPEG kept in memory,
// carried by the pixels it was compressed from: the page embeds the JPEG,
// and the pixels stand in for it where pixels are drawn. Null on failure.
CGImageRef pageJPEG(const Ref<NSString> &source, const PrintJPEGPlan &plan, float rotation) {
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setMax(0, uint32_t(plan.maxWidth), uint32_t(plan.maxHeight));
    thumbnailer->setRotation(-rotation);
    thumbnailer->setQuality(6);
    thumbnailer->setOutputFormat(kKRFormatJPEG);
    std::vector<uint8_t> jpeg;
    CGImageRef picture = nullptr;
    if (!thumbnailer->createThumbnail(source, jpeg, &picture)) return nullptr;
    KRImageSetSourceJPEGData(picture, std::move(jpeg));
    return picture;
}

}  // namespace

void PrintControllerSetDataHint(PrintDataHint *hint) { gDataHint = hint; }
PrintDataHint *PrintControllerInstalledDataHint() { return gDataHint; }

void PrintController::setAlbum(Album *album, const KRPhotoList *selection) {
    setAlbum(album);
    setPhotos(selection);
}

void PrintController::setAlbum(Album *album) { mAlbum = Ref<Album>(album); }

std::unique_ptr<KRPhotoList> PrintController::photos() const {
    return mPhotos ? std::make_unique<KRPhotoList>(mPhotos.get(), 0, -1) : std::make_unique<KRPhotoList>();
}

void PrintController::setPhotos(const KRPhotoList *list) {
    mPhotos = list ? std::make_unique<KRPhotoList>(list, 0, -1) : std::make_unique<KRPhotoList>();
    const int32_t n = mPhotos->count();
    if (n > 0 && gDataHint && mPhotos->photoAtIndex(n - 1)->networkImage(kKRImageCurrent))
        gDataHint->willRequireDataForDPAPPhotos(mPhotos.get(), "dpap.hires", true);
    for (int32_t i = 0; i < n; ++i)
        if (fileIsMissing(mPhotos->photoAtIndex(i))) {
            mPhotos->removeAll();
            return;
        }
}

void PrintController::_updateSelectedCount() {
    if (mPhotos && mPhotos->count() > 0) return;
    std::unique_ptr<KRPhotoList> visible(mAlbum ? mAlbum->visiblePhotos() : nullptr);
    mPhotos = visible ? std::make_unique<KRPhotoList>(visible.get(), 0, -1) : std::make_unique<KRPhotoList>();
}

KRPhotoInfo *PrintController::photo(int index) const {
    return mPhotos && index >= 0 && index < mPhotos->count() ? mPhotos->photoAtIndex(index) : nullptr;
}

long PrintController::photoCount() { return mPhotos ? mPhotos->count() : 0; }
KRPhotoInfo *PrintController::photoAtIndex(int index) { return photo(index); }

CGSize PrintController::photoSizeAtIndex(int index) {
    KRPhotoInfo *p = photo(index);
    PhotoTransaction transaction(p, false);
    return p ? p->imageSize(kKRImageCurrent, true) : CGSizeZero;
}

float PrintController::photoRotationAtIndex(int index) {
    KRPhotoInfo *p = photo(index);
    PhotoTransaction transaction(p, false);
    return p ? p->imageRotation(kKRImageCurrent) : 0;
}

bool PrintController::photoIsPortraitAtIndex(int index) {
    const CGSize size = photoSizeAtIndex(index);
    return size.height > size.width;
}

void PrintController::rotatePhotoAtIndex(int index, float byAmount) {
    KRPhotoInfo *p = photo(index);
    if (!p || !std::isfinite(byAmount)) return;
    PhotoTransaction transaction(p, true);
    p->rotateBy(byAmount, true);
}

void PrintController::beginWriteTransactionForPhotoAtIndex(int index) {
    if (KRPhotoInfo *p = photo(index); p && p->database()) p->database()->beginWriteTransaction();
}

void PrintController::endTransactionForPhotoAtIndex(int index) {
    if (KRPhotoInfo *p = photo(index); p && p->database()) p->database()->endTransaction();
}

float PrintController::dpiForPhotoAtIndex(int index, NSRect rect, bool convert) {
    KRPhotoInfo *p = photo(index);
    if (!p || !finiteRect(rect)) return 0;
    PhotoTransaction transaction(p, false);
    float dpi = float(p->imageSize(kKRImageCurrent, true).width / (rect.size.width / 72));
    if (convert && mSampleView) {
        const CGFloat s = mSampleView->frame().size.width, v = mPrintView->frame().size.width;
        if (s > 0 && v > 0) dpi = float(dpi * s / v);
    }
    return dpi;
}

float PrintController::warningImageDPI() {
    return NSUserDefaults::standardUserDefaults()->floatForKey("PrintWarningImageDPI"_ns);
}

float PrintController::defaultMaximumDPI() {
    return NSUserDefaults::standardUserDefaults()->floatForKey("PrintImageDPI"_ns);
}

void PrintController::drawPhotoAtIndex(int index, NSRect rect, bool forDisplay, bool zoomAndTrim) {
    KRPhotoInfo *p = photo(index);
    if (!p || !finiteRect(rect)) return;
    PhotoTransaction transaction(p, true);
    if (forDisplay) p->applyRotation(kKRImageThumbnail);
    const NSRect r = NSMakeRect(std::floor(rect.origin.x), std::floor(rect.origin.y), std::floor(rect.size.width),
                                std::floor(rect.size.height));
    if (!finiteRect(r)) return;
    const CGSize full = p->imageSize(kKRImageCurrent, true);
    const bool quarterTurn = !rectIsSquare(r) && (full.height > full.width) != rectIsPortrait(r);
    if (forDisplay)
        drawThumbnail(p, r, quarterTurn, zoomAndTrim);
    else
        drawFullSize(p, r, quarterTurn, zoomAndTrim);
}

void PrintController::drawThumbnail(KRPhotoInfo *p, NSRect r, bool quarterTurn, bool zoomAndTrim) {
    const float t = p->imageRotation(kKRImageThumbnail);
    if (quarterTurn) p->setImageRotation(kKRImageThumbnail, t + 90, false);
    const bool crop = zoomAndTrim && mAlbum && mAlbum->key() != 0;
    p->drawImage(kKRImageThumbnail, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height),
                 false, 1.0f, crop);
    p->setImageRotation(kKRImageThumbnail, t, false);
    p->purgeImage(kKRImageThumbnail, false);
}

void PrintController::drawFullSize(KRPhotoInfo *p, NSRect r, bool quarterTurn, bool zoomAndTrim) {
    const float f = p->imageRotation(kKRImageCurrent);
    if (quarterTurn) p->setImageRotation(kKRImageCurrent, f + 90, false);
    NSRect destination = r, source;
    if (zoomAndTrim) {
        source = centredCrop(p->imageSize(kKRImageCurrent, false), r.size.width / r.size.height,
                             isQuarterTurn(p->imageRotation(kKRImageCurrent)));
    } else {
        destination = centerRect(scaledRectForPhotoAtIndex(0, r), r);
        const CGSize size = p->imageSize(kKRImageCurrent, false);
        source = NSMakeRect(0, 0, size.width, size.height);
    }
    _drawJPEGFileFor(p, destination, source);
    p->setImageRotation(kKRImageCurrent, f, false);
}

void PrintController::_drawJPEGFileFor(KRPhotoInfo *p, NSRect rect, NSRect clip) {
    auto *image = dynamic_cast<KRFileImage *>(p->image(kKRImageCurrent));
    PrintFormatterPluginProtocol *plugin = mPrintView->plugin();
    if (!image) return;
    const float rotation = image->rotation();
    const uint32_t format = image->fileInfo().format();
    const PrintJPEGPlan plan = planJPEGDrawing(plugin ? plugin->maximumDPI() : 0, image->size(false).width, format,
                                               rotation, rect);
    Ref<NSString> source = p->imagePath(kKRPathResolveWithUI);
    if (!plan.draw || !source) return;
    KRFileImage drawn(KRFileInfo(nullptr, source, format));
    if (plan.temporary) {
        CGImageRef picture = pageJPEG(source, plan, rotation);
        if (!picture) return;
        drawn.setCGImage(picture);
        CGImageRelease(picture);
        if (plan.transposeClip) clip = NSMakeRect(clip.origin.y, clip.origin.x, clip.size.height, clip.size.width);
    } else {
        drawn.loadImage(CGSizeZero, false, false, false, true);
        keepJPEGFile(drawn, source, format);
    }
    drawn.lockPixels();
    // The clip rect counts the full-size picture's pixels: a smaller page
    // picture takes it at its own scale.
    const CGSize full = image->size(false);
    const CGSize turned = plan.transposeClip ? CGSizeMake(full.height, full.width) : full;
    const CGImageRef pixels = drawn.cgImage();
    if (plan.temporary && pixels && turned.width > 0 && turned.height > 0) {
        const CGFloat sx = CGFloat(CGImageGetWidth(pixels)) / turned.width;
        const CGFloat sy = CGFloat(CGImageGetHeight(pixels)) / turned.height;
        clip = NSMakeRect(clip.origin.x * sx, clip.origin.y * sy, clip.size.width * sx, clip.size.height * sy);
    }
    clip = NSMakeRect(std::round(std::fabs(clip.origin.x)), std::round(std::fabs(clip.origin.y)),
                      std::round(std::fabs(clip.size.width)), std::round(std::fabs(clip.size.height)));
    drawn.drawInRect(rect, false, 1.0f, clip);
    drawn.unlockPixels(true);
}

void PrintController::setTextAttributes(const Ref<NSDictionary> &attributes, bool forDisplay) {
    const float height = float(KRStringSizeWithAttributes(StringUtil::localizedString("TallString"_ns), attributes).height);
    if (forDisplay) {
        mTextAttributesForDisplay = attributes;
        mEllipserForDisplay = Ellipsizer::ellipsizerWithAttributes(attributes);
        mTextHeightForDisplay = height;
    } else {
        mTextAttributes = attributes;
        mEllipser = Ellipsizer::ellipsizerWithAttributes(attributes);
        mTextHeight = height;
    }
}

void PrintController::drawCaptionAtIndex(int index, NSRect rect, bool forDisplay) {
    KRPhotoInfo *p = photo(index);
    if (!p || !finiteRect(rect)) return;
    const Ref<Ellipsizer> &ellipsizer = forDisplay ? mEllipserForDisplay : mEllipser;
    const Ref<NSDictionary> &attributes = forDisplay ? mTextAttributesForDisplay : mTextAttributes;
    Ref<NSString> text;
    {
        PhotoTransaction transaction(p, false);
        text = p->caption(true);
    }
    if (ellipsizer) text = ellipsizer->ellipsizedString(text, float(rect.size.width), nullptr);
    KRStringDrawInRect(text, rect, attributes);
}

Ref<NSString> PrintController::localizedString(const Ref<NSString> &key) { return StringUtil::localizedString(key); }

Ref<NSString> PrintController::localizedCountString(const Ref<NSString> &keyBase, unsigned count) {
    return StringUtil::localizedCountString(this, keyBase, count);
}

void PrintController::redisplaySample() {
    if (mEnclosingViewForPage) mEnclosingViewForPage->setNeedsDisplay(true);
}

void PrintController::calcViewMargins() {
    mPrintView->calcMarginSize();
    if (mSampleView) mSampleView->calcMarginSize();
}

void PrintController::calcViewPages() {
    if (mSampleView) mSampleView->calcNumberOfPages();
    mPrintView->calcNumberOfPages();
}
