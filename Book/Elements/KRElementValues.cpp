#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/KestroExtensions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace kr::elements {
namespace {

// A key as a string whose hash is worked out once, when it is made: the
// dictionaries hash the key of every lookup.
class ElementKey final : public NSString {
public:
    explicit ElementKey(std::u16string chars) : NSString(std::move(chars)), mHash(NSString::hash()) {}
    NSUInteger hash() const override { return mHash; }

private:
    const NSUInteger mHash;
};

// The key as a string, made once per thread and key: a project's reading
// looks the same few keys up in every element's dictionary. The keys are
// mostly literals, but a key whose text at a known address changed is made
// again. Answered as the object the dictionaries take, so a lookup neither
// converts nor retains it; the reference holds until the next call.
class KeyStrings {
public:
    const id &of(const char *key) {
        Made &entry = madeAt(key);
        if (!entry.string || std::strncmp(entry.text.c_str(), key, entry.text.size() + 1) != 0) {
            auto text = NSString::stringWithUTF8String(key);
            entry = {key, text ? id(makeRef<ElementKey>(text->utf16())) : id()};
        }
        return entry.string;
    }

private:
    struct Made {
        std::string text;
        id string;
    };
    // The last key seen at each of a few slots chosen by the address, in
    // front of the table of all: most lookups end there.
    struct Recent {
        const char *address = nullptr;
        Made *made = nullptr;
    };
    static constexpr std::size_t kRecentSlots = 512;

    Made &madeAt(const char *key) {
        const auto bits = reinterpret_cast<std::uintptr_t>(key);
        Recent &recent = mRecent[(bits ^ (bits >> 9)) % kRecentSlots];
        if (recent.address != key) recent = {key, &mMade[key]};  // the table's entries never move
        return *recent.made;
    }

    std::unordered_map<const char *, Made> mMade;
    std::vector<Recent> mRecent = std::vector<Recent>(kRecentSlots);
};

const id &keyOf(const char *key) {
    static const id none;
    if (!key) return none;
    thread_local KeyStrings made;
    return made.of(key);
}

// The stored value as the class wanted, or nil; most values are of exactly
// that class, told without a cast.
template <class T>
T *as(const id &value) {
    return kr_exact_or_cast<T>(value.get());
}

[[noreturn]] void malformed(const char *key) {
    NSException::raise(kKRElementMalformedException, "unreadable value under %s", key);
}

// A float that the record can hold: finite and within the float range.
std::optional<double> usable(double v) {
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return std::nullopt;
    return v;
}

// The value as an object of the class wanted; another raises.
template <class T>
T *objectOf(const id &value, const char *key) {
    auto o = as<T>(value);
    if (!o) malformed(key);
    return o;
}

// The numbers of a comma-separated string value; nullopt when one is not usable.
std::optional<std::vector<double>> parts(const id &value, const char *key, NSUInteger needed) {
    auto text = as<NSString>(value);
    if (!text) malformed(key);
    auto pieces = text->componentsSeparatedByString(","_ns);
    if (pieces->count() < needed) malformed(key);
    std::vector<double> out;
    for (NSUInteger i = 0; i < needed; ++i) {
        auto v = usable(kr_cast<NSString>(pieces->objectAtIndex(i))->doubleValue());
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

}  // namespace

namespace detail {

bool numberOf(const id &value, const char *key, double &out) {
    double v;
    if (auto n = as<NSNumber>(value)) v = n->doubleValue();
    else if (auto s = as<NSString>(value)) v = s->doubleValue();
    else malformed(key);
    if (!usable(v)) return false;
    out = v;
    return true;
}

bool intOf(const id &value, const char *key, int &out) {
    double v;
    if (!numberOf(value, key, v)) return false;
    const double t = std::trunc(v);
    out = t >= double(INT_MAX) ? INT_MAX : t <= double(INT_MIN) ? INT_MIN : static_cast<int>(t);
    return true;
}

bool boolOf(const id &value, const char *key) {
    if (auto n = as<NSNumber>(value)) return n->boolValue();
    if (auto s = as<NSString>(value)) return s->boolValue();
    malformed(key);
}

bool pairOf(const id &value, const char *key, NSPoint &out) {
    auto p = parts(value, key, 2);
    if (!p) return false;
    out = NSPoint{static_cast<CGFloat>((*p)[0]), static_cast<CGFloat>((*p)[1])};
    return true;
}

Ref<NSColor> colorOf(const id &value, const char *key) {
    auto p = parts(value, key, 4);
    if (!p) return nullptr;
    return NSColor::colorWithCalibratedRed(static_cast<CGFloat>((*p)[0] / 255), static_cast<CGFloat>((*p)[1] / 255),
                                           static_cast<CGFloat>((*p)[2] / 255), static_cast<CGFloat>((*p)[3]));
}

NSString *stringOf(const id &value, const char *key) { return objectOf<NSString>(value, key); }
NSDictionary *tableOf(const id &value, const char *key) { return objectOf<NSDictionary>(value, key); }
NSArray *listOf(const id &value, const char *key) { return objectOf<NSArray>(value, key); }

}  // namespace detail

namespace {

// The readers by key text, as those by key object read them.
std::optional<double> numberIn(const id &value, const char *key) {
    double v;
    if (value && detail::numberOf(value, key, v)) return v;
    return std::nullopt;
}

std::optional<float> floatIn(const id &value, const char *key) {
    auto v = numberIn(value, key);
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<int> intIn(const id &value, const char *key) {
    int v;
    if (value && detail::intOf(value, key, v)) return v;
    return std::nullopt;
}

std::optional<bool> boolIn(const id &value, const char *key) {
    if (!value) return std::nullopt;
    return detail::boolOf(value, key);
}

std::optional<NSPoint> pairIn(const id &value, const char *key) {
    NSPoint p;
    if (value && detail::pairOf(value, key, p)) return p;
    return std::nullopt;
}

Ref<NSColor> colorIn(const id &value, const char *key) { return value ? detail::colorOf(value, key) : nullptr; }

template <class T>
Ref<T> objectIn(const id &value, const char *key) {
    return value ? Ref<T>(objectOf<T>(value, key)) : nullptr;
}

}  // namespace

Key::Key(const char *text) : mText(text) {
    auto string = NSString::stringWithUTF8String(text);
    if (!string) return;
    mObject = makeRef<ElementKey>(string->utf16());
    mHash = mObject->hash();
}

bool has(const Ref<NSDictionary> &d, const char *key) { return d->objectForKey(keyOf(key)) != nullptr; }

std::optional<double> number(const Ref<NSDictionary> &d, const char *key) { return numberIn(d->objectForKey(keyOf(key)), key); }
std::optional<float> floatValue(const Ref<NSDictionary> &d, const char *key) { return floatIn(d->objectForKey(keyOf(key)), key); }
std::optional<int> intValue(const Ref<NSDictionary> &d, const char *key) { return intIn(d->objectForKey(keyOf(key)), key); }
std::optional<bool> boolValue(const Ref<NSDictionary> &d, const char *key) { return boolIn(d->objectForKey(keyOf(key)), key); }
std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const char *key) { return pairIn(d->objectForKey(keyOf(key)), key); }
Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const char *key) { return colorIn(d->objectForKey(keyOf(key)), key); }
Ref<NSString> stringValue(const Ref<NSDictionary> &d, const char *key) { return objectIn<NSString>(d->objectForKey(keyOf(key)), key); }
Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const char *key) { return objectIn<NSDictionary>(d->objectForKey(keyOf(key)), key); }
Ref<NSArray> listValue(const Ref<NSDictionary> &d, const char *key) { return objectIn<NSArray>(d->objectForKey(keyOf(key)), key); }

