#include "SqDB/SqDBHelpers.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
Ref<NSString> changeFirst(const Ref<NSString> &s, bool upper) {
    if (!s || s->length() == 0) return s;
    Ref<NSString> first = s->substringToIndex(1);
    first = upper ? first->uppercaseString() : first->lowercaseString();
    return first->stringByAppendingString(s->substringFromIndex(1));
}

template <class T, class N, class S>
T typed(NSDictionary *d, const Ref<NSString> &key, T fallback, N fromNumber, S fromString) {
    if (!d) return fallback;
    id v = d->objectForKey(key);
    if (auto *n = kr_cast<NSNumber>(v.get())) return (T)fromNumber(n);
    if (auto *s = kr_cast<NSString>(v.get())) return (T)fromString(s);
    return fallback;
}
}  // namespace

Ref<NSString> SqUppercaseFirst(const Ref<NSString> &s) { return changeFirst(s, true); }
Ref<NSString> SqLowercaseFirst(const Ref<NSString> &s) { return changeFirst(s, false); }

Ref<NSString> SqQuotedString(const Ref<NSString> &s) {
    if (!s) return NSString::stringWithUTF8String("NIL");
    std::string text = s->UTF8String(), out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += "'";
    return NSString::stringWithUTF8String(std::string_view(out));
}

Ref<NSMutableString> SqTabFilledString(const Ref<NSString> &s, NSUInteger column) {
    Ref<NSMutableString> out = NSMutableString::stringWithString(s ? s : NSString::string());
    NSUInteger current = out->length();
    if (current >= column) {
        out->appendUTF8(" ");
        return out;
    }
    while (current < column) {
        NSUInteger nextStop = (current + 4) / 4 * 4;
        if (nextStop <= column) {
            out->appendUTF8("\t");
            current = nextStop;
        } else {
            out->appendUTF8(" ");
            ++current;
        }
    }
    return out;
}

Ref<NSString> SqStringWithDatabaseKeys(const KeyList &keys) {
    std::string out;
    out.reserve(keys.size() * 8);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(keys[i]);
    }
    return NSString::stringWithUTF8String(std::string_view(out));
}

Ref<NSData> SqDataWithSwappedBytes(const void *bytes, NSUInteger length, NSUInteger size) {
    std::vector<uint8_t> copy(static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + length);
    if (size == 2 || size == 4 || size == 8) {
        for (NSUInteger i = 0; i + size <= length; i += size)
            for (NSUInteger j = 0; j < size / 2; ++j) std::swap(copy[i + j], copy[i + size - 1 - j]);
    }
    return NSData::dataWithVector(std::move(copy));
}

Ref<NSData> SqDataWithLittleEndianToHost(const void *bytes, NSUInteger length, NSUInteger size) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)size;
    return NSData::dataWithBytes(bytes, length);
#else
    return SqDataWithSwappedBytes(bytes, length, size);
#endif
}

Ref<NSData> SqDataWithBigEndianToHost(const void *bytes, NSUInteger length, NSUInteger size) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return SqDataWithSwappedBytes(bytes, length, size);
#else
    (void)size;
    return NSData::dataWithBytes(bytes, length);
#endif
}

bool SqDictionaryBool(NSDictionary *d, const Ref<NSString> &key, bool fallback) {
    return typed<bool>(d, key, fallback, [](NSNumber *n) { return n->boolValue(); },
                       [](NSString *s) { return s->boolValue(); });
}
int SqDictionaryInt(NSDictionary *d, const Ref<NSString> &key, int fallback) {
    return typed<int>(d, key, fallback, [](NSNumber *n) { return n->intValue(); }, [](NSString *s) { return s->intValue(); });
}
unsigned SqDictionaryUnsignedInt(NSDictionary *d, const Ref<NSString> &key, unsigned fallback) {
    return typed<unsigned>(d, key, fallback, [](NSNumber *n) { return n->unsignedIntValue(); },
                           [](NSString *s) { return (unsigned)s->longLongValue(); });
}
double SqDictionaryDouble(NSDictionary *d, const Ref<NSString> &key, double fallback) {
    return typed<double>(d, key, fallback, [](NSNumber *n) { return n->doubleValue(); },
                         [](NSString *s) { return s->doubleValue(); });
}
Ref<NSString> SqDictionaryString(NSDictionary *d, const Ref<NSString> &key, const Ref<NSString> &fallback) {
    if (!d) return fallback;
    Ref<NSString> s = kr_cast<NSString>(d->objectForKey(key));
    return s ? kr_cast<NSString>(s->copy()) : fallback;
}

id SqDictionaryFirstKeyForObject(NSDictionary *d, const id &object) {
    if (!d) return nullptr;
    Ref<NSArray> keys = d->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        id key = keys->objectAtIndex(i);
        id value = d->objectForKey(key);
        if (value && object && value->isEqual(object)) return key;
    }
    return nullptr;
}

void SqRequireTransaction(NSObject *object) {
    static const SEL selector = NSSelectorFromString("requireTransaction");
    if (object && object->respondsToSelector(selector)) object->performSelector(selector);
}

int RecursiveMutexInit(pthread_mutex_t *mutex) {
    static pthread_mutexattr_t attributes;
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    });
    return pthread_mutex_init(mutex, &attributes);
}
