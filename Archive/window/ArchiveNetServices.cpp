// The descriptions the library window hands to network services: the order
// of a print project whose production file is made, and the upload of the
// chosen photos, each prepared as a JPEG file within the service's limits.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePrintProduct.h"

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
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

Ref<NSNumber> number(long long value) { return NSNumber::numberWithLongLong(value); }

// ---- The order of a print project

// The product codes of the services, by the theme's product type and the
// project's options.
struct BookTypeRule {
    const char *productType;  // null: any other
    enum Condition { any, doubleSided, singleSided, wireBound, notWireBound } condition;
    const char *code;
};
constexpr BookTypeRule kBookTypes[] = {
    {"HardcoverBook", BookTypeRule::doubleSided, "duplexHardcoverBook"},
    {"HardcoverBook", BookTypeRule::singleSided, "simplexHardcoverBook"},
    {"ExtraLargeHardcoverBook", BookTypeRule::any, "bigDuplexHardcoverBook"},
    {"LargeSoftcoverBook", BookTypeRule::wireBound, "largeSoftcoverWireboundBook08"},
    {"LargeSoftcoverBook", BookTypeRule::notWireBound, "largeSoftcoverBook08"},
    {"MediumSoftcoverBook", BookTypeRule::wireBound, "mediumSoftcoverWireboundBook08"},
    {"MediumSoftcoverBook", BookTypeRule::notWireBound, "mediumSoftcoverBook08"},
    {"SmallSoftcoverBook", BookTypeRule::any, "smallSoftcoverBook08"},
    {"WallCalendar", BookTypeRule::any, "wallCalendar08"},
    {"FoldedGreetingCard", BookTypeRule::any, "foldedCard"},
    {"Postcard", BookTypeRule::any, "doubleSidedCard"},
    {nullptr, BookTypeRule::doubleSided, "largeSoftcoverBook"},
    {nullptr, BookTypeRule::singleSided, "simplexLargeSoftcoverBook"},
};

bool ruleHolds(BookTypeRule::Condition condition, bool doubleSided, bool wireBound)
{
    switch (condition) {
    case BookTypeRule::doubleSided: return doubleSided;
    case BookTypeRule::singleSided: return !doubleSided;
    case BookTypeRule::wireBound: return wireBound;
    case BookTypeRule::notWireBound: return !wireBound;
    case BookTypeRule::any: return true;
    }
    return false;
}

Ref<NSString> bookTypeCode(const Ref<NSString> &productType, bool doubleSided, bool wireBound)
{
    const std::string type = productType ? productType->UTF8String() : std::string();
    const bool known = std::any_of(std::begin(kBookTypes), std::end(kBookTypes),
                                   [&type](const BookTypeRule &r) { return r.productType && type == r.productType; });
    for (const BookTypeRule &rule : kBookTypes) {
        const bool matches = rule.productType ? type == rule.productType : !known;
        if (matches && ruleHolds(rule.condition, doubleSided, wireBound))
            return NSString::stringWithUTF8String(rule.code);
    }
    return nullptr;
}

// The page statistics of a book product.
void addBookPageCounts(ArchivePrintProduct &book, const Ref<NSMutableDictionary> &info)
{
    long long bigMaps = 0, smallMaps = 0, photoText = 0, textOnly = 0, threeToFive = 0, sixOrMore = 0;
    for (const ArchivePrintProduct::Page &page : book.pages()) {
        bigMaps += page.bookMaps;
        smallMaps += page.pageMaps;
        photoText += page.holes > 0 && page.hasText;
        textOnly += page.holes == 0 && page.hasText;
        threeToFive += page.holes >= 3 && page.holes <= 5;
        sixOrMore += page.holes >= 6;
    }
    info->setObject(number(bigMaps), "bigMapCount"_ns);
    info->setObject(number(smallMaps), "smallMapCount"_ns);
    info->setObject(number(photoText), "photoTextPages"_ns);
    info->setObject(number(textOnly), "textOnlyPages"_ns);
    info->setObject(number(threeToFive), "photosPerPage3to5"_ns);
    info->setObject(number(sixOrMore), "photosPerPage6orMore"_ns);
}

