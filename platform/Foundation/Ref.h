// Ref<T>: the owning smart pointer of every reference-counted object.
//
// Objects derived from NSObject carry their own thread-safe reference count.
// A Ref retains on copy and on construction from a raw pointer, releases on
// destruction; an empty Ref is nil. Because the count lives in the object, a
// raw pointer (including `this`) can always be wrapped into a new Ref safely.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

template <class T>
class Ref {
public:
    using element_type = T;

    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}
    Ref(T *p) noexcept : mPtr(p) { if (mPtr) mPtr->retain(); }
    Ref(const Ref &o) noexcept : mPtr(o.mPtr) { if (mPtr) mPtr->retain(); }
    Ref(Ref &&o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Ref(const Ref<U> &o) noexcept : mPtr(o.get()) { if (mPtr) mPtr->retain(); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    Ref(Ref<U> &&o) noexcept : mPtr(o.detach()) {}
    ~Ref() { if (mPtr) mPtr->release(); }

    Ref &operator=(const Ref &o) noexcept { Ref(o).swap(*this); return *this; }
    Ref &operator=(Ref &&o) noexcept { Ref(std::move(o)).swap(*this); return *this; }
    Ref &operator=(std::nullptr_t) noexcept { reset(); return *this; }

    T *get() const noexcept { return mPtr; }
    T *operator->() const noexcept { return mPtr; }
    T &operator*() const noexcept { return *mPtr; }
    explicit operator bool() const noexcept { return mPtr != nullptr; }
    bool isNil() const noexcept { return mPtr == nullptr; }

    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref &o) noexcept { std::swap(mPtr, o.mPtr); }
    // Gives up ownership without releasing; the caller owns one reference.
    [[nodiscard]] T *detach() noexcept { T *p = mPtr; mPtr = nullptr; return p; }

private:
    T *mPtr = nullptr;
};

// Identity comparisons (pointer equality). Use isEqual() for value equality.
template <class T, class U>
bool operator==(const Ref<T> &a, const Ref<U> &b) noexcept { return a.get() == b.get(); }
template <class T>
bool operator==(const Ref<T> &a, std::nullptr_t) noexcept { return !a; }
template <class T, class U>
bool operator==(const Ref<T> &a, const U *b) noexcept { return a.get() == b; }

// Ordering by address, for ordered containers keyed by identity.
template <class T, class U>
std::strong_ordering operator<=>(const Ref<T> &a, const Ref<U> &b) noexcept {
    return std::compare_three_way()(static_cast<const void *>(a.get()), static_cast<const void *>(b.get()));
}

template <class T, class... A>
Ref<T> makeRef(A &&...args) { return Ref<T>(new T(std::forward<A>(args)...)); }

template <class T>
struct std::hash<Ref<T>> {
    std::size_t operator()(const Ref<T> &r) const noexcept { return std::hash<const void *>()(r.get()); }
};
