// Memory environment, library objects and diagnostics of the raster kernel library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// Status cell of the library: the code of the most recent failing step.
// 0 success, 7 memory not available or not lockable. It is atomic so that
// tiles running on several threads may store into it without a data race.
extern std::atomic<int> err_;

// 22: parameters or image geometry that the operation cannot serve (refused
// before any pixel is touched).
enum : int { kRiraOK = 0, kRiraNoMemory = 7, kRiraBadParms = 22 };

// Common base of library objects: every object is allocated through the
// memory environment, zero-filled; a failed allocation yields null (no throw).
class CBaseObject {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Lowest and highest object address ever handed out (diagnostics only).
    static std::atomic<std::uintptr_t> minaddr;
    static std::atomic<std::uintptr_t> maxaddr;

protected:
    static void Record(void* p);
};

// Reference-counted base. Deleting an object whose count is above zero only
// lowers the count; the object is destroyed once the count is zero or less.
class CBaseRef : public CBaseObject {
public:
    CBaseRef() = default;
    virtual ~CBaseRef() = default;

    CBaseRef* Retain();
    void Release();
    int RefCount() const { return refCount; }

    static void operator delete(CBaseRef* p, std::destroying_delete_t) noexcept;
    // Releases storage whose construction did not complete.
    static void operator delete(void* p) noexcept { CBaseObject::operator delete(p); }
    static CBaseRef* Allocate();

protected:
    int refCount = 0;
};

class CMemEnv : public CBaseObject {
public:
    CMemEnv() = default;
    virtual ~CMemEnv() = default;

    virtual bool Valid() const { return true; }
    // Returns a handle (never the address itself) or null.
    virtual void* Allocate(std::size_t size, unsigned char zero);
    virtual void Dispose(void* handle);
    // 0 when the block may be used; a nonzero code refuses the lock.
    virtual int Lock(void* handle) { return 0; }
    virtual void Unlock(void* handle) {}
    virtual void* Ref2Ptr(void* handle) const;

    int Count() const { return count.load(); }

    static void Zero(void* p, std::size_t n);
    static void Copy(void* dst, const void* src, std::size_t n);

    static void* AllocObj(std::size_t size, unsigned char zero);
    static void DisposeObj(void* p);
    static void* AllocDat(std::size_t size, unsigned char zero);
    static void DisposeDat(void* handle);

    static CMemEnv* SetObjectsEnv(CMemEnv* env);
    static CMemEnv* SetDataEnv(CMemEnv* env);
    static void DestroyObjectsEnv();
    static void DestroyDataEnv();

    static long ExCount() { return excount.load(); }
    static void* Mask(void* p);

protected:
    std::atomic<int> count{0};

    static std::atomic<CMemEnv*> objects;
    static std::atomic<CMemEnv*> data;
    static std::atomic<long> excount;
};

// Diagnostic reporters: one line on standard output, then return.
void Verify_(const char* file, unsigned line);
void VerifyR_(const char* file, unsigned line, const char* text);
void VerifyOS_(const char* file, unsigned line);
void Assert_(const char* file, unsigned line);
void AssertR_(const char* file, unsigned line, const char* text);
void AssertOS_(const char* file, unsigned line);
void Notify_(const char* file, unsigned line);
void NotifyR_(const char* file, unsigned line, const char* text);
void NotifyOS_(const char* file, unsigned line);
void NotifyF_(const char* file, unsigned line, double value);
void NotifyN_(const char* file, unsigned line, int value);
void DebugR_(const char* file, unsigned line, const char* text);
void DebugF_(const char* file, unsigned line, double value);
void DebugN_(const char* file, unsigned line, int value);
