#include "platform/Foundation/NSCoder.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <mutex>
#include <unordered_set>

KR_DEFINE_CLASS(NSCoder, NSObject)

namespace {

[[noreturn]] void raiseWrongDirection(const char *what) {
    NSException::raiseWithReason(NSInvalidArgumentException,
                                 NSString::stringWithUTF8String(std::string("-[NSCoder ") + what +
                                                                "]: not available on this coder"));
}

struct CodingRegistry {
    std::mutex lock;
    std::unordered_set<const NSClass *> classes;
};

CodingRegistry &codingRegistry() {
    static CodingRegistry *registry = new CodingRegistry;  // lives for the process
    return *registry;
}

}  // namespace

namespace kr {

void registerCodingClass(NSClass *cls, int version) {
    if (!cls)
        return;
    cls->setVersion(version);
    CodingRegistry &r = codingRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes.insert(cls);
}

bool isCodingClass(const NSClass *cls) {
    if (!cls)
        return false;
    CodingRegistry &r = codingRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.classes.count(cls) != 0;
}

}  // namespace kr

void NSCoder::encodeValueOfObjCType(const char *, const void *) { raiseWrongDirection("encodeValueOfObjCType"); }
void NSCoder::encodeValuesOfObjCTypesList(const char *, const void *const *, std::size_t) {
    raiseWrongDirection("encodeValuesOfObjCTypes");
}
void NSCoder::encodeArrayOfObjCType(const char *, std::size_t, const void *) {
    raiseWrongDirection("encodeArrayOfObjCType");
}
void NSCoder::encodeBytes(const void *, std::size_t) { raiseWrongDirection("encodeBytes"); }
void NSCoder::encodeObject(const id &) { raiseWrongDirection("encodeObject"); }
void NSCoder::encodeRootObject(const id &object) { encodeObject(object); }
void NSCoder::encodeDataObject(const Ref<NSData> &) { raiseWrongDirection("encodeDataObject"); }

void NSCoder::encodeConditionalObject(const id &object) { encodeObject(object); }

void NSCoder::encodeObjectForKey(const id &, std::string_view) { raiseWrongDirection("encodeObjectForKey"); }
void NSCoder::encodeConditionalObjectForKey(const id &, std::string_view) {
    raiseWrongDirection("encodeConditionalObjectForKey");
}
void NSCoder::encodeBoolForKey(bool, std::string_view) { raiseWrongDirection("encodeBoolForKey"); }
void NSCoder::encodeIntForKey(int32_t, std::string_view) { raiseWrongDirection("encodeIntForKey"); }
void NSCoder::encodeInt64ForKey(int64_t, std::string_view) { raiseWrongDirection("encodeInt64ForKey"); }
void NSCoder::encodeFloatForKey(float, std::string_view) { raiseWrongDirection("encodeFloatForKey"); }
void NSCoder::encodeDoubleForKey(double, std::string_view) { raiseWrongDirection("encodeDoubleForKey"); }
bool NSCoder::containsValueForKey(std::string_view) const { raiseWrongDirection("containsValueForKey"); }
id NSCoder::decodeObjectForKey(std::string_view) { raiseWrongDirection("decodeObjectForKey"); }
bool NSCoder::decodeBoolForKey(std::string_view) { raiseWrongDirection("decodeBoolForKey"); }
int32_t NSCoder::decodeIntForKey(std::string_view) { raiseWrongDirection("decodeIntForKey"); }
int64_t NSCoder::decodeInt64ForKey(std::string_view) { raiseWrongDirection("decodeInt64ForKey"); }
float NSCoder::decodeFloatForKey(std::string_view) { raiseWrongDirection("decodeFloatForKey"); }
double NSCoder::decodeDoubleForKey(std::string_view) { raiseWrongDirection("decodeDoubleForKey"); }

void NSCoder::decodeValueOfObjCType(const char *, void *) { raiseWrongDirection("decodeValueOfObjCType"); }
void NSCoder::decodeValuesOfObjCTypesList(const char *, void *const *, std::size_t) {
    raiseWrongDirection("decodeValuesOfObjCTypes");
}
void NSCoder::decodeArrayOfObjCType(const char *, std::size_t, void *) {
    raiseWrongDirection("decodeArrayOfObjCType");
}
const void *NSCoder::decodeBytesWithReturnedLength(NSUInteger *) {
    raiseWrongDirection("decodeBytesWithReturnedLength");
}
id NSCoder::decodeObject() { raiseWrongDirection("decodeObject"); }
Ref<NSData> NSCoder::decodeDataObject() { raiseWrongDirection("decodeDataObject"); }

NSInteger NSCoder::versionForClassName(std::string_view) const { return static_cast<NSInteger>(NSNotFound); }

NSInteger NSCoder::versionForClassName(const Ref<NSString> &className) const {
    if (!className)
        return static_cast<NSInteger>(NSNotFound);
    return versionForClassName(std::string_view(className->UTF8String()));
}

unsigned NSCoder::systemVersion() const { return 1000; }

void NSCoder::raiseWrongClass(const id &object, const NSClass *expected) {
    std::string reason = "archive holds an object of class " + object->getClass()->name() + " where " +
                         expected->name() + " is expected";
    NSException::raiseWithReason(NSInconsistentArchiveException, NSString::stringWithUTF8String(reason));
}
