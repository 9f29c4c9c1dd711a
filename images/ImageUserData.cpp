#include "images/ImageUserData.h"

#include "images/ImageMetadataIO.h"
#include "images/ImageUserDataConversions.h"
#include "images/KRAsciiText.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cfloat>
#include <cmath>
#include <cstring>

KR_DEFINE_CLASS(ImageUserData, NSObject)
KR_CODING_CLASS(ImageUserData, 0)

namespace {

constexpr double kEpsilon = 1.1920928955078125e-7;

template <class T> T readBE(const uint8_t *p) {
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = std::make_unsigned_t<T>(v << 8 | p[i]);
    return T(v);
}

template <class T> void putBE(uint8_t *p, T value) {
    auto v = std::make_unsigned_t<T>(value);
    for (size_t i = sizeof(T); i-- > 0;) p[i] = uint8_t(v), v = std::make_unsigned_t<T>(v >> 8);
}

template <class T> std::vector<uint8_t> bytesBE(T value) {
    std::vector<uint8_t> out(sizeof(T));
    putBE(out.data(), value);
    return out;
}

// Item texts are ASCII; readers accept UTF-8 and fall back to Latin-1.
Ref<NSString> textFromBytes(const uint8_t *p, size_t n) {
    if (n == 0) return ""_ns;
    std::string s(reinterpret_cast<const char *>(p), n);
    if (auto text = NSString::stringWithUTF8String(s)) return text;
    return NSString::stringWithData(NSData::dataWithBytes(p, n), NSISOLatin1StringEncoding);
}

}  // namespace

ImageUserData::ImageUserData() = default;
ImageUserData::~ImageUserData() = default;

Ref<ImageUserData> ImageUserData::imageUserData() { return makeRef<ImageUserData>(); }

Ref<ImageUserData> ImageUserData::imageUserDataWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto record = makeRef<ImageUserData>();
    record->initWithDictionary(dictionary);
    return record;
}

void ImageUserData::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    mUserData.reset();
    mData = nullptr;
    mICProperties = nullptr;
    if (!dictionary) return;
    if (auto data = kr_cast<NSData>(dictionary->objectForKey("Data"_ns))) setData(data);
    if (auto properties = kr_cast<NSDictionary>(dictionary->objectForKey("ICProperties"_ns)))
        setICProperties(properties);
}

void ImageUserData::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) {
    if (auto blob = data()) dictionary->setObject(blob, "Data"_ns);
    if (mICProperties) dictionary->setObject(mICProperties, "ICProperties"_ns);
}

void ImageUserData::encodeWithCoder(NSCoder &coder) const {
    auto dictionary = NSMutableDictionary::dictionary();
    const_cast<ImageUserData *>(this)->encodeWithDictionary(dictionary);
    coder.encodeObject(dictionary);
}

void ImageUserData::initWithCoder(NSCoder &coder) { initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject())); }

// ---------------------------------------------------------------- blob and list