void addCalendarValues(ArchivePrintProduct &book, const Ref<NSMutableDictionary> &info)
{
    info->setObject(number((long long)(book.perceivedPageCount() / 2)), "monthCount"_ns);
    if (const NSUInteger sources = book.calendarSourceCount())
        info->setObject(number((long long)sources), "datoraCount"_ns);
    if (Ref<NSString> holidays = book.holidayCalendar(); holidays && holidays->length() > 0)
        info->setObject(holidays->lastPathComponent(), "holidayCalendar"_ns);
    // The first month as the system's calendar shows it.
    const double base = book.calendarBaseDate();
    const time_t seconds = std::isfinite(base) ? time_t(base + NSTimeIntervalSince1970) : 0;
    struct tm local {};
    localtime_r(&seconds, &local);
    info->setObject(NSString::stringWithFormat("%d %d %d"_ns, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                    "calendarStart"_ns);
}

ArchivePrintProductReader &installedReader()
{
    static auto *reader = new ArchivePrintProductReader;
    return *reader;
}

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

// ---- The order of a print project

void ArchiveSetPrintProductReader(ArchivePrintProductReader reader) { installedReader() = std::move(reader); }
bool ArchivePrintProductReaderInstalled() { return bool(installedReader()); }
std::unique_ptr<ArchivePrintProduct> ArchiveReadPrintProduct(const id &project)
{
    return installedReader() && project ? installedReader()(project) : nullptr;
}

Ref<NSMutableDictionary> ArchiveController::_netServicesDictionaryForBook(const id &project, const Ref<NSString> &path,
                                                                          const id &target)
{
    std::unique_ptr<ArchivePrintProduct> book = ArchiveReadPrintProduct(project);
    if (!book)
        return nullptr;
    auto *db = dynamic_cast<ImageDB *>(library());
    if (Thumbnailer *thumbnailer = db ? db->thumbnailer() : nullptr)
        thumbnailer->clearJobQueue();
    auto order = NSMutableDictionary::dictionary();
    order->setObject(StringUtil::localizedString("AppName"_ns), "ApplicationName"_ns);
    if (!target && path) {
        struct stat info {};
        if (lstat(path->UTF8String().c_str(), &info) == 0) {
            order->setObject(number((long long)info.st_size), "PDFFileSize"_ns);
            order->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(
                                 double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 -
                                 NSTimeIntervalSince1970),
                             "PDFFileModificationDate"_ns);
        }
    }
    const NSUInteger perceived = book->perceivedPageCount();
    order->setObject(number((long long)perceived), "PDFPageCount"_ns);
    order->setObject(NSMutableArray::arrayWithCapacity(perceived), "PDFPages"_ns);
    order->setObject(path ? Ref<NSString>(path->copy()) : ""_ns, "PDFBookWhole"_ns);
    if (Ref<NSString> code = bookTypeCode(book->productType(), book->isDoubleSided(), book->isWireBound()))
        order->setObject(code, "PDFBookType"_ns);
    order->setObject(NSNumber::numberWithBool(book->includesBrandingOnFirstPage()), "IncludeZentaBranding"_ns);

    auto info = NSMutableDictionary::dictionary();
    Album *album = currentAlbum();
    const long long albumPhotos = album ? (long long)album->photoKeys().size() : 0;
    if (album && album->hasName())
        info->setObject(album->name(), "albumName"_ns);
    info->setObject(number(albumPhotos), "albumPhotoCount"_ns);
    if (Ref<NSString> design = book->designName())
        info->setObject(design, "bookDesignName"_ns);
    info->setObject(number((long long)perceived), "pageCount"_ns);
    info->setObject(number((long long)book->pageCount()), "pdfPageCount"_ns);
    info->setObject(number(albumPhotos - (long long)book->unplacedPhotoCount()), "placedPhotoCount"_ns);
    if (book->hasClippedText())
        info->setObject(number(1), "hasClippedText"_ns);
    if (book->isBookProduct())
        addBookPageCounts(*book, info);
    if (NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns))
        NSLog("Print Product Order Attributes: %@", info->description());
    if (book->isCalendarProduct())
        addCalendarValues(*book, info);
    order->setObject(info, "BookInfo"_ns);
    if (target) {
        order->setObject(target, "GeneratorTarget"_ns);
        order->setObject(project, "BookRef"_ns);
        order->setObject(path ? Ref<NSString>(path) : ""_ns, "BookPath"_ns);
    }
    return order;
}

// ---- The upload of the chosen photos

Ref<NSDictionary> ArchiveController::_netServicesDictionaryForSelectionWithRequirements(
    const Ref<NSDictionary> &requirements)
{
    KRPhotoList *photos = currentSelectionPhotoList();
    Album *album = currentAlbum();
    if (KRPhotoListCount(photos) == 0 && album)
        if (KRPhotoList *visible = album->visiblePhotos()) {
            photos->insertList(visible, true, 0, false, false);
            KRPhotoListDelete(visible);
        }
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
