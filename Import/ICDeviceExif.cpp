#include "Import/ICDeviceExif.h"

#include <cstring>

namespace {

constexpr uint16_t kOrientationTag = 0x0112, kDateTimeTag = 0x0132, kExifIFDTag = 0x8769,
                   kDateTimeOriginalTag = 0x9003, kThumbnailOffsetTag = 0x0201, kThumbnailLengthTag = 0x0202;
constexpr uint16_t kAsciiType = 2, kShortType = 3, kLongType = 4;
constexpr uint32_t kMaxEntries = 512;

// The TIFF structure inside the block; every read is checked against its end.
class TiffReader {
public:
    TiffReader(const uint8_t *data, size_t length) : mData(data), mLength(length) {}
    bool header(uint32_t &firstIFD) {
        if (mLength < 8) return false;
        if (std::memcmp(mData, "II", 2) == 0) mLittle = true;
        else if (std::memcmp(mData, "MM", 2) == 0) mLittle = false;
        else return false;
        uint16_t magic = 0;
        return u16(2, magic) && magic == 42 && u32(4, firstIFD);
    }
    bool u16(size_t at, uint16_t &out) const {
        if (at > mLength || mLength - at < 2) return false;
        out = mLittle ? uint16_t(mData[at] | mData[at + 1] << 8) : uint16_t(mData[at] << 8 | mData[at + 1]);
        return true;
    }
    bool u32(size_t at, uint32_t &out) const {
        uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b)) return false;
        out = mLittle ? uint32_t(a) | uint32_t(b) << 16 : uint32_t(a) << 16 | uint32_t(b);
        return true;
    }
    // The entries of the IFD at `offset` and the offset of the next one.
    struct Entry {
        uint16_t tag = 0, type = 0;
        uint32_t count = 0;
        size_t valueAt = 0;  // where a value of up to 4 bytes lies
    };
    bool entries(uint32_t offset, std::vector<Entry> &out, uint32_t &next) const {
        uint16_t count = 0;
        if (!u16(offset, count) || count > kMaxEntries) return false;
        for (uint16_t i = 0; i < count; ++i) {
            const size_t at = size_t(offset) + 2 + size_t(i) * 12;
            Entry e;
            if (!u16(at, e.tag) || !u16(at + 2, e.type) || !u32(at + 4, e.count)) return false;
            e.valueAt = at + 8;
            out.push_back(e);
        }
        if (!u32(size_t(offset) + 2 + size_t(count) * 12, next)) next = 0;
        return true;
    }
    uint32_t number(const Entry &e) const {
        uint16_t s = 0;
        uint32_t l = 0;
        if (e.type == kShortType && u16(e.valueAt, s)) return s;
        if (e.type == kLongType && u32(e.valueAt, l)) return l;
        return 0;
    }
    std::string ascii(const Entry &e) const {
        if (e.type != kAsciiType || e.count == 0) return {};
        uint32_t offset = 0;
        size_t at = e.valueAt;
        if (e.count > 4) {
            if (!u32(e.valueAt, offset)) return {};
            at = offset;
        }
        if (at > mLength || mLength - at < e.count) return {};
        const char *text = reinterpret_cast<const char *>(mData + at);
        return std::string(text, strnlen(text, e.count));
    }
    bool bytes(uint32_t offset, uint32_t length, std::vector<uint8_t> &out) const {
        if (length == 0 || offset > mLength || mLength - offset < length) return false;
        out.assign(mData + offset, mData + offset + length);
        return true;
    }

private:
    const uint8_t *mData;
    size_t mLength;
    bool mLittle = true;
};

void readExifIFD(const TiffReader &tiff, uint32_t offset, ICDeviceExif &out) {
    std::vector<TiffReader::Entry> list;
    uint32_t next = 0;
    if (!tiff.entries(offset, list, next)) return;
    for (const auto &e : list)
        if (e.tag == kDateTimeOriginalTag) out.dateTimeOriginal = tiff.ascii(e);
}

void readThumbnailIFD(const TiffReader &tiff, uint32_t offset, ICDeviceExif &out) {
    std::vector<TiffReader::Entry> list;
    uint32_t next = 0, start = 0, length = 0;
    if (!tiff.entries(offset, list, next)) return;
    for (const auto &e : list) {
        if (e.tag == kThumbnailOffsetTag) start = tiff.number(e);
        if (e.tag == kThumbnailLengthTag) length = tiff.number(e);
    }
    if (!tiff.bytes(start, length, out.thumbnail)) out.thumbnail.clear();
}

}  // namespace

ICDeviceExif ICReadDeviceExif(const uint8_t *data, size_t length) {
    ICDeviceExif out;
    if (!data) return out;
    if (length >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        length -= 6;
    }
    TiffReader tiff(data, length);
    uint32_t first = 0, next = 0;
    std::vector<TiffReader::Entry> list;
    if (!tiff.header(first) || !tiff.entries(first, list, next)) return out;
    std::string dateTime;
    for (const auto &e : list) {
        if (e.tag == kOrientationTag) out.orientation = int32_t(tiff.number(e));
        if (e.tag == kDateTimeTag) dateTime = tiff.ascii(e);
        if (e.tag == kExifIFDTag && tiff.number(e) != first) readExifIFD(tiff, tiff.number(e), out);
    }
    if (out.dateTimeOriginal.empty()) out.dateTimeOriginal = dateTime;
    if (next != 0 && next != first) readThumbnailIFD(tiff, next, out);
    return out;
}
