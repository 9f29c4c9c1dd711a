// NSCoder: the abstract coder that objects write themselves to and read
// themselves from (encodeWithCoder / initWithCoder of NSObject).
//
// The concrete coders are NSArchiver and NSUnarchiver (NSArchiver.h), which
// write and read the platform's sequential archives.
//
// Values are coded by type string and address, as on the platform:
//   int32_t n = 5;  coder.encodeValueOfObjCType("i", &n);
//   char flag;      coder.decodeValueOfObjCType("c", &flag);
// The memory each type code stands for:
//   c char, C unsigned char, B bool, s/S 16-bit, i/I 32-bit,
//   l/L 32-bit (int32_t / uint32_t: long was 32 bits on the old platform),
//   q/Q 64-bit, f float, d double, * const char* (decoded strings belong to
//   the decoder and live as long as it does), @ id (Ref<NSObject>),
//   # Class (NSClass*), : SEL, [Nt] an array of N t, {name=...} a structure
//   laid out as C lays out the same members.
// Decoding checks the archive's type string against the one asked for and
// raises NSInconsistentArchiveException when they differ, so the archive can
// never decide what is written to the caller's memory.
//
// Model classes implement coding by overriding the two NSObject members and
// registering the class for decoding (only registered classes are ever
// created from an archive):
//   // Filter.cpp
//   KR_DEFINE_CLASS(Filter, NSObject)
//   KR_CODING_CLASS(Filter, 1)          // decodable, class version 1
//   void Filter::encodeWithCoder(NSCoder &c) const { c.encodeObject(dictionary()); }
//   void Filter::initWithCoder(NSCoder &c) {
//       int version = c.versionForClassName("Filter");  // version in the archive
//       ... c.decodeObject() ...
//   }
// A subclass calls its superclass's member first, as on the platform (but
// not NSObject's, which raises for classes that do not code).
#pragma once

#include "platform/Foundation/NSObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class NSData;
class NSString;

class NSCoder : public NSObject {
    KR_DECLARE_CLASS(NSCoder, NSObject)
public:
    NSCoder() = default;

    // ---- Encoding (raise NSInvalidArgumentException on a decoder)
    virtual void encodeValueOfObjCType(const char *type, const void *address);
    // One group of values under one type string ("iI", &a, &b).
    template <class... P>
    void encodeValuesOfObjCTypes(const char *types, const P *...addresses) {
        const void *list[] = {static_cast<const void *>(addresses)..., nullptr};
        encodeValuesOfObjCTypesList(types, list, sizeof...(P));
    }
    virtual void encodeValuesOfObjCTypesList(const char *types, const void *const *addresses, std::size_t count);
    virtual void encodeArrayOfObjCType(const char *itemType, std::size_t count, const void *array);
    // A block of bytes without a type; read back with decodeBytesWithReturnedLength.
    virtual void encodeBytes(const void *bytes, std::size_t length);
    virtual void encodeObject(const id &object);
    // The root of an object graph (for the sequential archiver the same as encodeObject).
    virtual void encodeRootObject(const id &object);
    virtual void encodeDataObject(const Ref<NSData> &data);
    // An object written only when the graph also holds it unconditionally
    // (read back as nil otherwise). A plain coder writes it unconditionally.
    virtual void encodeConditionalObject(const id &object);

    // ---- Keyed coding (NSKeyedArchiver.h); the others raise
    // NSInvalidArgumentException. Reading a missing key gives 0 or nil.
    virtual bool allowsKeyedCoding() const { return false; }
    virtual void encodeObjectForKey(const id &object, std::string_view key);
    virtual void encodeConditionalObjectForKey(const id &object, std::string_view key);
    virtual void encodeBoolForKey(bool value, std::string_view key);
    virtual void encodeIntForKey(int32_t value, std::string_view key);
    virtual void encodeInt64ForKey(int64_t value, std::string_view key);
    virtual void encodeFloatForKey(float value, std::string_view key);
    virtual void encodeDoubleForKey(double value, std::string_view key);
    virtual bool containsValueForKey(std::string_view key) const;
    virtual id decodeObjectForKey(std::string_view key);
    virtual bool decodeBoolForKey(std::string_view key);
    virtual int32_t decodeIntForKey(std::string_view key);
    virtual int64_t decodeInt64ForKey(std::string_view key);
    virtual float decodeFloatForKey(std::string_view key);
    virtual double decodeDoubleForKey(std::string_view key);

    // ---- Decoding (raise NSInvalidArgumentException on an encoder;
    // NSInconsistentArchiveException for truncated, corrupt or mistyped data)
    virtual void decodeValueOfObjCType(const char *type, void *address);
    template <class... P>
    void decodeValuesOfObjCTypes(const char *types, P *...addresses) {
        void *list[] = {static_cast<void *>(addresses)..., nullptr};
        decodeValuesOfObjCTypesList(types, list, sizeof...(P));
    }
    virtual void decodeValuesOfObjCTypesList(const char *types, void *const *addresses, std::size_t count);
    virtual void decodeArrayOfObjCType(const char *itemType, std::size_t count, void *array);
    // The bytes stay owned by the coder and live as long as it does.
    virtual const void *decodeBytesWithReturnedLength(NSUInteger *length);
    virtual id decodeObject();
    virtual Ref<NSData> decodeDataObject();

    // The version of the named class as stored in the archive being read
    // (the class's current version while encoding); NSNotFound when the
    // class has not been seen. Renamed classes answer under both names.
    virtual NSInteger versionForClassName(std::string_view className) const;
    NSInteger versionForClassName(const Ref<NSString> &className) const;
    // The archive's system version (1000).
    virtual unsigned systemVersion() const;

    // Typed helpers over encodeValueOfObjCType / decodeValueOfObjCType.
    void encodeInt(int32_t v) { encodeValueOfObjCType("i", &v); }
    void encodeChar(char v) { encodeValueOfObjCType("c", &v); }
    void encodeFloat(float v) { encodeValueOfObjCType("f", &v); }
    void encodeDouble(double v) { encodeValueOfObjCType("d", &v); }
    int32_t decodeInt() { int32_t v = 0; decodeValueOfObjCType("i", &v); return v; }
    char decodeChar() { char v = 0; decodeValueOfObjCType("c", &v); return v; }
    float decodeFloat() { float v = 0; decodeValueOfObjCType("f", &v); return v; }
    double decodeDouble() { double v = 0; decodeValueOfObjCType("d", &v); return v; }
    // decodeObject checked against a class: nil when the archive holds nil;
    // NSInconsistentArchiveException when it holds an object of another kind.
    template <class T>
    Ref<T> decodeObjectOfClass() {
        id o = decodeObject();
        if (!o) return nullptr;
        Ref<T> r = kr_cast<T>(o);
        if (!r) raiseWrongClass(o, T::classObject());
        return r;
    }

private:
    [[noreturn]] void raiseWrongClass(const id &object, const NSClass *expected);
};

namespace kr {
// Registers a class for decoding and sets its class version.
void registerCodingClass(NSClass *cls, int version);
// True when archives may create instances of the class.
bool isCodingClass(const NSClass *cls);
}  // namespace kr

// In the class's .cpp after KR_DEFINE_CLASS: the class may be created by
// unarchiving and is archived with the given class version.
#define KR_CODING_CLASS(C, VERSION)                                                   \
    [[maybe_unused]] static const bool kr_coding_registration_##C =                   \
        (kr::registerCodingClass(C::classObject(), (VERSION)), true);
