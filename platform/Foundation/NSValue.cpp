#include "platform/Foundation/NSValue.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

KR_DEFINE_CLASS(NSValue, NSObject)
KR_DEFINE_CLASS(NSNumber, NSValue)

KR_METHODS(NSNumber) {
    cls.addMethod("compare:", &NSNumber::compare);
    cls.addMethod("isEqualToNumber:", &NSNumber::isEqualToNumber);
    cls.addMethod("stringValue", &NSNumber::stringValue);
    cls.addMethod("description", &NSNumber::description);
}

namespace {
constexpr const char *kRangeType = "{_NSRange=QQ}";
constexpr const char *kPointType = "{_NSPoint=ff}";
constexpr const char *kSizeType = "{_NSSize=ff}";
constexpr const char *kRectType = "{_NSRect={_NSPoint=ff}{_NSSize=ff}}";
constexpr const char *kPointerType = "^v";
constexpr const char *kObjectType = "@";

std::size_t sizeOfType(const char *type) {
    if (!std::strcmp(type, kRangeType)) return sizeof(NSRange);
    if (!std::strcmp(type, kPointType)) return sizeof(NSPoint);
    if (!std::strcmp(type, kSizeType)) return sizeof(NSSize);
    if (!std::strcmp(type, kRectType)) return sizeof(NSRect);
    if (!std::strcmp(type, kPointerType) || !std::strcmp(type, kObjectType)) return sizeof(void *);
    switch (type[0] && !type[1] ? type[0] : 0) {
    case 'c': case 'C': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'f': return 4;
    case 'l': case 'L': case 'q': case 'Q': case 'd': return 8;
    default: break;
    }
    kr::raiseInvalidArgument(std::string("NSValue: unsupported type code ") + type);
}

std::string shortestDouble(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[40];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

std::string shortestFloat(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[40];
    for (int prec = 1; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}
}  // namespace

// ---------------------------------------------------------------------------
// NSValue

NSValue::NSValue(const void *bytes, const char *objCType) : mType(objCType ? objCType : "") {
    if (!objCType) kr::raiseInvalidArgument("NSValue: null type code");
    std::size_t n = sizeOfType(objCType);
    mBytes.resize(n);
    if (bytes) std::memcpy(mBytes.data(), bytes, n);
}

Ref<NSValue> NSValue::valueWithBytes(const void *value, const char *objCType) { return makeRef<NSValue>(value, objCType); }
Ref<NSValue> NSValue::valueWithRange(NSRange range) { return makeRef<NSValue>(&range, kRangeType); }
Ref<NSValue> NSValue::valueWithPoint(NSPoint point) { return makeRef<NSValue>(&point, kPointType); }
Ref<NSValue> NSValue::valueWithSize(NSSize size) { return makeRef<NSValue>(&size, kSizeType); }
Ref<NSValue> NSValue::valueWithRect(NSRect rect) { return makeRef<NSValue>(&rect, kRectType); }
Ref<NSValue> NSValue::valueWithPointer(const void *pointer) { return makeRef<NSValue>(&pointer, kPointerType); }
Ref<NSValue> NSValue::valueWithNonretainedObject(const NSObject *object) { return makeRef<NSValue>(&object, kObjectType); }

const char *NSValue::objCType() const { return mType.c_str(); }

void NSValue::getValue(void *buffer) const {
    if (buffer && !mBytes.empty()) std::memcpy(buffer, mBytes.data(), mBytes.size());
}

NSRange NSValue::rangeValue() const {
    NSRange r{};
    if (mType == kRangeType) std::memcpy(&r, mBytes.data(), sizeof r);
    return r;
}

NSPoint NSValue::pointValue() const {
    NSPoint p{0, 0};
    if (mType == kPointType) std::memcpy(&p, mBytes.data(), sizeof p);
    return p;
}

NSSize NSValue::sizeValue() const {
    NSSize s{0, 0};
    if (mType == kSizeType) std::memcpy(&s, mBytes.data(), sizeof s);
    return s;
}

NSRect NSValue::rectValue() const {
    NSRect r{{0, 0}, {0, 0}};
    if (mType == kRectType) std::memcpy(&r, mBytes.data(), sizeof r);
    return r;
}

void *NSValue::pointerValue() const {
    void *p = nullptr;
    if (mType == kPointerType || mType == kObjectType) std::memcpy(&p, mBytes.data(), sizeof p);
    return p;
}

NSObject *NSValue::nonretainedObjectValue() const {
    NSObject *p = nullptr;
    if (mType == kObjectType) std::memcpy(&p, mBytes.data(), sizeof p);
    return p;
}

bool NSValue::isEqualToValue(const Ref<NSValue> &other) const { return other && isEqual(id(other)); }

bool NSValue::isEqual(const id &other) const {
    auto v = kr_cast<NSValue>(other);
    if (!v || kr_cast<NSNumber>(v)) return false;
    return v->mType == mType && v->mBytes == mBytes;
}

NSUInteger NSValue::hash() const {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(mBytes.data()), mBytes.size()));
}

