// ImageDB: the photos of a library shared by another computer.
#include "DB/DBNetworkLibrary.h"
#include "DB/ImageDB.h"

#include "Utils/PhotoDate.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

Ref<NSString> Text(const std::string &text) { return NSString::stringWithUTF8String(text.c_str()); }

// A four-character format text as its code; anything else is unknown.
uint32_t FormatCode(const std::string &text) {
    if (text.size() != 4) return kKRFormatUnknown;
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

KRNetworkImage *NetworkImage(KRPhotoInfo *photo, const id &source, bool thumbnail, const std::string &path,
                             uint32_t format, float width, float height, uint64_t fileSize) {
    auto *image = new KRNetworkImage(source, thumbnail, photo);
    image->setFileInfo(KRFileInfo(nullptr, Text(path), format));
    image->setSize(CGSizeMake(width, height));
    image->setFileSize(fileSize);
    return image;
}

}  // namespace

void ImageDB::loadDPAPPhotos(const std::vector<DBNetworkItem *> &items) {
    beginWriteTransaction();
    startRoll();
    const uint32_t roll = mUpdateRoll ? mUpdateRoll->key() : 0;
    for (DBNetworkItem *item : items) {
        if (!item) continue;
        KRPhotoInfo *photo = _addKey(item->dmapId(), nullptr, FourCC("JPEG"), Text(item->dmapName()), nullptr, nullptr,
                                     roll, 0, 0, false, false, false);
        if (!photo) continue;
        PhotoDate date = item->date() ? PhotoDateFromAbsoluteTime(double(*item->date()) - kSecondsFrom1970To2001,
                                                                  PhotoDateTimeZone())
                                      : PhotoDateNow();
        photo->setPhotoDate(date, false);
        photo->setOriginalPhotoDate(date, false);
        photo->setArchiveFilename(Text(item->imageFilename()), false);
        photo->setOriginalFilename(Text(item->imageFilename()), false);
        photo->setRating(uint16_t(std::min<uint32_t>(item->rating(), 100) / 20), false, true);
        DBNetworkDatabase *database = item->dpapDatabase();
        const id source = item->networkSource();
        std::string thumbFile = (database ? database->thumbPath() : std::string()) + "/" + item->dmapIdString() + ".jpg";
        photo->setImage(kKRImageThumbnail,
                        NetworkImage(photo, source, true, thumbFile, FourCC("JPEG"), item->thumbWidth(),
                                     item->thumbHeight(), 0),
                        false, false);
        const bool sized = item->pixelWidth() != 0;
        photo->setImage(kKRImageCurrent,
                        NetworkImage(photo, source, false, item->hiResFilePath(), FormatCode(item->imageFormat()),
                                     sized ? float(item->pixelWidth()) : 0, sized ? float(item->pixelHeight()) : 0,
                                     item->dpapFileSize()),
                        false, false);
        photo->setComments(Text(item->comments()), false, true);
    }
    endRoll();
    endTransaction();
}
