// The description of an upload the library window hands to network
// services: the chosen photos, each prepared as a JPEG file within the
// service's limits.
#include "Archive/window/ArchiveController.h"

#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/QTUtils.h"
#include "images/Thumbnailer.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

Ref<NSNumber> number(long long value) { return NSNumber::numberWithLongLong(value); }

// ---- The upload of photos

// A size from a dictionary's number: 0 (no limit) for anything not above 0
// or too large for a side.
long long limitOf(const NSDictionary *dictionary, const char *key)
{
    auto *value = dictionary ? kr_cast<NSNumber>(dictionary->objectForKey(NSString::stringWithUTF8String(key)).get())
                             : nullptr;
    const double v = value ? value->doubleValue() : 0;
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return v >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : (long long)v;
}

// A float side as the thumbnailer takes it: negatives and NaN as 0, the
// largest value where it does not fit.
uint32_t saturatedSide(double side)
{
    if (!(side > 0))
        return 0;
    return side >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                               : uint32_t(side);
}

// The prepared file, made by us and no one else: a new name in the
// temporary folder, created exclusively and never through a link.
Ref<NSString> newPreparedFile(kr::fs::FileDescriptor &file)
{
    const Ref<NSString> base = StringUtil::stringFromTable("Archive"_ns, "TempImage"_ns);
    const Ref<NSString> extension = QTUtils::getExtensionForImageFormat(kKRFormatJPEG);
    for (int attempt = 0; attempt < 8; ++attempt) {
        Ref<NSString> name = FilePath::makeUniqueFileNameWithTime(base);
        if (extension && extension->length() > 0)
            name = name->stringByAppendingPathExtension(extension);
        Ref<NSString> path =
            NSString::stringWithUTF8String(kr::fs::temporaryDirectory())->stringByAppendingPathComponent(name);
        file = kr::fs::FileDescriptor(
            open(path->UTF8String().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file)
            return path;
    }
    return nullptr;
}

// Copies the file into the open prepared file.
bool copyInto(const Ref<NSString> &source, const kr::fs::FileDescriptor &file)
{
    kr::fs::FileDescriptor in(open(source->UTF8String().c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        return false;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(in.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(file.get(), buffer + done, size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
    }
    return true;
}

Ref<NSDictionary> sizeRecord(const Ref<NSString> &path, double width, double height)
{
    return NSDictionary::dictionaryWithObjectsAndKeys(path ? Ref<NSString>(path) : ""_ns, "Path"_ns,
                                                      number(saturatedSide(width)), "Width"_ns,
                                                      number(saturatedSide(height)), "Height"_ns);
}

}  // namespace

// ---- The upload of the chosen photos

Ref<NSDictionary> ArchiveController::_netServicesDictionaryForSelectionWithRequirements(
    const Ref<NSDictionary> &requirements)
{
    KRPhotoList *photos = currentSelectionPhotoList();
    Album *album = currentAlbum();
    if (KRPhotoListCount(photos) == 0 && album)
        if (KRPhotoList *visible = album->visiblePhotos())
            photos->insertList(visible, true, 0, false, false);
    auto *db = dynamic_cast<ImageDB *>(library());
    Thumbnailer *thumbnailer = db ? db->thumbnailer() : nullptr;
    if (thumbnailer)
        thumbnailer->clearJobQueue();
    auto records = NSMutableArray::array();
    for (KRPhotoInfo *photo : photos->photos())
        if (!photo->isMovie() && photo->isVisible())
            if (Ref<NSDictionary> record = _netServicesPhotoRecord(photo, requirements))
                records->addObject(record);
    if (thumbnailer)
        thumbnailer->processJobQueue();
    KRPhotoListDelete(photos);
    auto upload = NSMutableDictionary::dictionaryWithCapacity(4);
    upload->setObject(StringUtil::localizedString("AppName"_ns), "ApplicationName"_ns);
    upload->setObject(album && album->name() ? album->name() : ""_ns, "AlbumName"_ns);
    upload->setObject("Parameter"_ns, "Parameters"_ns);
    upload->setObject(records, "ImageRecords"_ns);
    return upload;
}

Ref<NSDictionary> ArchiveController::_netServicesPhotoRecord(KRPhotoInfo *photo, const Ref<NSDictionary> &requirements)
{
    if (!KRPhotoInfo::isValid(photo))
        return nullptr;
    kr::fs::FileDescriptor prepared;
    const Ref<NSString> destination = newPreparedFile(prepared);
    if (!destination)
        return nullptr;
    const CGSize full = photo->imageSize(kKRImageCurrent, false);
    const double width = std::isfinite(full.width) && full.width > 0 ? full.width : 0;
    const double height = std::isfinite(full.height) && full.height > 0 ? full.height : 0;
    const uint64_t fileBytes = photo->imageFileSize(kKRImageCurrent, true);
    auto *limits = requirements ? kr_cast<NSDictionary>(requirements->objectForKey("Limits"_ns).get()) : nullptr;
    auto *geometry = limits ? kr_cast<NSDictionary>(limits->objectForKey("Geometry"_ns).get()) : nullptr;
    const long long byteLimit = limitOf(limits, "FileSize");
    const uint64_t maxBytes = byteLimit > 0 ? uint64_t(byteLimit) : fileBytes;
    const long long larger = limitOf(geometry, "LargerDimension"), smaller = limitOf(geometry, "SmallerDimension");
    double boxWidth = larger > 0 ? double(larger) : std::max(width, height);
    double boxHeight = smaller > 0 ? double(smaller) : std::min(width, height);
    photo->commitRotation(false);
    if ((boxHeight > boxWidth) != (height > width))
        std::swap(boxWidth, boxHeight);

    // A photo without a known size is never scaled.
    const bool sized = width > 0 && height > 0;
    const bool tooLarge = sized && (width > boxWidth || height > boxHeight);
    double outWidth = width, outHeight = height;
    uint64_t recordedBytes = fileBytes;
    const Ref<NSString> source = photo->imagePath(kKRPathResolve);
    auto *db = dynamic_cast<ImageDB *>(photo->database());
    Thumbnailer *thumbnailer = db ? db->thumbnailer() : nullptr;
    auto queueJob = [&](uint64_t bytes) {
        if (!thumbnailer || !source)
            return;
        thumbnailer->setMax(uint32_t(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max())),
                            saturatedSide(outWidth), saturatedSide(outHeight));
        thumbnailer->setQuality(6);
        thumbnailer->setOutputFormat(kKRFormatJPEG);
        thumbnailer->setRotation(0);
        thumbnailer->addToJobQueue(source, destination, false);
    };
    if (tooLarge || fileBytes > maxBytes) {
        if (tooLarge) {
            // The side that meets its limit takes the limit itself.
            if (boxWidth * height <= boxHeight * width) {
                outWidth = boxWidth;
                outHeight = height * boxWidth / width;
            } else {
                outHeight = boxHeight;
                outWidth = width * boxHeight / height;
            }
        }
        recordedBytes = std::min(maxBytes, fileBytes);
        queueJob(recordedBytes);
    } else if (photo->formatOfKind(kKRImageCurrent) != kKRFormatJPEG) {
        queueJob(fileBytes);
    } else if (source) {
        copyInto(source, prepared);
    }

    auto image = NSMutableDictionary::dictionaryWithDictionary(sizeRecord(destination, outWidth, outHeight));
    image->setObject(number((long long)std::min<uint64_t>(recordedBytes, std::numeric_limits<long long>::max())),
                     "FileSize"_ns);
    CGSize thumbSize = photo->imageSize(kKRImageThumbnail, false);
    if (!(thumbSize.width > 0 && thumbSize.height > 0))
        thumbSize = CGSize{360, 360};
    Ref<NSString> thumbPath = photo->thumbnailPath(kKRPathResolve, true);
    auto attributes = NSMutableDictionary::dictionary();
    if (Ref<NSCalendarDate> date = PhotoDateToCalendarDate(photo->photoDate(), nullptr))
        attributes->setObject(date, "Date"_ns);
    attributes->setObject(NSNumber::numberWithDouble(0.0), "Rotation"_ns);
    attributes->setObject(photo->comments(true), "Annotation"_ns);
    attributes->setObject(photo->caption(true), "Caption"_ns);
    Ref<NSArray> keywords = photo->keywordObjects();
    attributes->setObject(keywords ? keywords : NSArray::array(), "Keywords"_ns);
    return NSDictionary::dictionaryWithObjectsAndKeys(image, "Image"_ns,
                                                      sizeRecord(thumbPath, thumbSize.width, thumbSize.height),
                                                      "Thumbnail"_ns, attributes, "Attributes"_ns);
}