Ref<NSString> NSValue::description() const {
    if (mType == kRangeType) {
        NSRange r = rangeValue();
        return NSString::stringWithFormat("NSRange: {%lu, %lu}", r.location, r.length);
    }
    if (mType == kPointType) {
        NSPoint p = pointValue();
        return NSString::stringWithFormat("NSPoint: {%g, %g}", p.x, p.y);
    }
    if (mType == kSizeType) {
        NSSize s = sizeValue();
        return NSString::stringWithFormat("NSSize: {%g, %g}", s.width, s.height);
    }
    if (mType == kRectType) {
        NSRect r = rectValue();
        return NSString::stringWithFormat("NSRect: {{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width,
                                          r.size.height);
    }
    std::string hex = "<";
    char buf[4];
    for (std::size_t i = 0; i < mBytes.size(); ++i) {
        if (i && i % 4 == 0) hex += ' ';
        std::snprintf(buf, sizeof buf, "%02x", mBytes[i]);
        hex += buf;
    }
    return NSString::stringWithUTF8String(hex + ">");
}

id NSValue::copyWithZone(void *) const { return self(); }

// ---------------------------------------------------------------------------
// NSNumber

#define KR_NUMBER_FACTORY(name, type, kind, field)                  \
    Ref<NSNumber> NSNumber::name(type v) {                          \
        auto n = makeRef<NSNumber>();                               \
        n->mKind = Kind::kind;                                      \
        n->field = v;                                               \
        return n;                                                   \
    }

KR_NUMBER_FACTORY(numberWithChar, char, Char, mSigned)
KR_NUMBER_FACTORY(numberWithUnsignedChar, unsigned char, UChar, mUnsigned)
KR_NUMBER_FACTORY(numberWithShort, short, Short, mSigned)
KR_NUMBER_FACTORY(numberWithUnsignedShort, unsigned short, UShort, mUnsigned)
KR_NUMBER_FACTORY(numberWithInt, int, Int, mSigned)
KR_NUMBER_FACTORY(numberWithUnsignedInt, unsigned int, UInt, mUnsigned)
KR_NUMBER_FACTORY(numberWithLong, long, Long, mSigned)
KR_NUMBER_FACTORY(numberWithUnsignedLong, unsigned long, ULong, mUnsigned)
KR_NUMBER_FACTORY(numberWithLongLong, long long, LongLong, mSigned)
KR_NUMBER_FACTORY(numberWithUnsignedLongLong, unsigned long long, ULongLong, mUnsigned)
KR_NUMBER_FACTORY(numberWithFloat, float, Float, mReal)
KR_NUMBER_FACTORY(numberWithDouble, double, Double, mReal)

Ref<NSNumber> NSNumber::numberWithBool(bool v) {
    // Two shared instances, as on the platform.
    static NSNumber *const yes = [] {
        auto n = makeRef<NSNumber>();
        n->mKind = Kind::Bool;
        n->mSigned = 1;
        return n.detach();
    }();
    static NSNumber *const no = [] {
        auto n = makeRef<NSNumber>();
        n->mKind = Kind::Bool;
        n->mSigned = 0;
        return n.detach();
    }();
    return Ref<NSNumber>(v ? yes : no);
}

Ref<NSNumber> NSNumber::numberWithInteger(NSInteger v) { return numberWithLong(v); }
Ref<NSNumber> NSNumber::numberWithUnsignedInteger(NSUInteger v) { return numberWithUnsignedLong(v); }

