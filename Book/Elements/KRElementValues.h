// The value forms of stored element dictionaries: numbers, "x,y" pairs and
// "r,g,b,a" colours. Numbers that are not finite (or do not fit a float) read
// as absent; a pair or colour with too few parts, or a value of another type
// where a number is wanted, raises kKRElementMalformedException.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr NSStringConstant kKRElementMalformedException{"KRPageElementMalformed"};

namespace kr::elements {

// A key made once, as the string the dictionaries take, with its hash worked
// out when it is made: reading looks the same keys up in every element, and
// the dictionaries find them without hashing them again.
class Key {
public:
    explicit Key(const char *text);
    const id &object() const noexcept { return mObject; }
    NSUInteger hash() const noexcept { return mHash; }
    const char *text() const noexcept { return mText; }

private:
    const char *mText;
    id mObject;
    NSUInteger mHash = 0;
};

template <std::size_t N>
struct KeyText {
    char text[N];
    constexpr KeyText(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// "Name"_key: the key of that text, made on first use.
template <KeyText T>
const Key &operator""_key() {
    static const Key key(T.text);
    return key;
}

// The keys of a table whose entries name theirs in `key`, in its order.
template <const auto &Table>
const Key *keysOf() {
    static const auto keys = [] {
        std::vector<Key> made;
        for (const auto &entry : Table) made.emplace_back(entry.key);
        return made;
    }();
    return keys.data();
}

// The conversions of a value that the dictionary holds under the key (named
// in errors). Reading asks for many keys an element does not have: the
// lookup and that answer are made where the value is wanted, the rest here.
namespace detail {
inline const id &stored(const Ref<NSDictionary> &d, const Key &key) {
    return d->storedObjectForKey(key.object(), key.hash());
}
bool numberOf(const id &value, const char *key, double &out);  // false: not usable
bool intOf(const id &value, const char *key, int &out);
bool boolOf(const id &value, const char *key);
bool pairOf(const id &value, const char *key, NSPoint &out);
Ref<NSColor> colorOf(const id &value, const char *key);
NSString *stringOf(const id &value, const char *key);
NSDictionary *tableOf(const id &value, const char *key);
NSArray *listOf(const id &value, const char *key);
}  // namespace detail

inline std::optional<double> number(const Ref<NSDictionary> &d, const Key &key) {
    double v;
    if (const id &value = detail::stored(d, key); value && detail::numberOf(value, key.text(), v)) return v;
    return std::nullopt;
}
inline std::optional<float> floatValue(const Ref<NSDictionary> &d, const Key &key) {
    double v;
    if (const id &value = detail::stored(d, key); value && detail::numberOf(value, key.text(), v)) return float(v);
    return std::nullopt;
}
inline std::optional<int> intValue(const Ref<NSDictionary> &d, const Key &key) {
    int v;
    if (const id &value = detail::stored(d, key); value && detail::intOf(value, key.text(), v)) return v;
    return std::nullopt;
}
inline std::optional<bool> boolValue(const Ref<NSDictionary> &d, const Key &key) {
    if (const id &value = detail::stored(d, key)) return detail::boolOf(value, key.text());
    return std::nullopt;
}
inline std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const Key &key) {
    NSPoint p;
    if (const id &value = detail::stored(d, key); value && detail::pairOf(value, key.text(), p)) return p;
    return std::nullopt;
}
inline Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const Key &key) {
    if (const id &value = detail::stored(d, key)) return detail::colorOf(value, key.text());
    return nullptr;
}
inline Ref<NSString> stringValue(const Ref<NSDictionary> &d, const Key &key) {
    if (const id &value = detail::stored(d, key)) return Ref<NSString>(detail::stringOf(value, key.text()));
    return nullptr;
}
inline Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const Key &key) {
    if (const id &value = detail::stored(d, key)) return Ref<NSDictionary>(detail::tableOf(value, key.text()));
    return nullptr;
}
inline Ref<NSArray> listValue(const Ref<NSDictionary> &d, const Key &key) {
    if (const id &value = detail::stored(d, key)) return Ref<NSArray>(detail::listOf(value, key.text()));
    return nullptr;
}

std::optional<double> number(const Ref<NSDictionary> &d, const char *key);
std::optional<float> floatValue(const Ref<NSDictionary> &d, const char *key);
// Whole numbers, clamped into the int range.
std::optional<int> intValue(const Ref<NSDictionary> &d, const char *key);
std::optional<bool> boolValue(const Ref<NSDictionary> &d, const char *key);
std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSString> stringValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const char *key);
Ref<NSArray> listValue(const Ref<NSDictionary> &d, const char *key);
bool has(const Ref<NSDictionary> &d, const char *key);

void setFloat(const Ref<NSMutableDictionary> &d, const char *key, double v);
void setInt(const Ref<NSMutableDictionary> &d, const char *key, int v);
void setBool(const Ref<NSMutableDictionary> &d, const char *key, bool v);
void setPair(const Ref<NSMutableDictionary> &d, const char *key, NSPoint p);
void setColor(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSColor> &c);
void setString(const Ref<NSMutableDictionary> &d, const char *key, const Ref<NSString> &s);

void setFloat(const Ref<NSMutableDictionary> &d, const Key &key, double v);
void setInt(const Ref<NSMutableDictionary> &d, const Key &key, int v);
void setBool(const Ref<NSMutableDictionary> &d, const Key &key, bool v);
void setPair(const Ref<NSMutableDictionary> &d, const Key &key, NSPoint p);
void setColor(const Ref<NSMutableDictionary> &d, const Key &key, const Ref<NSColor> &c);
void setString(const Ref<NSMutableDictionary> &d, const Key &key, const Ref<NSString> &s);

}  // namespace kr::elements
