#include "Rira/MemBlock.h"

#include <cstdlib>

CMemDescriptor::CMemDescriptor(const CMemBlock* block)
    : CMemDescriptor(block->Description())
{
}

namespace {
std::size_t Span(std::ptrdiff_t stride, std::size_t count)
{
    const std::size_t s = stride < 0 ? std::size_t(-stride) : std::size_t(stride);
    return s * count;
}
} // namespace

void CMemDescriptor::Set1D(void* b, std::size_t c0, std::ptrdiff_t s0, std::size_t sz, std::size_t off)
{
    base = b;
    offset = off;
    dimensions = 1;
    counts[0] = c0;
    strides[0] = s0;
    size = sz ? sz : Span(s0, c0);
}

void CMemDescriptor::Set2D(void* b, std::size_t c0, std::size_t c1, std::ptrdiff_t s0, std::ptrdiff_t s1,
                           std::size_t sz, std::size_t off)
{
    base = b;
    offset = off;
    dimensions = 2;
    counts[0] = c0;
    counts[1] = c1;
    strides[0] = s0;
    strides[1] = s1;
    size = sz ? sz : Span(s1, c1);
}

void CMemDescriptor::Set3D(void* b, std::size_t c0, std::size_t c1, std::size_t c2, std::ptrdiff_t s0,
                           std::ptrdiff_t s1, std::ptrdiff_t s2, std::size_t sz, std::size_t off)
{
    base = b;
    offset = off;
    dimensions = 3;
    counts[0] = c0;
    counts[1] = c1;
    counts[2] = c2;
    strides[0] = s0;
    strides[1] = s1;
    strides[2] = s2;
    size = sz ? sz : Span(s2, c2);
}

namespace {
std::size_t LowestBit(std::size_t a)
{
    return a & (~a + 1);
}
} // namespace

CMemBlock::CMemBlock(CMemEnv* e, std::size_t sz, unsigned char zero, std::size_t align)
{
    refCount = 0;
    zeroPending = zero != 0;
    ownsMemory = true;
    size = sz;
    alignment = align ? LowestBit(align) : 16;
    env = e;
    valid = AllocateOwn(sz, zero) == 0;
}

CMemBlock::CMemBlock(CMemEnv* e, void* h, const CMemDescriptor& d)
{
    valid = true;
    ownsMemory = false;
    handle = h;
    base = d.base;
    wrapBase = d.base;
    size = d.size;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(d.base);
    alignment = a ? LowestBit(a) : 16;
    env = e;
}

CMemBlock::~CMemBlock()
{
    if (ownsMemory) {
        if (handle)
            env->Dispose(handle);
        handle = nullptr;
        base = nullptr;
        valid = false;
    }
}

int CMemBlock::AllocateOwn(std::size_t sz, unsigned char zero)
{
    lockCount = 0;
    zeroPending = zero != 0;
    size = sz;
    base = nullptr;
    alignment = LowestBit(alignment);
    handle = nullptr;
    // An overflowing request is refused rather than wrapped.
    if (sz > SIZE_MAX - alignment)
        return kRiraNoMemory;
    handle = env->Allocate(sz + alignment, zero);
    return handle ? 0 : kRiraNoMemory;
}

int CMemBlock::Allocate(std::size_t sz, unsigned char zero)
{
    return AllocateOwn(sz, zero);
}

void CMemBlock::Free()
{
    if (handle) {
        env->Dispose(handle);
        handle = nullptr;
        base = nullptr;
    }
}

CMemDescriptor CMemBlock::Description() const
{
    CMemDescriptor d;
    std::size_t off = 0;
    if (base && handle) {
        off = std::size_t(static_cast<unsigned char*>(base) - static_cast<unsigned char*>(env->Ref2Ptr(handle)));
    }
    d.Set1D(base, size, 1, size, off);
    d.size = size;
    return d;
}

int CMemBlock::Zero()
{
    if (lockCount != 0 && base)
        CMemEnv::Zero(base, size);
    else
        zeroPending = true;
    return 0;
}

int CMemBlock::Lock()
{
    if (lockCount > 0) {
        ++lockCount;
        zeroPending = false;
        return 0;
    }
    const int code = env->Lock(handle);
    err_ = code;
    if (code)
        return code;
    lockCount = 1;
    if (!ownsMemory && !handle) {
        base = wrapBase;
    } else {
        unsigned char* p = static_cast<unsigned char*>(env->Ref2Ptr(handle));
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + alignment;
        base = p + alignment - (a % alignment);
    }
    if (zeroPending) {
        zeroPending = false;
        Zero();
    }
    return 0;
}

void CMemBlock::Unlock()
{
    --lockCount;
    if (lockCount == 0) {
        env->Unlock(handle);
        base = nullptr;
    }
}

int CMemBlock::Resize(std::size_t newSize, unsigned char keep, unsigned char zero)
{
    CLock lock(this);
    if (!lock.locked)
        return kRiraNoMemory;
    if (newSize == size) {
        if (zero && !keep)
            Zero();
        return 0;
    }
    if (newSize > SIZE_MAX - alignment)
        return kRiraNoMemory;
    void* h = env->Allocate(newSize + alignment, 0);
    if (!h)
        return kRiraNoMemory;
    const int code = env->Lock(h);
    err_ = code;
    if (code) {
        env->Dispose(h);
        return code;
    }
    unsigned char* p = static_cast<unsigned char*>(env->Ref2Ptr(h));
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p) + alignment;
    unsigned char* nb = p + alignment - (a % alignment);
    std::size_t n = 0;
    if (keep) {
        n = newSize < size ? newSize : size;
        CMemEnv::Copy(nb, base, n);
    }
    if (zero && n < newSize)
        CMemEnv::Zero(nb + n, newSize - n);
    env->Unlock(h);
    lock.locked = false;
    Unlock();
    if (handle)
        env->Dispose(handle);
    handle = h;
    base = nullptr;
    size = newSize;
    return 0;
}

CLock::CLock(CMemBlock* b)
    : block(b)
{
    locked = !b || b->Lock() == 0;
}

CLock::~CLock()
{
    if (locked && block)
        block->Unlock();
}

CNavigator::CNavigator(const CMemDescriptor& d)
    : CLock(nullptr)
    , descriptor(d)
{
}

CNavigator::CNavigator(CMemBlock* b)
    : CLock(b)
{
    if (locked && b)
        descriptor = b->Description();
}
