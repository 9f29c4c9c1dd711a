#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/KestroExtensions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kr::elements {
namespace {

// The key as a string, made once per thread and key: a project's reading
// looks the same few keys up in every element's dictionary. The keys are
// mostly literals, but a key whose text at a known address changed is made
// again.
Ref<NSString> keyOf(const char *key) {
    struct Made {
        std::string text;
        Ref<NSString> string;
    };
    if (!key) return nullptr;
    thread_local std::unordered_map<const char *, Made> made;
    Made &entry = made[key];
    if (!entry.string || entry.text != key) entry = {key, NSString::stringWithUTF8String(key)};
    return entry.string;
}

[[noreturn]] void malformed(const char *key) {
    NSException::raise(kKRElementMalformedException, "unreadable value under %s", key);
}

// A float that the record can hold: finite and within the float range.
std::optional<double> usable(double v) {
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return std::nullopt;
    return v;
}

std::optional<double> numberOfObject(const id &value, const char *key) {
    if (auto n = kr_cast<NSNumber>(value)) return usable(n->doubleValue());
    if (auto s = kr_cast<NSString>(value)) return usable(s->doubleValue());
    malformed(key);
}

// The numbers of a comma-separated string; nullopt when one is not usable.
std::optional<std::vector<double>> parts(const Ref<NSDictionary> &d, const char *key, NSUInteger needed) {
    auto text = kr_cast<NSString>(d->objectForKey(keyOf(key)));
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

bool has(const Ref<NSDictionary> &d, const char *key) { return d->objectForKey(keyOf(key)) != nullptr; }

std::optional<double> number(const Ref<NSDictionary> &d, const char *key) {
    id value = d->objectForKey(keyOf(key));
    if (!value) return std::nullopt;
    return numberOfObject(value, key);
}

std::optional<float> floatValue(const Ref<NSDictionary> &d, const char *key) {
    auto v = number(d, key);
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<int> intValue(const Ref<NSDictionary> &d, const char *key) {
    auto v = number(d, key);
    if (!v) return std::nullopt;
    double t = std::trunc(*v);
    if (t >= double(INT_MAX)) return INT_MAX;
    if (t <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(t);
}

std::optional<bool> boolValue(const Ref<NSDictionary> &d, const char *key) {
    id value = d->objectForKey(keyOf(key));
    if (!value) return std::nullopt;
    if (auto n = kr_cast<NSNumber>(value)) return n->boolValue();
    if (auto s = kr_cast<NSString>(value)) return s->boolValue();
    malformed(key);
}

std::optional<NSPoint> pairValue(const Ref<NSDictionary> &d, const char *key) {
    if (!has(d, key)) return std::nullopt;
    auto p = parts(d, key, 2);
    if (!p) return std::nullopt;
    return NSPoint{static_cast<CGFloat>((*p)[0]), static_cast<CGFloat>((*p)[1])};
}

Ref<NSColor> colorValue(const Ref<NSDictionary> &d, const char *key) {
    if (!has(d, key)) return nullptr;
    auto p = parts(d, key, 4);
    if (!p) return nullptr;
    return NSColor::colorWithCalibratedRed(static_cast<CGFloat>((*p)[0] / 255), static_cast<CGFloat>((*p)[1] / 255),
                                           static_cast<CGFloat>((*p)[2] / 255), static_cast<CGFloat>((*p)[3]));
}

Ref<NSString> stringValue(const Ref<NSDictionary> &d, const char *key) {
    id value = d->objectForKey(keyOf(key));
    if (!value) return nullptr;
    auto s = kr_cast<NSString>(value);
    if (!s) malformed(key);
    return s;
}

Ref<NSDictionary> tableValue(const Ref<NSDictionary> &d, const char *key) {
    id value = d->objectForKey(keyOf(key));
    if (!value) return nullptr;
    auto t = kr_cast<NSDictionary>(value);
    if (!t) malformed(key);
    return t;
}

Ref<NSArray> listValue(const Ref<NSDictionary> &d, const char *key) {
    id value = d->objectForKey(keyOf(key));
    if (!value) return nullptr;
    auto l = kr_cast<NSArray>(value);
    if (!l) malformed(key);
    return l;
}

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

}  // namespace kr::elements