Ref<NSData> ImageUserData::data() const {
    if (mData) return mData;
    if (!mUserData) return nullptr;
    auto bytes = mUserData->flatten();
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

void ImageUserData::setData(const Ref<NSData> &data) {
    if (data == mData) return;
    mData = data;
    mUserData.reset();
}

UserData *ImageUserData::userData() const {
    if (mUserData) return mUserData.get();
    if (!mData) mUserData = std::make_unique<UserData>();
    else mUserData = UserData::parse(static_cast<const uint8_t *>(mData->bytes()), mData->length());
    return mUserData.get();
}

std::unique_ptr<UserData> ImageUserData::userDataCopy() const {
    UserData *list = userData();
    return list ? std::make_unique<UserData>(*list) : nullptr;
}

void ImageUserData::setUserData(const UserData *list) {
    setUserDataNoCopy(list ? std::make_unique<UserData>(*list) : std::make_unique<UserData>());
}

void ImageUserData::setUserDataNoCopy(std::unique_ptr<UserData> list) {
    if (list && list.get() == mUserData.get()) return;
    mUserData = std::move(list);
    _clearDataCache();
}

void ImageUserData::setICProperties(const Ref<NSDictionary> &properties) {
    mICProperties = properties ? properties->copy() : nullptr;
}

// ---------------------------------------------------------------- items

const std::vector<uint8_t> *ImageUserData::firstItem(uint32_t type) const {
    UserData *list = userData();
    return list ? list->item(type) : nullptr;
}

void ImageUserData::writeItem(uint32_t type, std::vector<uint8_t> bytes, bool replace) {
    UserData *list = userData();
    if (!list) return;
    if (auto *existing = replace ? list->item(type) : nullptr) *existing = std::move(bytes);
    else list->add(type, std::move(bytes));
    _clearDataCache();
}

id ImageUserData::_getICProperty(uint32_t type) const {
    if (!mICProperties) return nullptr;
    Ref<NSString> key;
    if ((type & kImageUserDataEXIF) == kImageUserDataEXIF)
        key = NSString::stringWithFormat("%X"_ns, unsigned(type & ~kImageUserDataEXIF));
    else
        key = NSString::stringWithFormat("%c%c%c%c"_ns, char(type >> 24), char(type >> 16), char(type >> 8),
                                         char(type));
    return mICProperties->objectForKey(key);
}

template <class T> T ImageUserData::getNumber(uint32_t type, T missing, T (NSNumber::*value)() const) const {
    if (!userData()) {
        auto number = kr_cast<NSNumber>(_getICProperty(type));
        return number ? ((*number).*value)() : missing;
    }
    const auto *item = firstItem(type);
    return item && item->size() >= sizeof(T) ? readBE<T>(item->data()) : missing;
}

template <class T> void ImageUserData::setNumber(T value, uint32_t type, bool replace) {
    writeItem(type, bytesBE(value), replace);
}

char ImageUserData::getByteOfType(uint32_t type) const { return getNumber<char>(type, 127, &NSNumber::charValue); }
void ImageUserData::setByte(char value, uint32_t ofType, bool replace) { setNumber(value, ofType, replace); }
char ImageUserData::getASCIIOfType(uint32_t type) const { return getNumber<char>(type, 127, &NSNumber::charValue); }
void ImageUserData::setASCII(char value, uint32_t ofType, bool replace) {
    writeItem(ofType, {uint8_t(value), 0}, replace);
}
int16_t ImageUserData::getShortOfType(uint32_t type) const {
    return getNumber<short>(type, 32767, &NSNumber::shortValue);
}
void ImageUserData::setShort(int16_t value, uint32_t ofType, bool replace) { setNumber(value, ofType, replace); }
uint16_t ImageUserData::getUnsignedShortOfType(uint32_t type) const {
    return getNumber<unsigned short>(type, 65535, &NSNumber::unsignedShortValue);
}
void ImageUserData::setUnsignedShort(uint16_t value, uint32_t ofType, bool replace) {
    setNumber(value, ofType, replace);
}
int32_t ImageUserData::getLongOfType(uint32_t type) const {
    return int32_t(getNumber<int>(type, 2147483647, &NSNumber::intValue));
}
void ImageUserData::setLong(int32_t value, uint32_t ofType, bool replace) { setNumber(value, ofType, replace); }
uint32_t ImageUserData::getUnsignedLongOfType(uint32_t type) const {
    return getNumber<unsigned int>(type, 4294967295u, &NSNumber::unsignedIntValue);
}
void ImageUserData::setUnsignedLong(uint32_t value, uint32_t ofType, bool replace) {
    setNumber(value, ofType, replace);
}

Ref<NSString> ImageUserData::getLengthStringOfType(uint32_t type) const {
    if (!userData()) return kr_cast<NSString>(_getICProperty(type));
    const auto *item = firstItem(type);
    if (!item || item->size() < 4) return nullptr;
    int16_t n = readBE<int16_t>(item->data());
    if (n <= 0 || size_t(n) + 4 > item->size()) return nullptr;
    return textFromBytes(item->data() + 4, size_t(n));
}

void ImageUserData::setLengthString(const Ref<NSString> &text, uint32_t ofType, bool replace) {
    std::string ascii = KRAsciiText(text);
    if (ascii.size() > 32767) ascii.resize(32767);
    std::vector<uint8_t> bytes(4 + ascii.size(), 0);
    putBE(bytes.data(), int16_t(ascii.size()));
    std::memcpy(bytes.data() + 4, ascii.data(), ascii.size());
    writeItem(ofType, std::move(bytes), replace);
}

Ref<NSString> ImageUserData::getStringOfType(uint32_t type) const {
    if (!userData()) return kr_cast<NSString>(_getICProperty(type));
    const auto *item = firstItem(type);
    if (!item) return nullptr;
    if (item->empty()) return ""_ns;
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(item->data(), 0, item->size()));
    return textFromBytes(item->data(), end ? size_t(end - item->data()) : item->size());
}

