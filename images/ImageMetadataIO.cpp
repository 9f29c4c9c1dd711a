#include "images/ImageMetadataIO.h"

#include "images/ImageUserData.h"
#include "images/KRJPEGCodec.h"
#include "images/KRThumbRender.h"
#include "platform/ImageIO/ImageMetadataRewrite.h"

#include <exception>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// exiv2 may raise for damaged input; every entry point catches.
uint32_t prefixOfGroup(const std::string &group) {
    if (group == "Image") return kImageUserDataTIFF;
    if (group == "Photo") return kImageUserDataEXIF;
    if (group == "GPSInfo") return kImageUserDataGPS;
    return 0;
}

const char *groupOfPrefix(uint32_t prefix) {
    switch (prefix) {
    case kImageUserDataTIFF: return "Image";
    case kImageUserDataEXIF: return "Photo";
    case kImageUserDataGPS: return "GPSInfo";
    default: return nullptr;
    }
}

std::vector<uint8_t> valueBytes(const Exiv2::Exifdatum &datum) {
    std::vector<uint8_t> bytes(datum.size());
    if (!bytes.empty()) datum.copy(bytes.data(), Exiv2::bigEndian);
    if (datum.typeId() == Exiv2::asciiString && (bytes.empty() || bytes.back() != 0)) bytes.push_back(0);
    return bytes;
}

void addLengthText(UserData &list, uint32_t type, const std::vector<uint8_t> &text) {
    if (text.empty()) return;  // a tag of no bytes (its data() may be null)
    size_t n = strnlen(reinterpret_cast<const char *>(text.data()), text.size());
    if (n == 0 || n > 32767) return;
    std::vector<uint8_t> bytes = {uint8_t(n >> 8), uint8_t(n), 0, 0};
    bytes.insert(bytes.end(), text.begin(), text.begin() + long(n));
    list.add(type, std::move(bytes));
}

std::unique_ptr<UserData> listFromExifData(const Exiv2::ExifData &exif) {
    auto list = std::make_unique<UserData>();
    for (const auto &datum : exif) {
        uint32_t prefix = prefixOfGroup(datum.groupName());
        if (!prefix) continue;
        list->add(prefix | datum.tag(), valueBytes(datum));
    }
    struct Named {
        uint16_t tag;
        uint32_t type;
    } named[] = {{0x010F, kImageUserDataMake}, {0x0110, kImageUserDataModel}, {0x0131, kImageUserDataSoftware}};
    for (const auto &n : named)
        if (const auto *text = list->item(kImageUserDataTIFF | n.tag)) addLengthText(*list, n.type, *text);
    if (list->items().empty()) return nullptr;
    return list;
}

Exiv2::ExifData exifDataFromList(const UserData &items) {
    Exiv2::ExifData exif;
    for (const auto &item : items.items()) {
        const char *group = groupOfPrefix(item.type & 0xFFFF0000);
        if (!group || item.bytes.empty()) continue;
        try {
            Exiv2::ExifKey key(uint16_t(item.type & 0xFFFF), group);
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(key.defaultTypeId());
            if (value->read(item.bytes.data(), long(item.bytes.size()), Exiv2::bigEndian) != 0) continue;
            if (exif.findKey(key) == exif.end()) exif.add(key, value.get());
        } catch (const std::exception &) {
            // a tag exiv2 does not know in that group: not written
        }
    }
    // Make, Model and Software kept only as length texts go to their TIFF tags.
    const std::pair<uint32_t, const char *> named[] = {{kImageUserDataMake, "Exif.Image.Make"},
                                                       {kImageUserDataModel, "Exif.Image.Model"},
                                                       {kImageUserDataSoftware, "Exif.Image.Software"}};
    for (const auto &[type, key] : named) {
        const auto *text = items.item(type);
        if (!text || text->size() < 4 || exif.findKey(Exiv2::ExifKey(key)) != exif.end()) continue;
        size_t n = size_t((*text)[0]) << 8 | (*text)[1];
        if (n == 0 || n + 4 > text->size() || n > 32767) continue;
        exif[key] = std::string(text->begin() + 4, text->begin() + 4 + long(n));
    }
    return exif;
}

// The pixels shrunk by a whole factor, each pixel the mean of its block, so
// that the long side is at most 200: B, G, R, A as they came.
std::vector<uint8_t> boxShrunk(const KRPixels &pixels, int &width, int &height) {
    const int factor = std::max(1, (std::max(pixels.width, pixels.height) + 199) / 200);
    width = std::max(1, pixels.width / factor), height = std::max(1, pixels.height / factor);
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    std::vector<uint32_t> sums(size_t(width) * 4);
    const int across = std::min(factor, pixels.width), down = std::min(factor, pixels.height);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < down; ++r) {
            const uint8_t *row = pixels.bytes + size_t(y * down + r) * pixels.rowBytes;
            for (int x = 0; x < width; ++x) {
                uint32_t *sum = &sums[size_t(x) * 4];
                for (int c = 0; c < across; ++c, row += 4)
                    sum[0] += row[0], sum[1] += row[1], sum[2] += row[2], sum[3] += row[3];
            }
        }
        const uint32_t n = uint32_t(across * down);
        uint8_t *d = &out[size_t(y) * size_t(width) * 4];
        for (size_t i = 0; i < sums.size(); ++i) d[i] = uint8_t((sums[i] + n / 2) / n);
    }
    return out;
}

