// KRWeak<T>: a non-owning reference that becomes nil when its object is
// destroyed, for delegates, targets and data sources, which the platform
// never retained. Reading a KRWeak gives a raw pointer (null once the object
// is gone) or, with strong(), a new owning Ref.
//
// The references of one object are cleared by NSObject's destructor, which
// runs after the object's own destructors. Weak references are meant for the
// thread that owns the objects (the main thread for the window kit): one
// thread must not destroy an object while another reads a weak reference to
// it.
#pragma once

#include "platform/Foundation/NSObject.h"

namespace kr::detail {
// A slot holds the address of an object; the registry clears the slot when
// that object is destroyed.
void registerWeakSlot(const NSObject *object, const NSObject **slot);
void unregisterWeakSlot(const NSObject *object, const NSObject **slot);
// Called by NSObject's destructor.
void clearWeakSlots(const NSObject *object) noexcept;
}  // namespace kr::detail

template <class T>
class KRWeak {
public:
    KRWeak() noexcept = default;
    KRWeak(T *object) { assign(object); }
    KRWeak(const Ref<T> &object) { assign(object.get()); }
    KRWeak(const KRWeak &other) { assign(other.get()); }
    KRWeak &operator=(const KRWeak &other) { if (this != &other) assign(other.get()); return *this; }
    KRWeak &operator=(T *object) { assign(object); return *this; }
    KRWeak &operator=(const Ref<T> &object) { assign(object.get()); return *this; }
    ~KRWeak() { assign(nullptr); }

    T *get() const noexcept { return const_cast<T *>(static_cast<const T *>(mObject)); }
    T *operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return mObject != nullptr; }
    // A new owning reference, nil when the object is gone.
    Ref<T> strong() const { return Ref<T>(get()); }

private:
    void assign(T *object) {
        const NSObject *base = object;
        if (base == mObject) return;
        if (mObject) kr::detail::unregisterWeakSlot(mObject, &mObject);
        mObject = base;
        if (mObject) kr::detail::registerWeakSlot(mObject, &mObject);
    }
    const NSObject *mObject = nullptr;
};
