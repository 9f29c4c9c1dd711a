// Memory blocks, memory descriptors and lock guards.
#pragma once

#include "Rira/MemEnv.h"

#include <cstddef>
#include <cstdint>

class CMemBlock;

// Layout of a piece of memory in one, two or three dimensions. Strides are
// signed and pointer-sized (a row distance may be negative); sizes are size_t.
struct CMemDescriptor {
    void* base = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    unsigned dimensions = 0;
    std::ptrdiff_t strides[3] = {0, 0, 0};
    std::size_t counts[3] = {0, 0, 0};

    CMemDescriptor() = default;
    CMemDescriptor(const CMemDescriptor&) = default;
    CMemDescriptor& operator=(const CMemDescriptor&) = default;
    explicit CMemDescriptor(const CMemBlock* block);

    void Set1D(void* base, std::size_t count0, std::ptrdiff_t stride0, std::size_t size, std::size_t offset);
    void Set2D(void* base, std::size_t count0, std::size_t count1, std::ptrdiff_t stride0, std::ptrdiff_t stride1,
               std::size_t size, std::size_t offset);
    void Set3D(void* base, std::size_t count0, std::size_t count1, std::size_t count2, std::ptrdiff_t stride0,
               std::ptrdiff_t stride1, std::ptrdiff_t stride2, std::size_t size, std::size_t offset);
};

// A reference-counted buffer obtained from a CMemEnv; its data has an
// (aligned) address only while the block is locked.
class CMemBlock : public CBaseRef {
public:
    CMemBlock(CMemEnv* env, std::size_t size, unsigned char zero, std::size_t alignment);
    CMemBlock(CMemEnv* env, void* handle, const CMemDescriptor& d);
    ~CMemBlock() override;

    virtual int Allocate(std::size_t size, unsigned char zero);
    virtual void Free();
    virtual bool Valid() const { return valid; }
    virtual bool Unlocked() const { return lockCount == 0; }
    virtual bool Locked() const { return lockCount != 0; }
    virtual bool IsZero() const { return zeroPending; }
    virtual CMemDescriptor Description() const;
    virtual int Zero();
    virtual int Lock();
    virtual void Unlock();
    virtual int Resize(std::size_t size, unsigned char keep, unsigned char zero);

    void* Base() const { return base; }
    std::size_t Size() const { return size; }
    std::size_t Alignment() const { return alignment; }
    int LockCount() const { return lockCount; }
    void* Handle() const { return handle; }
    CMemEnv* Env() const { return env; }

protected:
    int AllocateOwn(std::size_t size, unsigned char zero);

    bool valid = false;
    bool zeroPending = false;
    bool ownsMemory = false;
    int lockCount = 0;
    void* handle = nullptr;
    void* base = nullptr;
    std::size_t size = 0;
    std::size_t alignment = 1;
    CMemEnv* env = nullptr;
    void* wrapBase = nullptr; // caller memory of a wrapping block
};

// A block whose sizes count elements of T.
template <class T>
class CMemBlockT : public CMemBlock {
public:
    CMemBlockT(CMemEnv* env, std::size_t bytes, unsigned char zero, std::size_t alignment)
        : CMemBlock(env, bytes, zero, alignment)
    {
    }
    int Resize(std::size_t count, unsigned char keep, unsigned char zero) override
    {
        if (count > SIZE_MAX / sizeof(T))
            return kRiraNoMemory;
        return CMemBlock::Resize(count * sizeof(T), keep, zero);
    }
    CMemDescriptor Description() const override
    {
        CMemDescriptor d;
        d.Set1D(Base(), size / sizeof(T), sizeof(T), 0, 0);
        return d;
    }
};

// Keeps a block locked for the guard's lifetime.
class CLock {
public:
    explicit CLock(CMemBlock* block);
    virtual ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    bool locked = false;
    CMemBlock* block = nullptr;
};

// A lock guard that also carries the block's descriptor.
class CNavigator : public CLock {
public:
    explicit CNavigator(const CMemDescriptor& d);
    explicit CNavigator(CMemBlock* block);

    CMemDescriptor descriptor;
};
