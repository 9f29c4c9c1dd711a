#include "platform/Foundation/NSObject.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Selectors

namespace {
struct SelectorTable {
    std::mutex lock;
    std::unordered_set<std::string> names;  // node-based: element addresses are stable
};
SelectorTable &selectorTable() {
    static SelectorTable *table = new SelectorTable;  // lives for the process
    return *table;
}
}  // namespace

SEL::SEL(std::string_view name) {
    SelectorTable &t = selectorTable();
    std::lock_guard<std::mutex> g(t.lock);
    mName = &*t.names.emplace(name).first;
}

unsigned SEL::argumentCount() const noexcept {
    unsigned n = 0;
    if (mName)
        for (char c : *mName) n += (c == ':');
    return n;
}

SEL NSSelectorFromString(std::string_view name) { return name.empty() ? SEL() : SEL(name); }

SEL NSSelectorFromString(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return SEL();
    return SEL(name->UTF8String());
}

Ref<NSString> NSStringFromSelector(SEL sel) {
    if (sel.isNull()) return nullptr;
    return NSString::stringWithUTF8String(sel.name());
}

// ---------------------------------------------------------------------------
// Class objects and the registry

struct NSClass::MethodTable {
    mutable std::shared_mutex lock;
    std::unordered_map<SEL, std::shared_ptr<const KRMethodImp>> methods;
};

NSClass::NSClass(std::string name, NSClass *superclass, Factory factory)
    : mName(std::move(name)), mSuperclass(superclass), mFactory(factory), mMethods(new MethodTable) {}

bool NSClass::isSubclassOfClass(const NSClass *other) const noexcept {
    for (const NSClass *c = this; c; c = c->mSuperclass)
        if (c == other) return true;
    return false;
}

id NSClass::createInstance() const { return mFactory ? mFactory() : id(); }

void NSClass::addMethod(SEL sel, KRMethodImp imp) {
    if (sel.isNull() || !imp) kr::raiseInvalidArgument("addMethod: null selector or implementation");
    std::unique_lock<std::shared_mutex> g(mMethods->lock);
    mMethods->methods[sel] = std::make_shared<const KRMethodImp>(std::move(imp));
}

bool NSClass::instancesRespondToSelector(SEL sel) const {
    for (const NSClass *c = this; c; c = c->mSuperclass) {
        std::shared_lock<std::shared_mutex> g(c->mMethods->lock);
        if (c->mMethods->methods.count(sel)) return true;
    }
    return false;
}

std::shared_ptr<const KRMethodImp> NSClass::methodPointerForSelector(SEL sel) const {
    for (const NSClass *c = this; c; c = c->mSuperclass) {
        std::shared_lock<std::shared_mutex> g(c->mMethods->lock);
        auto it = c->mMethods->methods.find(sel);
        if (it != c->mMethods->methods.end()) return it->second;
    }
    return nullptr;
}

KRMethodImp NSClass::methodForSelector(SEL sel) const {
    auto imp = methodPointerForSelector(sel);
    return imp ? *imp : KRMethodImp();
}

namespace {
struct ClassRegistry {
    std::mutex lock;
    std::unordered_map<std::string, NSClass *> byName;
};
ClassRegistry &classRegistry() {
    static ClassRegistry *registry = new ClassRegistry;  // lives for the process
    return *registry;
}
}  // namespace

NSClass *kr::registerClass(const char *name, NSClass *superclass, NSClass::Factory factory) {
    ClassRegistry &r = classRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byName.find(name);
    if (it != r.byName.end()) return it->second;  // the first registration of a name wins
    NSClass *cls = new NSClass(name, superclass, factory);
    r.byName.emplace(name, cls);
    return cls;
}

namespace {
// The layer's own classes are always findable by name, even in a program
// that never names them in code (a static library links only the object
// files that are referenced; this reference pulls them in).
void ensureFoundationClasses() {
    static const bool done = [] {
        NSClass *const classes[] = {
            NSString::classObject(),     NSMutableString::classObject(),   NSNumber::classObject(),
            NSValue::classObject(),      NSData::classObject(),            NSMutableData::classObject(),
            NSDate::classObject(),       NSCalendarDate::classObject(),    NSTimeZone::classObject(),
            NSNull::classObject(),       NSArray::classObject(),           NSMutableArray::classObject(),
            NSDictionary::classObject(), NSMutableDictionary::classObject(), NSSet::classObject(),
            NSMutableSet::classObject(), NSCountedSet::classObject(),      NSIndexSet::classObject(),
            NSMutableIndexSet::classObject(), NSIndexPath::classObject(),  NSCharacterSet::classObject(),
            NSMutableCharacterSet::classObject(), NSException::classObject(), NSError::classObject(),
            NSEnumerator::classObject()};
        return sizeof classes > 0;
    }();
    (void)done;
}
}  // namespace

