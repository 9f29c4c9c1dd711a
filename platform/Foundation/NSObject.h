// NSObject: the root of the reference-counted object model.
//
// - Ownership: intrusive thread-safe reference count, held through Ref<T>
//   (platform/Foundation/Ref.h). Objects live on the heap only.
// - Class identity: every class declares KR_DECLARE_CLASS(C, Super) in its
//   body and KR_DEFINE_CLASS(C, Super) in its .cpp; that registers a class
//   object (NSClass: name, superclass, version, factory) by name.
// - Selectors: interned names (SEL). Methods that may be called by name are
//   registered per class with KR_METHODS(C) { cls.addMethod("name:", &C::name); }
//   and answer respondsToSelector / performSelector.
// - Nil messaging: KR_SEND(obj, method(args)) gives the zero value of the
//   result type when obj is nil.
#pragma once

#include "platform/Foundation/Ref.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

class NSObject;
class NSString;
class NSArray;
class NSCoder;
class NSClass;

using id = Ref<NSObject>;
using NSInteger = long;
using NSUInteger = unsigned long;
using NSTimeInterval = double;
using unichar = char16_t;
using Class = NSClass *;

inline constexpr NSUInteger NSNotFound = static_cast<NSUInteger>(LONG_MAX);
inline constexpr NSInteger NSIntegerMax = LONG_MAX;
inline constexpr NSInteger NSIntegerMin = LONG_MIN;
inline constexpr NSUInteger NSUIntegerMax = ULONG_MAX;

enum NSComparisonResult : long { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// ---------------------------------------------------------------------------
// Selectors

class SEL {
public:
    constexpr SEL() noexcept = default;
    // Interns the name ("setName:"); equal names give equal selectors.
    explicit SEL(std::string_view name);
    const char *name() const noexcept { return mName ? mName->c_str() : ""; }
    bool isNull() const noexcept { return mName == nullptr; }
    explicit operator bool() const noexcept { return mName != nullptr; }
    // Number of arguments the name takes (its count of ':').
    unsigned argumentCount() const noexcept;
    friend bool operator==(SEL a, SEL b) noexcept { return a.mName == b.mName; }
    std::size_t hashValue() const noexcept { return std::hash<const void *>()(mName); }

private:
    const std::string *mName = nullptr;
};

template <>
struct std::hash<SEL> {
    std::size_t operator()(SEL s) const noexcept { return s.hashValue(); }
};

SEL NSSelectorFromString(std::string_view name);
SEL NSSelectorFromString(const Ref<NSString> &name);  // nil or empty -> null SEL
Ref<NSString> NSStringFromSelector(SEL sel);          // null SEL -> nil

// ---------------------------------------------------------------------------
// Class objects

// A registered method: receives the target and up to two object arguments
// (missing ones are nil) and answers an object (nil for void methods; numbers
// and booleans come back boxed as NSNumber).
using KRMethodImp = std::function<id(NSObject *self, const id &a, const id &b)>;

class NSClass {
public:
    using Factory = id (*)();

    NSClass(std::string name, NSClass *superclass, Factory factory);
    NSClass(const NSClass &) = delete;
    NSClass &operator=(const NSClass &) = delete;

    const std::string &name() const noexcept { return mName; }
    NSClass *superclass() const noexcept { return mSuperclass; }
    int version() const noexcept { return mVersion.load(std::memory_order_relaxed); }
    void setVersion(int v) noexcept { mVersion.store(v, std::memory_order_relaxed); }
    bool isSubclassOfClass(const NSClass *other) const noexcept;

    // Creation by class name: a new instance made with the default
    // constructor; nil when the class has none (abstract classes).
    bool canCreateInstance() const noexcept { return mFactory != nullptr; }
    id createInstance() const;