// The EXIF thumbnail (at most 100 pixels a side, quality 75) of the pixels
// that were just encoded.
void setEmbeddedThumbnail(Exiv2::ExifData &exif, const KRPixels &pixels) {
    if (!pixels.bytes || pixels.width <= 0 || pixels.height <= 0) return;
    int w = 0, h = 0;
    std::vector<uint8_t> shrunk = boxShrunk(pixels, w, h);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef image = KRImageCreateWithPixels(std::move(shrunk), size_t(w), size_t(h), 32, size_t(w) * 4, space,
                                               kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    const double scale = std::min(1.0, std::min(100.0 / double(w), 100.0 / double(h)));
    KRPixelRaster raster;
    const bool drawn = image && KRDrawImageInto(image, std::max(1, int(w * scale)), std::max(1, int(h * scale)), 0,
                                                false, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
                                                0, raster);
    CGImageRelease(image);
    CGColorSpaceRelease(space);
    std::vector<uint8_t> thumb;
    if (!drawn || !KREncodeJPEG({raster.bytes.data(), raster.width, raster.height, raster.rowBytes}, 75, {}, thumb))
        return;
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumb.data(), long(thumb.size()));
}

std::once_flag initialised;
void initialise() {
    std::call_once(initialised, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

}  // namespace

std::unique_ptr<UserData> KRUserDataFromExif(const uint8_t *tiffBlock, size_t size) {
    initialise();
    if (!tiffBlock || size < 8 || size > UINT32_MAX) return nullptr;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiffBlock, uint32_t(size));
        return listFromExifData(exif);
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::unique_ptr<UserData> KRUserDataFromFile(const Ref<NSString> &path) {
    initialise();
    try {
        auto image = Exiv2::ImageFactory::open(kr::toStdString(path));
        if (!image.get()) return nullptr;
        image->readMetadata();
        return listFromExifData(image->exifData());
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::unique_ptr<UserData> KRUserDataFromBytes(const uint8_t *bytes, size_t size) {
    initialise();
    if (!bytes || size == 0 || size > size_t(std::numeric_limits<long>::max())) return nullptr;
    try {
        auto image = Exiv2::ImageFactory::open(bytes, long(size));
        if (!image.get()) return nullptr;
        image->readMetadata();
        return listFromExifData(image->exifData());
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool KRWriteMetadataToJPEG(std::vector<uint8_t> &jpeg, const UserData *items, const KRPixels *thumbnailOf) {
    initialise();
    if (!items) return false;
    try {
        Exiv2::ExifData exif = exifDataFromList(*items);
        if (thumbnailOf) setEmbeddedThumbnail(exif, *thumbnailOf);
        if (exif.empty()) return true;
        return kr::imageio::rewriteMetadata(jpeg, [&](Exiv2::Image &image) { image.setExifData(exif); });
    } catch (const std::exception &) {
        return false;
    }
}

bool KREmbedColorProfile(std::vector<uint8_t> &bytes, const Ref<NSData> &profile) {
    initialise();
    if (!profile || profile->length() == 0 || bytes.empty()) return false;
    return kr::imageio::rewriteMetadata(bytes, [&](Exiv2::Image &image) {
        Exiv2::DataBuf icc(static_cast<const Exiv2::byte *>(profile->bytes()), long(profile->length()));
        image.setIccProfile(icc, true);
    });
}

namespace {

Ref<NSData> profileOf(Exiv2::Image::AutoPtr image) {
    if (!image.get()) return nullptr;
    image->readMetadata();
    Exiv2::DataBuf *icc = image->iccProfile();
    if (!icc || icc->size_ <= 0) return nullptr;
    return NSData::dataWithBytes(icc->pData_, size_t(icc->size_));
}

}  // namespace

Ref<NSData> KRReadColorProfile(const Ref<NSString> &path) {
    initialise();
    try {
        return profileOf(Exiv2::ImageFactory::open(kr::toStdString(path)));
    } catch (const std::exception &) {
        return nullptr;
    }
}

Ref<NSData> KRReadColorProfileFromBytes(const uint8_t *bytes, size_t size, bool *readable) {
    initialise();
    if (readable) *readable = false;
    if (!bytes || size == 0) return nullptr;
    try {
        auto image = Exiv2::ImageFactory::open(bytes, long(size));
        if (readable) *readable = image.get() != nullptr;
        return profileOf(std::move(image));
    } catch (const std::exception &) {
        if (readable) *readable = false;
        return nullptr;
    }
}

bool KRCopyMetadata(const Ref<NSString> &source, const Ref<NSString> &destination) {
    initialise();
    std::string dest = kr::toStdString(destination), temporary = dest + ".tmp";
    try {
        auto from = Exiv2::ImageFactory::open(kr::toStdString(source));
        from->readMetadata();
        Exiv2::DataBuf original = Exiv2::readFile(dest);
        Exiv2::writeFile(original, temporary);
        auto to = Exiv2::ImageFactory::open(temporary);
        to->readMetadata();
        to->setExifData(from->exifData());
        to->setIptcData(from->iptcData());
        to->setXmpData(from->xmpData());
        to->writeMetadata();
    } catch (const std::exception &) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), dest.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

#pragma GCC diagnostic pop