NSClass *NSClassFromString(std::string_view name) {
    ensureFoundationClasses();
    ClassRegistry &r = classRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byName.find(std::string(name));
    return it == r.byName.end() ? nullptr : it->second;
}

NSClass *NSClassFromString(const Ref<NSString> &name) {
    if (!name) return nullptr;
    return NSClassFromString(name->UTF8String());
}

Ref<NSString> NSStringFromClass(const NSClass *cls) {
    if (!cls) return nullptr;
    return NSString::stringWithUTF8String(cls->name());
}

// ---------------------------------------------------------------------------
// NSObject

NSClass *NSObject::classObject() {
    static NSClass *const cls = kr::registerClass("NSObject", nullptr, kr::factoryFor<NSObject>());
    return cls;
}
[[maybe_unused]] static NSClass *const kr_class_registration_NSObject = NSObject::classObject();

NSObject::~NSObject() { kr::detail::clearWeakSlots(this); }

NSClass *NSObject::getClass() const { return NSObject::classObject(); }

Ref<NSString> NSObject::className() const { return NSString::stringWithUTF8String(getClass()->name()); }

bool NSObject::isKindOfClass(const NSClass *cls) const { return cls && getClass()->isSubclassOfClass(cls); }

bool NSObject::isMemberOfClass(const NSClass *cls) const { return getClass() == cls; }

bool NSObject::isEqual(const id &other) const { return other.get() == this; }

NSUInteger NSObject::hash() const { return static_cast<NSUInteger>(reinterpret_cast<std::uintptr_t>(this) >> 4); }

Ref<NSString> NSObject::description() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void *>(this));
    return NSString::stringWithUTF8String("<" + getClass()->name() + ": " + buf + ">");
}

Ref<NSString> NSObject::descriptionWithLocale(const id &, unsigned) const { return description(); }

id NSObject::copyWithZone(void *) const {
    NSException::raiseWithReason(NSInvalidArgumentException,
                                 NSString::stringWithUTF8String(getClass()->name() + " does not support copying"));
}

id NSObject::mutableCopyWithZone(void *) const {
    NSException::raiseWithReason(
        NSInvalidArgumentException,
        NSString::stringWithUTF8String(getClass()->name() + " does not support mutable copying"));
}

void NSObject::encodeWithCoder(NSCoder &) const {
    NSException::raiseWithReason(NSInvalidArgumentException,
                                 NSString::stringWithUTF8String(getClass()->name() + " does not support coding"));
}

void NSObject::initWithCoder(NSCoder &) {
    NSException::raiseWithReason(NSInvalidArgumentException,
                                 NSString::stringWithUTF8String(getClass()->name() + " does not support coding"));
}

bool NSObject::respondsToSelector(SEL sel) const { return !sel.isNull() && getClass()->instancesRespondToSelector(sel); }

namespace {
[[noreturn]] void unrecognizedSelector(const NSObject *target, SEL sel) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void *>(target));
    NSException::raiseWithReason(NSInvalidArgumentException,
                                 NSString::stringWithUTF8String("-[" + target->getClass()->name() + " " + sel.name() +
                                                                "]: unrecognized selector sent to instance " + buf));
}
}  // namespace

id NSObject::performSelector(SEL sel) { return performSelector(sel, id(), id()); }

id NSObject::performSelector(SEL sel, const id &arg) { return performSelector(sel, arg, id()); }

id NSObject::performSelector(SEL sel, const id &arg, const id &arg2) {
    auto imp = sel.isNull() ? nullptr : getClass()->methodPointerForSelector(sel);
    if (!imp) unrecognizedSelector(this, sel);
    id keepAlive(this);  // the method may drop the last outside reference
    return (*imp)(this, arg, arg2);
}

void kr::raiseInvalidArgument(const std::string &reason) {
    NSException::raiseWithReason(NSInvalidArgumentException, NSString::stringWithUTF8String(reason));
}