    // Methods callable by name, looked up through the superclasses.
    void addMethod(SEL sel, KRMethodImp imp);
    template <class C, class M>
    void addMethod(std::string_view name, M C::*member);
    bool instancesRespondToSelector(SEL sel) const;
    // Copy of the implementation, or an empty function when not registered.
    KRMethodImp methodForSelector(SEL sel) const;
    // The shared implementation (no copy), or null when not registered.
    std::shared_ptr<const KRMethodImp> methodPointerForSelector(SEL sel) const;

private:
    struct MethodTable;
    std::string mName;
    NSClass *mSuperclass;
    Factory mFactory;
    std::atomic<int> mVersion{0};
    MethodTable *mMethods;  // never freed: class objects live for the process
};

NSClass *NSClassFromString(std::string_view name);
NSClass *NSClassFromString(const Ref<NSString> &name);
Ref<NSString> NSStringFromClass(const NSClass *cls);

namespace kr {
NSClass *registerClass(const char *name, NSClass *superclass, NSClass::Factory factory);

template <class C>
constexpr NSClass::Factory factoryFor() {
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
        return []() -> id { return id(new C()); };
    else
        return nullptr;
}
}  // namespace kr

// In the class body (leaves the access at private:).
#define KR_DECLARE_CLASS(C, S)                 \
public:                                        \
    using Super = S;                           \
    static NSClass *classObject();             \
    NSClass *getClass() const override;        \
                                               \
private:

// In the class's .cpp file, at namespace scope.
#define KR_DEFINE_CLASS(C, S)                                                                         \
    NSClass *C::classObject() {                                                                       \
        static NSClass *const kr_cls = kr::registerClass(#C, S::classObject(), kr::factoryFor<C>()); \
        return kr_cls;                                                                                \
    }                                                                                                 \
    NSClass *C::getClass() const { return C::classObject(); }                                         \
    [[maybe_unused]] static NSClass *const kr_class_registration_##C = C::classObject();

// Registers methods callable by name; write in the .cpp:
//   KR_METHODS(MyView) { cls.addMethod("redraw:", &MyView::redraw); }
#define KR_METHODS(C)                                                                        \
    static void kr_register_methods_##C(NSClass &cls);                                       \
    [[maybe_unused]] static const bool kr_methods_registered_##C =                           \
        (kr_register_methods_##C(*C::classObject()), true);                                  \
    static void kr_register_methods_##C(NSClass &cls)

// ---------------------------------------------------------------------------
// NSObject

class NSObject {
public:
    NSObject() noexcept = default;
    virtual ~NSObject();
    NSObject(const NSObject &) = delete;
    NSObject &operator=(const NSObject &) = delete;

    void retain() const noexcept { mRetainCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept {
        if (mRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    std::size_t retainCount() const noexcept { return mRetainCount.load(std::memory_order_relaxed); }

    // A new owning reference to this object.
    id self() const { return id(const_cast<NSObject *>(this)); }

    // Class identity
    static NSClass *classObject();
    virtual NSClass *getClass() const;
    Ref<NSString> className() const;
    bool isKindOfClass(const NSClass *cls) const;
    bool isMemberOfClass(const NSClass *cls) const;

    // Value protocol. isEqual defaults to identity, hash to the address,
    // description to "<ClassName: 0x...>".
    virtual bool isEqual(const id &other) const;
    bool isEqualTo(const id &other) const { return isEqual(other); }
    virtual NSUInteger hash() const;
    virtual Ref<NSString> description() const;
    // Description nested in a collection's description at the given indent
    // level; defaults to description().
    virtual Ref<NSString> descriptionWithLocale(const id &locale, unsigned level) const;

    // Copying: copy()/mutableCopy() call the virtual ...WithZone forms, which
    // raise NSInvalidArgumentException unless a class supports copying.
    // Immutable value classes answer themselves.
    id copy() const { return copyWithZone(nullptr); }
    id mutableCopy() const { return mutableCopyWithZone(nullptr); }
    virtual id copyWithZone(void *zone) const;
    virtual id mutableCopyWithZone(void *zone) const;

    // Archiving: the archive codec calls these for classes it does not know
    // itself. The defaults raise NSInvalidArgumentException "... does not
    // support coding".
    virtual void encodeWithCoder(NSCoder &coder) const;
    virtual void initWithCoder(NSCoder &coder);

    // Messages by name (methods registered with KR_METHODS). An unknown
    // selector raises NSInvalidArgumentException "unrecognized selector".
    bool respondsToSelector(SEL sel) const;
    id performSelector(SEL sel);
    id performSelector(SEL sel, const id &arg);
    id performSelector(SEL sel, const id &arg, const id &arg2);

    // Delayed and cross-thread performs; defined with the run loop
    // (platform/Foundation/NSRunLoop.cpp, helper "runtime").
    void performSelector(SEL sel, const id &arg, double afterDelay);
    void performSelector(SEL sel, const id &arg, double afterDelay, const Ref<NSArray> &modes);
    void performSelectorOnMainThread(SEL sel, const id &arg, bool waitUntilDone);
    static void cancelPreviousPerformRequestsWithTarget(NSObject *target);

private:
    mutable std::atomic<std::size_t> mRetainCount{0};
};

// ---------------------------------------------------------------------------
// Checked casts: nil when the object is not of that kind.

template <class T, class U>
Ref<T> kr_cast(const Ref<U> &o) {
    return Ref<T>(dynamic_cast<T *>(o.get()));
}
template <class T, class U>
T *kr_cast(U *o) {
    return dynamic_cast<T *>(o);
}

// The same check where it runs for every key of a lookup: an object of
// exactly the class T is told by its type (a comparison), and only
// subclasses and others pay for the cast.
template <class T, class U>
T *kr_exact_or_cast(U *o) {
    if (!o) return nullptr;
    if (typeid(*o) == typeid(T)) return static_cast<T *>(o);
    return dynamic_cast<T *>(o);
}

// ---------------------------------------------------------------------------
// Nil messaging: KR_SEND(obj, method(args...)) calls obj->method(args...) when
// obj is not nil, otherwise evaluates to the zero value of the result type
// (nil, 0, false, an empty struct); obj is evaluated once.

namespace kr {
template <class T>
T nilValue() {
    if constexpr (!std::is_void_v<T>) return T{};
}
}  // namespace kr

#define KR_SEND(obj, call)                                                      \
    ([&]() -> std::decay_t<decltype((obj)->call)> {                             \
        auto &&kr_send_target = (obj);                                          \
        if (!kr_send_target) return kr::nilValue<std::decay_t<decltype((obj)->call)>>(); \
        return kr_send_target->call;                                            \
    }())

// ---------------------------------------------------------------------------
// Method registration details

namespace kr {
// Boxing of method results (defined with NSNumber).
id boxBool(bool v);
id boxLongLong(long long v);
id boxUnsignedLongLong(unsigned long long v);
id boxDouble(double v);
[[noreturn]] void raiseInvalidArgument(const std::string &reason);

template <class P>
struct MethodArg {
    using T = std::decay_t<P>;
    static T get(const id &a, const char *sel) {
        if constexpr (std::is_same_v<T, id>) {
            return a;
        } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NSObject, std::remove_pointer_t<T>>) {
            if (!a) return nullptr;
            auto *p = dynamic_cast<T>(a.get());
            if (!p) raiseInvalidArgument(std::string("argument of wrong class for ") + sel);
            return p;
        } else {
            using U = typename T::element_type;
            static_assert(std::is_base_of_v<NSObject, U>, "registered methods take object arguments");
            if (!a) return T();
            T r(dynamic_cast<U *>(a.get()));
            if (!r) raiseInvalidArgument(std::string("argument of wrong class for ") + sel);
            return r;
        }
    }
};

template <class R>
id boxResult(R &&r) {
    using T = std::decay_t<R>;
    if constexpr (std::is_same_v<T, bool>) return boxBool(r);
    else if constexpr (std::is_enum_v<T>) return boxLongLong(static_cast<long long>(r));
    else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) return boxUnsignedLongLong(r);
    else if constexpr (std::is_integral_v<T>) return boxLongLong(r);
    else if constexpr (std::is_floating_point_v<T>) return boxDouble(r);
    else if constexpr (std::is_pointer_v<T>) return id(const_cast<NSObject *>(static_cast<const NSObject *>(r)));
    else return id(r);
}

template <class C, class R, class... P, class F>
KRMethodImp makeMethodImp(F member, const char *sel) {
    static_assert(sizeof...(P) <= 2, "performSelector passes at most two arguments");
    return [member, sel](NSObject *self, const id &a, const id &b) -> id {
        C *target = dynamic_cast<C *>(self);
        if (!target) raiseInvalidArgument(std::string("target of wrong class for ") + sel);
        const id *args[2] = {&a, &b};
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> id {
            if constexpr (std::is_void_v<R>) {
                (target->*member)(MethodArg<P>::get(*args[I], sel)...);
                return id();
            } else {
                return boxResult((target->*member)(MethodArg<P>::get(*args[I], sel)...));
            }
        }(std::index_sequence_for<P...>{});
    };
}

template <class C, class R, class... P>
KRMethodImp methodImp(R (C::*m)(P...), const char *sel) { return makeMethodImp<C, R, P...>(m, sel); }
template <class C, class R, class... P>
KRMethodImp methodImp(R (C::*m)(P...) const, const char *sel) { return makeMethodImp<C, R, P...>(m, sel); }
}  // namespace kr

template <class C, class M>
void NSClass::addMethod(std::string_view name, M C::*member) {
    SEL sel(name);
    addMethod(sel, kr::methodImp<C>(member, sel.name()));
}

// Hashing and equality of values (hash()/isEqual()), for containers keyed by
// objects.
namespace kr {
struct ObjectHash {
    std::size_t operator()(const id &o) const { return o ? static_cast<std::size_t>(o->hash()) : 0; }
};
struct ObjectEqual {
    bool operator()(const id &a, const id &b) const {
        if (a.get() == b.get()) return true;
        return a && b && a->isEqual(b);
    }
};
}  // namespace kr
