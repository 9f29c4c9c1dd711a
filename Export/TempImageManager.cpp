#include "Export/TempImageManager.h"

#include "Export/ExportPrivate.h"
#include "Utils/FilePath.h"
#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "images/QTUtils.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "ui/controls/ProgressController.h"

#include <cmath>
#include <unistd.h>

KR_DEFINE_CLASS(TempImageManager, NSObject)
KR_METHODS(TempImageManager) { cls.addMethod("_cancel", &TempImageManager::_cancel); }

namespace {

constexpr NSStringConstant kExportTable{"Export"};

// A bitmap context of the size (8 bits a component, premultiplied alpha
// first), cleared, drawing with high interpolation. Null for an empty or
// non-finite size.
CGContextRef newBitmap(CGSize size, CGColorSpaceRef space) {
    if (!(size.width >= 1 && size.height >= 1) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return nullptr;
    const size_t w = size_t(size.width), h = size_t(size.height);
    CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (context) CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    return context;
}

// One JPEG file of the context's picture, written atomically to path.
bool writeJPEG(CGContextRef context, const Ref<NSDictionary> &properties, const Ref<NSString> &path) {
    CGImageRef image = CGBitmapContextCreateImage(context);
    std::vector<uint8_t> bytes;
    const bool encoded = image && ExportEncodeImage(image, kUTTypeJPEG, nullptr, properties, bytes);
    CGImageRelease(image);
    return encoded && NSData::dataWithVector(std::move(bytes))->writeToFile(path, true);
}

void removeFile(const Ref<NSString> &path) {
    if (path && path->length() > 0) ::unlink(path->UTF8String().c_str());
}

// The picture of the photo drawn into rect of the context, inside a read
// transaction (its thumbnail file or its full-size file).
void drawPhoto(CGContextRef context, KRPhotoInfo *photo, bool fromThumbnail, CGRect rect) {
    ExportReadTransaction transaction(photo->database());
    CGImageRef picture = photo->createImageSource(fromThumbnail);
    if (!picture) return;
    CGContextDrawImage(context, rect, picture);
    CGImageRelease(picture);
}

// The mail copy's bitmap: the picture read (inside a read transaction) and
// drawn into rect, in its own colour space unless sRGB is asked for or it
// has none. Null when there is no picture or no bitmap.
CGContextRef drawCopy(KRPhotoInfo *photo, bool fromThumbnail, bool srgb, CGRect rect) {
    ExportReadTransaction transaction(photo->database());
    CGImageRef picture = photo->createImageSource(fromThumbnail);
    if (!picture) return nullptr;
    CGColorSpaceRef own = CGImageGetColorSpace(picture);
    CGContextRef context = newBitmap(rect.size, srgb || !own ? KRColorProfiles::srgbColorSpace() : own);
    if (context) {
        CGContextClipToRect(context, rect);
        CGContextDrawImage(context, rect, picture);
    }
    CGImageRelease(picture);
    return context;
}

}  // namespace

TempImageManager::~TempImageManager() { removeTempPhotos(false); }

void TempImageManager::addPhoto(KRPhotoInfo *photo) { addPhoto(photo, kTempImageOwnFormat, 0, true, true); }
void TempImageManager::addPhoto(KRPhotoInfo *photo, uint32_t resizeTo) {
    addPhoto(photo, kTempImageOwnFormat, resizeTo, true, true);
}
void TempImageManager::addPhoto(KRPhotoInfo *photo, uint32_t format, uint32_t resizeTo) {
    addPhoto(photo, format, resizeTo, true, true);
}

void TempImageManager::addPhoto(KRPhotoInfo *photo, uint32_t format, uint32_t resizeTo, bool standardizeColorSpace,
                                bool includeEXIF) {
    if (!KRPhotoInfo::isValid(photo)) return;
    ExportReadTransaction transaction(photo->database());
    TempImageEntry entry;
    entry.valid = true;
    entry.photo = photo;
    entry.format = format == kTempImageOwnFormat ? photo->currentImageFormat() : format;
    entry.resizeTo = resizeTo;
    entry.standardizeColorSpace = standardizeColorSpace;
    entry.includeEXIF = includeEXIF;
    mFileList.push_back(entry);
}

void TempImageManager::addPhotoList(KRPhotoList *list) { addPhotoList(list, kTempImageOwnFormat, 0, true, true); }
void TempImageManager::addPhotoList(KRPhotoList *list, uint32_t resizeTo) {
    addPhotoList(list, kTempImageOwnFormat, resizeTo, true, true);
}
void TempImageManager::addPhotoList(KRPhotoList *list, uint32_t format, uint32_t resizeTo) {
    addPhotoList(list, format, resizeTo, true, true);
}

void TempImageManager::addPhotoList(KRPhotoList *list, uint32_t format, uint32_t resizeTo, bool standardizeColorSpace,
                                    bool includeEXIF) {
    if (!list) return;
    for (int32_t i = 0; i < list->count(); ++i)
        addPhoto(list->photoAtIndex(i), format, resizeTo, standardizeColorSpace, includeEXIF);
}

Ref<NSString> TempImageManager::tempPathForPhoto(KRPhotoInfo *photo, uint32_t format) {
    if (!KRPhotoInfo::isValid(photo)) return nullptr;
    Ref<NSString> path = photo->imagePath(kKRPathResolve);
    Ref<NSString> name = path ? path->lastPathComponent() : nullptr;
    if (!name || name->length() == 0) return nullptr;
    if (format != kTempImageOwnFormat)
        if (Ref<NSString> extension = QTUtils::getExtensionForImageFormat(format); extension && extension->length())
            name = name->stringByDeletingPathExtension()->stringByAppendingPathExtension(extension);
    Ref<NSString> folder = FilePath::temporaryDirectory();
    return folder ? FilePath::makeUniquePath(folder->stringByAppendingPathComponent(name)) : nullptr;
}

Ref<NSDictionary> TempImageManager::_getPhotoPathsForPhoto(KRPhotoInfo *photo, uint32_t format) {
    auto paths = NSMutableDictionary::dictionary();
    ExportReadTransaction transaction(photo->database());
    if (Ref<NSString> image = photo->imagePath(kKRPathResolveWithUI)) paths->setObject(image, "imagePath"_ns);
    if (Ref<NSString> temp = tempPathForPhoto(photo, format)) paths->setObject(temp, "tempPath"_ns);
    return paths;
}

bool TempImageManager::pathsOf(const TempImageEntry &entry, Ref<NSString> *imagePath, Ref<NSString> *tempPath) {
    Ref<NSDictionary> paths = KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(this)
                                  ->call(&TempImageManager::_getPhotoPathsForPhoto, entry.photo, entry.format);
    *imagePath = paths ? kr_cast<NSString>(paths->objectForKey("imagePath"_ns)) : nullptr;
    *tempPath = paths ? kr_cast<NSString>(paths->objectForKey("tempPath"_ns)) : nullptr;
    return *imagePath && *tempPath;
}

void TempImageManager::failPreparation() { removeTempPhotos(true); }

bool TempImageManager::prepareEntryForEmail(TempImageEntry &entry, bool includeGPS, float quality,
                                            const std::function<void(const Ref<NSString> &)> &report) {
    KRPhotoInfo *photo = entry.photo;
    double latitude = 91, longitude = 0;
    CGSize sourceSize{};
    {
        ExportReadTransaction transaction(photo->database());
        latitude = photo->gpsLatitudeOrEvent();
        longitude = photo->gpsLongitudeOrEvent();
        const CGSize thumbnail = photo->imageSize(kKRImageThumbnail, false);
        entry.fromThumbnail =
            entry.resizeTo != 0 && thumbnail.width > entry.resizeTo && thumbnail.height > entry.resizeTo;
        sourceSize = entry.fromThumbnail ? thumbnail : photo->imageSize(kKRImageCurrent, false);
    }
    Ref<NSString> imagePath, tempPath;
    if (!pathsOf(entry, &imagePath, &tempPath) || mCanceled) return false;
    report(imagePath);
    CGRect rect = CGRectMake(0, 0, sourceSize.width, sourceSize.height);
    if (entry.resizeTo != 0)
        rect = KRScaleRectDownToFitRect(rect, CGRectMake(0, 0, entry.resizeTo, entry.resizeTo));
    entry.drawRect = KRFloorRect(rect);
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(NSNumber::numberWithDouble(quality), kCGImageDestinationLossyCompressionQuality);
    if (includeGPS && ExportHasPlace(latitude, longitude))
        properties->setObject(ExportGPSDictionary(nullptr, latitude, longitude), kCGImagePropertyGPSDictionary);
    CGContextRef context = drawCopy(photo, entry.fromThumbnail, entry.standardizeColorSpace, entry.drawRect);
    if (!context) return true;  // no copy for this photo; the preparation goes on
    const bool written = writeJPEG(context, properties, tempPath);
    CGContextRelease(context);
    if (!written) return true;
    entry.tempPath = tempPath;  // only a file that is there is named
    entry.imageSize = entry.drawRect.size;
    ++mNbValidPhotos;
    return true;
}

bool TempImageManager::preparePhotosForEmailWithProgressTitle(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS) {
    mCanceled = false;
    mNbValidPhotos = 0;
    Ref<ProgressController> progress;
    Ref<NSString> format;
    if (progressTitle) {
        format = StringUtil::stringFromTable(kExportTable, "MailProgressFormat"_ns);
        progress = makeRef<ProgressController>(window);
        progress->setCancelObject(this, SEL("_cancel"));
    }
    const float quality = NSUserDefaults::standardUserDefaults()->floatForKey("EmailCompressionQuality"_ns);
    const int32_t count = int32_t(mFileList.size());
    for (int32_t step = 1; step <= count; ++step) {
        if (mCanceled) break;
        TempImageEntry &entry = mFileList[size_t(step - 1)];
        if (!entry.valid) continue;
        auto report = [&](const Ref<NSString> &imagePath) {
            if (!progress) return;
            progress->keepModalResponsive();
            Ref<NSString> text = NSString::stringWithFormat(format, imagePath->lastPathComponent(), step, count);
            if (step == 1) {
                progress->startWithMin(0, float(count), progressTitle);
                progress->setPrimaryText(progressTitle);
            } else {
                progress->setPercentDone(float(step) / float(count));
            }
            progress->setSecondaryText(text);
        };
        if (!prepareEntryForEmail(entry, includeGPS, quality, report)) {
            if (progress) progress->setMin(0, 0);
            failPreparation();
            if (progress) progress->stop();
            return false;
        }
    }
    if (progress) progress->stop();
    return !mCanceled;
}

bool TempImageManager::prepareSpriteWithQuality(float quality) {
    if (mFileList.empty()) return false;
    mCanceled = false;
    mNbValidPhotos = 0;
    int64_t sheetWidth = 0, sheetHeight = 0;
    for (TempImageEntry &entry : mFileList) {
        if (mCanceled) break;
        float ratio = 1.333f;
        {
            ExportReadTransaction transaction(entry.photo->database());
            const CGSize thumbnail = entry.photo->imageSize(kKRImageThumbnail, false);
            entry.fromThumbnail = thumbnail.width > entry.resizeTo && thumbnail.height > entry.resizeTo;
            ratio = entry.photo->aspectRatio(kKRImageThumbnail, false);
        }
        Ref<NSString> imagePath, tempPath;
        if (!pathsOf(entry, &imagePath, &tempPath) || mCanceled) {
            failPreparation();
            return false;
        }
        const CGFloat bound = entry.resizeTo;
        const CGRect cell = CGRectMake(0, 0, bound, bound);
        const CGRect r = KRScaleRectToFillRect(KRFitAspectRatioInRect(cell, ratio), cell);
        const CGFloat x = (bound - std::floor(r.size.width)) * 0.5f, y = bound - std::floor(r.size.height);
        entry.drawRect = KRFloorRect(CGRectMake(x, y, r.size.width, r.size.height));
        sheetWidth = std::max<int64_t>(sheetWidth, int64_t(bound));
        sheetHeight += int64_t(std::min(entry.drawRect.size.height, bound));
        entry.tempPath = tempPath;  // named only: the cells go into the one sheet
    }
    if (sheetHeight > kTempImageMaxSpriteHeight) return false;
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef context = newBitmap(CGSizeMake(CGFloat(sheetWidth), CGFloat(sheetHeight)), generic);
    CGColorSpaceRelease(generic);
    if (!context) return !mCanceled;
    CGFloat cursor = CGFloat(sheetHeight);
    for (const TempImageEntry &entry : mFileList) {
        if (mCanceled) break;
        if (!entry.valid) continue;
        cursor -= entry.drawRect.origin.y + entry.drawRect.size.height;
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, 0, cursor);
        CGContextClipToRect(context, CGRectMake(0, 0, entry.resizeTo, entry.resizeTo));
        drawPhoto(context, entry.photo, entry.fromThumbnail, entry.drawRect);
        CGContextRestoreGState(context);
        ++mNbValidPhotos;
    }
    auto properties =
        NSDictionary::dictionaryWithObject(NSNumber::numberWithDouble(quality), kCGImageDestinationLossyCompressionQuality);
    Ref<NSString> folder = FilePath::temporaryDirectory();
    Ref<NSString> path = folder ? FilePath::makeUniquePath(folder->stringByAppendingPathComponent("sprite.jpg"_ns)) : nullptr;
    if (path && writeJPEG(context, properties, path)) mSpritePath = path;
    CGContextRelease(context);
    return !mCanceled;
}

void TempImageManager::removeTempPhotos(bool deleteFiles) {
    for (TempImageEntry &entry : mFileList) {
        if (!entry.valid) continue;
        if (deleteFiles) removeFile(entry.tempPath);
        entry.valid = false;
        entry.tempPath = nullptr;
    }
    mNbValidPhotos = 0;
    removeFile(mSpritePath);
}

Ref<NSString> TempImageManager::pathForIndex(uint32_t index) const {
    return index < mFileList.size() && mFileList[index].valid ? mFileList[index].tempPath : nullptr;
}

CGSize TempImageManager::sizeForIndex(uint32_t index) const {
    return index < mFileList.size() && mFileList[index].valid ? mFileList[index].imageSize : CGSizeZero;
}

void TempImageManager::_cancel() { mCanceled = true; }
