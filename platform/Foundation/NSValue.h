// NSValue (a boxed plain value with its type code) and NSNumber (a boxed
// number that keeps its kind).
//
// NSNumber kinds and objCType() codes: bool "c" (isBoolean() tells it from a
// char), char "c", unsigned char "C", short "s", unsigned short "S", int "i",
// unsigned int "I", long "l", unsigned long "L", long long "q",
// unsigned long long "Q", float "f", double "d". Numbers of different kinds
// compare and hash by value (numberWithInt(1) equals numberWithDouble(1.0)).
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"

#include <string>
#include <vector>

class NSValue : public NSObject {
    KR_DECLARE_CLASS(NSValue, NSObject)
public:
    NSValue() = default;
    NSValue(const void *bytes, const char *objCType);  // copies the value's bytes (size from the type code)

    static Ref<NSValue> valueWithBytes(const void *value, const char *objCType);
    static Ref<NSValue> valueWithRange(NSRange range);
    static Ref<NSValue> valueWithPoint(NSPoint point);
    static Ref<NSValue> valueWithSize(NSSize size);
    static Ref<NSValue> valueWithRect(NSRect rect);
    static Ref<NSValue> valueWithPointer(const void *pointer);
    // Holds the object without retaining it.
    static Ref<NSValue> valueWithNonretainedObject(const NSObject *object);

    // Type code: "{_NSRange=QQ}", "{_NSPoint=ff}", "{_NSSize=ff}",
    // "{_NSRect={_NSPoint=ff}{_NSSize=ff}}", "^v", "@", or a number's code.
    virtual const char *objCType() const;
    // Copies the value into buffer (as many bytes as the type holds).
    virtual void getValue(void *buffer) const;
    NSRange rangeValue() const;      // {0,0} when not a range
    NSPoint pointValue() const;      // zero when not a point
    NSSize sizeValue() const;        // zero when not a size
    NSRect rectValue() const;        // zero when not a rectangle
    void *pointerValue() const;      // null when not a pointer
    NSObject *nonretainedObjectValue() const;

    bool isEqualToValue(const Ref<NSValue> &other) const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;

protected:
    std::string mType;
    std::vector<unsigned char> mBytes;
};

class NSNumber : public NSValue {
    KR_DECLARE_CLASS(NSNumber, NSValue)
public:
    enum class Kind { Bool, Char, UChar, Short, UShort, Int, UInt, Long, ULong, LongLong, ULongLong, Float, Double };

    NSNumber() = default;  // the int 0

    static Ref<NSNumber> numberWithBool(bool v);
    static Ref<NSNumber> numberWithChar(char v);
    static Ref<NSNumber> numberWithUnsignedChar(unsigned char v);
    static Ref<NSNumber> numberWithShort(short v);
    static Ref<NSNumber> numberWithUnsignedShort(unsigned short v);
    static Ref<NSNumber> numberWithInt(int v);
    static Ref<NSNumber> numberWithUnsignedInt(unsigned int v);
    static Ref<NSNumber> numberWithLong(long v);
    static Ref<NSNumber> numberWithUnsignedLong(unsigned long v);
    static Ref<NSNumber> numberWithLongLong(long long v);
    static Ref<NSNumber> numberWithUnsignedLongLong(unsigned long long v);
    static Ref<NSNumber> numberWithFloat(float v);
    static Ref<NSNumber> numberWithDouble(double v);
    static Ref<NSNumber> numberWithInteger(NSInteger v);
    static Ref<NSNumber> numberWithUnsignedInteger(NSUInteger v);

    Kind kind() const noexcept { return mKind; }
    bool isBoolean() const noexcept { return mKind == Kind::Bool; }
    bool isFloatingPoint() const noexcept { return mKind == Kind::Float || mKind == Kind::Double; }
    bool isUnsignedInteger() const noexcept;
    const char *objCType() const override;
    void getValue(void *buffer) const override;

    // Conversions as C casts of the stored value.
    bool boolValue() const;
    char charValue() const;
    unsigned char unsignedCharValue() const;
    short shortValue() const;
    unsigned short unsignedShortValue() const;
    int intValue() const;
    unsigned int unsignedIntValue() const;
    long longValue() const;
    unsigned long unsignedLongValue() const;
    long long longLongValue() const;
    unsigned long long unsignedLongLongValue() const;
    float floatValue() const;
    double doubleValue() const;
    NSInteger integerValue() const { return longValue(); }
    NSUInteger unsignedIntegerValue() const { return unsignedLongValue(); }
    // Integers in decimal, bools as "1"/"0", reals with up to 17
    // significant digits (the shortest text that reads back the same).
    Ref<NSString> stringValue() const;

    NSComparisonResult compare(const Ref<NSNumber> &other) const;  // exact across kinds; nil raises
    bool isEqualToNumber(const Ref<NSNumber> &other) const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;

private:
    Kind mKind = Kind::Int;
    union {
        long long mSigned = 0;
        unsigned long long mUnsigned;
        double mReal;
    };
};