void ImageUserData::setString(const Ref<NSString> &text, uint32_t ofType, bool replace) {
    std::string ascii = KRAsciiText(text);
    std::vector<uint8_t> bytes(ascii.begin(), ascii.end());
    bytes.push_back(0);
    writeItem(ofType, std::move(bytes), replace);
}

// ---------------------------------------------------------------- rationals

bool ImageUserData::getRationalNumerator(uint32_t *numerator, uint32_t *denominator, uint32_t ofType, int index) const {
    const auto *item = firstItem(ofType);
    size_t at = size_t(index) * 8;
    if (!item || index < 0 || item->size() < at + 8) return false;
    if (numerator) *numerator = readBE<uint32_t>(item->data() + at);
    if (denominator) *denominator = readBE<uint32_t>(item->data() + at + 4);
    return true;
}

bool ImageUserData::getSRationalNumerator(int32_t *numerator, int32_t *denominator, uint32_t ofType, int index) const {
    uint32_t a, b;
    if (!getRationalNumerator(&a, &b, ofType, index)) return false;
    if (numerator) *numerator = int32_t(a);
    if (denominator) *denominator = int32_t(b);
    return true;
}

void ImageUserData::writeIndexedRational(uint32_t type, int index, uint32_t a, uint32_t b, bool replace) {
    UserData *list = userData();
    if (!list || index < 0) return;
    size_t at = size_t(index) * 8;
    std::vector<uint8_t> *item = replace ? list->item(type) : nullptr;
    std::vector<uint8_t> fresh;
    std::vector<uint8_t> &bytes = item ? *item : fresh;
    if (bytes.size() < at + 8) bytes.resize(at + 8, 0);
    putBE(bytes.data() + at, a);
    putBE(bytes.data() + at + 4, b);
    if (!item) list->add(type, std::move(fresh));
    _clearDataCache();
}

void ImageUserData::setRationalNumerator(uint32_t numerator, uint32_t denominator, uint32_t ofType, int index,
                                         bool replace) {
    writeIndexedRational(ofType, index, numerator, denominator, replace);
}

void ImageUserData::setSRationalNumerator(int32_t numerator, int32_t denominator, uint32_t ofType, int index,
                                          bool replace) {
    writeIndexedRational(ofType, index, uint32_t(numerator), uint32_t(denominator), replace);
}

double ImageUserData::getRationalOfType(uint32_t type, int index) const {
    if (!userData()) {
        auto number = kr_cast<NSNumber>(_getICProperty(type));
        return number ? number->doubleValue() : DBL_MAX;
    }
    uint32_t a, b;
    if (!getRationalNumerator(&a, &b, type, index) || b == 0) return DBL_MAX;
    return double(a) / double(b);
}

double ImageUserData::getSRationalOfType(uint32_t type, int index) const {
    if (!userData()) return getRationalOfType(type, index);
    int32_t a, b;
    if (!getSRationalNumerator(&a, &b, type, index) || b == 0) return DBL_MAX;
    return double(a) / double(b);
}

void ImageUserData::setRational(double value, uint32_t ofType, int index, bool replace) {
    int32_t a = 0, b = 1;
    ImageUserDataDoubleToRational(value, &a, &b);
    writeIndexedRational(ofType, index, uint32_t(a), uint32_t(b), replace);
}

void ImageUserData::setSRational(double value, uint32_t ofType, int index, bool replace) {
    int32_t a = 0, b = 1;
    ImageUserDataDoubleToRational(std::fabs(value), &a, &b);
    if (value < -kEpsilon) a = -a;
    writeIndexedRational(ofType, index, uint32_t(a), uint32_t(b), replace);
}

Ref<ImageUserData> ImageUserData::imageUserDataFromFileAtPath(const Ref<NSString> &path) {
    auto list = KRUserDataFromFile(path);
    if (!list) return nullptr;
    auto record = makeRef<ImageUserData>();
    record->setUserDataNoCopy(std::move(list));
    return record;
}