void setFloat(const Ref<NSMutableDictionary> &d, const char *key, double v) {
    d->setObject(NSNumber::numberWithDouble(v), keyOf(key));
}
void setInt(const Ref<NSMutableDictionary> &d, const char *key, int v) {
    d->setObject(NSNumber::numberWithInt(v), keyOf(key));
}
void setBool(const Ref<NSMutableDictionary> &d, const char *key, bool v) {
    d->setObject(NSNumber::numberWithBool(v), keyOf(key));
}
void setPair(const Ref<NSMutableDictionary> &d, const char *key, NSPoint p) {
    d->setObject(NSString::stringWithFormat("%f,%f"_ns, double(p.x), double(p.y)), keyOf(key));
}
void setColor(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSColor> &c) {
    d->setObject(stringRepresentingColor(c.get()), keyOf(key));
}
void setString(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSString> &s) {
    d->setObject(s, keyOf(key));
}

void setFloat(const Ref<NSMutableDictionary> &d, const Key &key, double v) {
    d->setObject(NSNumber::numberWithDouble(v), key.object());
}
void setInt(const Ref<NSMutableDictionary> &d, const Key &key, int v) {
    d->setObject(NSNumber::numberWithInt(v), key.object());
}
void setBool(const Ref<NSMutableDictionary> &d, const Key &key, bool v) {
    d->setObject(NSNumber::numberWithBool(v), key.object());
}
void setPair(const Ref<NSMutableDictionary> &d, const Key &key, NSPoint p) {
    d->setObject(NSString::stringWithFormat("%f,%f"_ns, double(p.x), double(p.y)), key.object());
}
void setColor(const Ref<NSMutableDictionary> &d, const Key &key, const Ref<NSColor> &c) {
    d->setObject(stringRepresentingColor(c.get()), key.object());
}
void setString(const Ref<NSMutableDictionary> &d, const Key &key, const Ref<NSString> &s) {
    d->setObject(s, key.object());
}

}  // namespace kr::elements
