// The value forms of stored element dictionaries: numbers, "x,y" pairs and
// "r,g,b,a" colours. Numbers that are not finite (or do not fit a float) read
// as absent; a pair or colour with too few parts, or a value of another type
// where a number is wanted, raises kKRElementMalformedException.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/NSColor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr NSStringConstant kKRElementMalformedException{"KRPageElementMalformed"};

namespace kr::elements {

// A key made once, as the string the dictionaries take, with its hash worked
// out when it is made: reading looks the same keys up in every element.
class Key {
public:
    explicit Key(const char *text);
    const id &object() const noexcept { return mObject; }
    const char *text() const noexcept { return mText; }

private:
    const char *mText;
    id mObject;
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

// One element dictionary's entries found by key in a table of their own:
// the dictionary's lookup walks the hashes of all its keys, and reading asks
// for many keys that an element does not have. Answers as the dictionary
// does while it is not changed.
class ElementFields {
public:
    explicit ElementFields(const Ref<NSDictionary> &d);
    const Ref<NSDictionary> &dictionary() const noexcept { return mDictionary; }
    const id &find(const Key &key) const;  // nil when absent

private:
    static constexpr std::size_t kSlots = 128;  // up to half of them used; larger dictionaries look up themselves
    Ref<NSDictionary> mDictionary;
    bool mIndexed = false;
    std::uint8_t mSlots[kSlots] = {};  // position + 1, 0: empty
    NSUInteger mHashes[kSlots / 2];
    mutable id mFound;  // the answer of a dictionary that looks up itself
};

std::optional<double> number(const ElementFields &f, const Key &key);
std::optional<float> floatValue(const ElementFields &f, const Key &key);
std::optional<int> intValue(const ElementFields &f, const Key &key);
std::optional<bool> boolValue(const ElementFields &f, const Key &key);
std::optional<NSPoint> pairValue(const ElementFields &f, const Key &key);
Ref<NSColor> colorValue(const ElementFields &f, const Key &key);
Ref<NSString> stringValue(const ElementFields &f, const Key &key);
Ref<NSDictionary> tableValue(const ElementFields &f, const Key &key);
Ref<NSArray> listValue(const ElementFields &f, const Key &key);

std::optional<double> number(const Ref<NSDictionary> &d, const Key &key);
std::optional<float> floatValue(const Ref<NSDictionary> &d, const Key &key);
std::optional<int> intValue(const Ref<NSDictionary> &d, const Key &key);
std::optional<bool> boolValue(const Ref<NSDictionary> &d, const Key &key);
std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const Key &key);
Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const Key &key);
Ref<NSString> stringValue(const Ref<NSDictionary> &d, const Key &key);
Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const Key &key);
Ref<NSArray> listValue(const Ref<NSDictionary> &d, const Key &key);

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