bool NSNumber::isUnsignedInteger() const noexcept {
    return mKind == Kind::UChar || mKind == Kind::UShort || mKind == Kind::UInt || mKind == Kind::ULong ||
           mKind == Kind::ULongLong;
}

const char *NSNumber::objCType() const {
    switch (mKind) {
    case Kind::Bool: case Kind::Char: return "c";
    case Kind::UChar: return "C";
    case Kind::Short: return "s";
    case Kind::UShort: return "S";
    case Kind::Int: return "i";
    case Kind::UInt: return "I";
    case Kind::Long: return "l";
    case Kind::ULong: return "L";
    case Kind::LongLong: return "q";
    case Kind::ULongLong: return "Q";
    case Kind::Float: return "f";
    case Kind::Double: return "d";
    }
    return "i";
}

void NSNumber::getValue(void *buffer) const {
    if (!buffer) return;
    switch (mKind) {
    case Kind::Bool: case Kind::Char: { char v = charValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::UChar: { unsigned char v = unsignedCharValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::Short: { short v = shortValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::UShort: { unsigned short v = unsignedShortValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::Int: { int v = intValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::UInt: { unsigned v = unsignedIntValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::Long: case Kind::LongLong: std::memcpy(buffer, &mSigned, sizeof mSigned); break;
    case Kind::ULong: case Kind::ULongLong: std::memcpy(buffer, &mUnsigned, sizeof mUnsigned); break;
    case Kind::Float: { float v = floatValue(); std::memcpy(buffer, &v, sizeof v); break; }
    case Kind::Double: std::memcpy(buffer, &mReal, sizeof mReal); break;
    }
}

namespace {
// C-cast semantics without undefined behaviour for out-of-range reals.
template <class T>
T castReal(double d) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(d);  // NaN stays NaN
    } else {
        if (std::isnan(d)) return T(0);
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        // Out-of-range values saturate (negative reals give 0 for unsigned kinds).
        if (d <= lo) return std::numeric_limits<T>::min();
        if (d >= hi) return std::numeric_limits<T>::max();
        return static_cast<T>(d);
    }
}
}  // namespace

#define KR_NUMBER_GETTER(name, T)                                             \
    T NSNumber::name() const {                                                \
        if (isFloatingPoint()) return castReal<T>(mReal);                     \
        if (isUnsignedInteger()) return static_cast<T>(mUnsigned);            \
        return static_cast<T>(mSigned);                                       \
    }

KR_NUMBER_GETTER(charValue, char)
KR_NUMBER_GETTER(unsignedCharValue, unsigned char)
KR_NUMBER_GETTER(shortValue, short)
KR_NUMBER_GETTER(unsignedShortValue, unsigned short)
KR_NUMBER_GETTER(intValue, int)
KR_NUMBER_GETTER(unsignedIntValue, unsigned int)
KR_NUMBER_GETTER(longValue, long)
KR_NUMBER_GETTER(unsignedLongValue, unsigned long)
KR_NUMBER_GETTER(longLongValue, long long)
KR_NUMBER_GETTER(unsignedLongLongValue, unsigned long long)
KR_NUMBER_GETTER(floatValue, float)
KR_NUMBER_GETTER(doubleValue, double)

bool NSNumber::boolValue() const {
    if (isFloatingPoint()) return mReal != 0.0;
    return mUnsigned != 0;
}

Ref<NSString> NSNumber::stringValue() const { return description(); }

Ref<NSString> NSNumber::description() const {
    switch (mKind) {
    case Kind::Float: return NSString::stringWithUTF8String(shortestFloat(static_cast<float>(mReal)));
    case Kind::Double: return NSString::stringWithUTF8String(shortestDouble(mReal));
    default: break;
    }
    return NSString::stringWithUTF8String(isUnsignedInteger() ? std::to_string(mUnsigned) : std::to_string(mSigned));
}

namespace {
// Exact three-way comparison of two numbers of any kinds.
int compareNumbers(const NSNumber &a, const NSNumber &b) {
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const bool af = a.isFloatingPoint(), bf = b.isFloatingPoint();
    if (!af && !bf) {
        const bool au = a.isUnsignedInteger(), bu = b.isUnsignedInteger();
        if (au && bu) return cmp(a.unsignedLongLongValue(), b.unsignedLongLongValue());
        if (!au && !bu) return cmp(a.longLongValue(), b.longLongValue());
        if (au) {
            long long y = b.longLongValue();
            if (y < 0) return 1;
            return cmp(a.unsignedLongLongValue(), static_cast<unsigned long long>(y));
        }
        long long x = a.longLongValue();
        if (x < 0) return -1;
        return cmp(static_cast<unsigned long long>(x), b.unsignedLongLongValue());
    }
    // A real against a real or an integer: long double holds every 64-bit
    // integer exactly on x86-64; NaN sorts before every number.
    auto value = [](const NSNumber &n) -> long double {
        if (n.isFloatingPoint()) return n.doubleValue();
        if (n.isUnsignedInteger()) return static_cast<long double>(n.unsignedLongLongValue());
        return static_cast<long double>(n.longLongValue());
    };
    long double x = value(a), y = value(b);
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return cmp(x, y);
}
}  // namespace

NSComparisonResult NSNumber::compare(const Ref<NSNumber> &other) const {
    if (!other) kr::raiseInvalidArgument("-[NSNumber compare:]: nil argument");
    int c = compareNumbers(*this, *other);
    return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}

bool NSNumber::isEqualToNumber(const Ref<NSNumber> &other) const { return other && compareNumbers(*this, *other) == 0; }

bool NSNumber::isEqual(const id &other) const {
    const NSNumber *n = kr_exact_or_cast<NSNumber>(other.get());
    return n && compareNumbers(*this, *n) == 0;
}

NSUInteger NSNumber::hash() const {
    // Equal values hash equal across kinds: integral values hash as integers.
    if (isFloatingPoint()) {
        double d = mReal;
        if (std::isnan(d)) return 0x7ff8;
        if (d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) return std::hash<long long>()(static_cast<long long>(d));
        if (d == std::floor(d) && d > 0 && d < 1.8e19) return std::hash<unsigned long long>()(static_cast<unsigned long long>(d));
        return std::hash<double>()(d);
    }
    if (isUnsignedInteger() && mUnsigned > static_cast<unsigned long long>(LLONG_MAX))
        return std::hash<unsigned long long>()(mUnsigned);
    return std::hash<long long>()(mSigned);
}

id NSNumber::copyWithZone(void *) const { return self(); }

// ---------------------------------------------------------------------------
// Boxing of method results

id kr::boxBool(bool v) { return NSNumber::numberWithBool(v); }
id kr::boxLongLong(long long v) {
    // Comparison results come back often: -1, 0 and 1 are shared.
    static NSNumber *const small[3] = {NSNumber::numberWithLongLong(-1).detach(), NSNumber::numberWithLongLong(0).detach(),
                                       NSNumber::numberWithLongLong(1).detach()};
    if (v >= -1 && v <= 1) return id(small[v + 1]);
    return NSNumber::numberWithLongLong(v);
}
id kr::boxUnsignedLongLong(unsigned long long v) { return NSNumber::numberWithUnsignedLongLong(v); }
id kr::boxDouble(double v) { return NSNumber::numberWithDouble(v); }

// ---------------------------------------------------------------------------
// NSRange helpers

NSRange NSUnionRange(NSRange a, NSRange b) noexcept {
    NSUInteger lo = std::min(a.location, b.location);
    NSUInteger hi = std::max(NSMaxRange(a), NSMaxRange(b));
    return NSMakeRange(lo, hi - lo);
}

NSRange NSIntersectionRange(NSRange a, NSRange b) noexcept {
    NSUInteger lo = std::max(a.location, b.location);
    NSUInteger hi = std::min(NSMaxRange(a), NSMaxRange(b));
    if (hi <= lo) return NSMakeRange(0, 0);
    return NSMakeRange(lo, hi - lo);
}

Ref<NSString> NSStringFromRange(NSRange r) { return NSString::stringWithFormat("{%lu, %lu}", r.location, r.length); }

NSRange NSRangeFromString(const Ref<NSString> &s) {
    NSRange r{};
    if (!s) return r;
    const std::u16string &t = s->utf16();
    NSUInteger values[2] = {0, 0};
    std::size_t i = 0;
    for (int k = 0; k < 2; ++k) {
        while (i < t.size() && !(t[i] >= '0' && t[i] <= '9')) ++i;
        if (i >= t.size()) break;
        NSUInteger v = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
        values[k] = v;
    }
    return NSMakeRange(values[0], values[1]);
}
