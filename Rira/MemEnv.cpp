#include "Rira/MemEnv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

std::atomic<int> err_{0};

namespace {
// Handles are addresses combined with this mask, so that a handle is never
// mistaken for a usable address.
constexpr std::uintptr_t kHandleMask = 0x5A5C3A96u;

// Blocks of 4 MiB and more that need no zeroing (the kernels' scratch images)
// are taken from 2 MiB pages where the system offers them: a fresh block is
// otherwise faulted in 4 KiB at a time, which on a large median costs a good
// part of its work. Zeroed blocks stay lazily zeroed by the system.
void* SystemAlloc(std::size_t size, unsigned char zero)
{
    constexpr std::size_t kPage = std::size_t(2) << 20;
    if (zero)
        return std::calloc(size, 1);
    if (size < 2 * kPage || size > SIZE_MAX - kPage)
        return std::malloc(size);
    const std::size_t whole = (size + kPage - 1) / kPage * kPage;
    void* p = std::aligned_alloc(kPage, whole);
    if (p)
        madvise(p, whole, MADV_HUGEPAGE); // a refusal leaves ordinary pages
    return p;
}
} // namespace

std::atomic<std::uintptr_t> CBaseObject::minaddr{~std::uintptr_t(0)};
std::atomic<std::uintptr_t> CBaseObject::maxaddr{0};

std::atomic<CMemEnv*> CMemEnv::objects{nullptr};
std::atomic<CMemEnv*> CMemEnv::data{nullptr};
std::atomic<long> CMemEnv::excount{0};

void CBaseObject::Record(void* p)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t cur = minaddr.load();
    while (a < cur && !minaddr.compare_exchange_weak(cur, a)) {
    }
    cur = maxaddr.load();
    while (a > cur && !maxaddr.compare_exchange_weak(cur, a)) {
    }
}

void* CBaseObject::operator new(std::size_t size) noexcept
{
    void* p = CMemEnv::AllocObj(size, 1);
    if (p)
        Record(p);
    return p;
}

void CBaseObject::operator delete(void* p) noexcept
{
    if (p)
        CMemEnv::DisposeObj(p);
}

CBaseRef* CBaseRef::Retain()
{
    ++refCount;
    return this;
}

void CBaseRef::Release()
{
    if (--refCount == 0)
        delete this;
}

void CBaseRef::operator delete(CBaseRef* p, std::destroying_delete_t) noexcept
{
    if (!p)
        return;
    if (p->refCount > 0) {
        --p->refCount;
        return;
    }
    p->~CBaseRef();
    CMemEnv::DisposeObj(p);
}

CBaseRef* CBaseRef::Allocate()
{
    return new CBaseRef();
}

void* CMemEnv::Mask(void* p)
{
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) ^ kHandleMask);
}

void* CMemEnv::Allocate(std::size_t size, unsigned char zero)
{
    void* p = SystemAlloc(size, zero);
    if (!p)
        return nullptr;
    ++count;
    return Mask(p);
}

void CMemEnv::Dispose(void* handle)
{
    void* p = Ref2Ptr(handle);
    --count;
    if (p)
        std::free(p);
}

void* CMemEnv::Ref2Ptr(void* handle) const
{
    return Mask(handle);
}

void CMemEnv::Zero(void* p, std::size_t n)
{
    if (n)
        std::memset(p, 0, n);
}

void CMemEnv::Copy(void* dst, const void* src, std::size_t n)
{
    if (n)
        std::memcpy(dst, src, n);
}

void* CMemEnv::AllocObj(std::size_t size, unsigned char zero)
{
    if (CMemEnv* hook = objects.load())
        return hook->Allocate(size, zero);
    void* p = SystemAlloc(size, zero);
    if (p)
        ++excount;
    return p;
}

void CMemEnv::DisposeObj(void* p)
{
    CMemEnv* hook = objects.load();
    if (hook && p != hook)
        hook->Dispose(p);
    --excount;
    std::free(p);
}

void* CMemEnv::AllocDat(std::size_t size, unsigned char zero)
{
    if (CMemEnv* hook = data.load())
        return hook->Allocate(size, zero);
    void* p = SystemAlloc(size, zero);
    if (!p)
        return nullptr;
    ++excount;
    return Mask(p);
}

void CMemEnv::DisposeDat(void* handle)
{
    if (!handle)
        return;
    void* p = Mask(handle);
    if (CMemEnv* hook = data.load())
        hook->Dispose(p);
    --excount;
    std::free(p);
}

CMemEnv* CMemEnv::SetObjectsEnv(CMemEnv* env)
{
    objects.store(env);
    return env;
}

CMemEnv* CMemEnv::SetDataEnv(CMemEnv* env)
{
    data.store(env);
    return env;
}

void CMemEnv::DestroyObjectsEnv()
{
    if (CMemEnv* env = objects.load()) {
        delete env;
        objects.store(nullptr);
    }
}

void CMemEnv::DestroyDataEnv()
{
    if (CMemEnv* env = data.exchange(nullptr))
        delete env;
}

namespace {
bool Silent(int code)
{
    return code == 15 || code == 16 || code == 17;
}
} // namespace

void Verify_(const char* f, unsigned l) { std::printf("\n== Verify: [%s]-[%u]", f, l); }
void VerifyR_(const char* f, unsigned l, const char* t) { std::printf("\n== VerifyR: [%s]-[%u] - [%s]", f, l, t); }
void VerifyOS_(const char* f, unsigned l)
{
    const int e = err_.load();
    if (!Silent(e))
        std::printf("\n== VerifyOS: [%s]-[%u] - Code: [%d]", f, l, e);
}
void Assert_(const char* f, unsigned l) { std::printf("\n== Assert: [%s]-[%u]", f, l); }
void AssertR_(const char* f, unsigned l, const char* t) { std::printf("\n== AssertR: [%s]-[%u] - [%s]", f, l, t); }
void AssertOS_(const char* f, unsigned l)
{
    const int e = err_.load();
    if (!Silent(e))
        std::printf("\n== AssertOS: [%s]-[%u] - Code: [%d]", f, l, e);
}
void Notify_(const char* f, unsigned l) { std::printf("\n-- Notify: [%s]-[%u]", f, l); }
void NotifyR_(const char* f, unsigned l, const char* t) { std::printf("\n-- NotifyR: [%s]-[%u] - [%s]", f, l, t); }
void NotifyOS_(const char* f, unsigned l)
{
    const int e = err_.load();
    if (!Silent(e))
        std::printf("\n-- NotifyOS: [%s]-[%u] - Code: [%d]", f, l, e);
}
void NotifyF_(const char* f, unsigned l, double v) { std::printf("\n-- NotifyF: [%s]-[%u] - [%f]", f, l, v); }
void NotifyN_(const char* f, unsigned l, int v) { std::printf("\n-- NotifyN: [%s]-[%u] - [%d]", f, l, v); }
void DebugR_(const char* f, unsigned l, const char* t) { std::printf("\n== DebugR: [%s]-[%u] - [%s]", f, l, t); }
void DebugF_(const char* f, unsigned l, double v) { std::printf("\n-- DebugF: [%s]-[%u] - [%f]", f, l, v); }
void DebugN_(const char* f, unsigned l, int v) { std::printf("\n-- NotifyN: [%s]-[%u] - [%d]", f, l, v); }
