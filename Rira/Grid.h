// Grids (owned or wrapped pixel rectangles) and grid navigators (views).
#pragma once

#include "Rira/MemBlock.h"
#include "Rira/Rect.h"

#include <cstddef>
#include <cstdint>

// Four-float pixel (float ARGB).
struct alignas(16) CFloat4 {
    float v[4];
};

class CGrid : public CBaseObject {
public:
    CGrid(CMemEnv* env, unsigned width, unsigned height, std::ptrdiff_t pixelBytes, unsigned char zero, unsigned align);
    explicit CGrid(const CMemDescriptor& d);
    CGrid(CMemBlock* block, const CMemDescriptor& d, unsigned char ownsBlock);
    virtual ~CGrid();

    virtual void Description(CMemDescriptor& d) const;
    virtual CMemDescriptor Description() const;
    virtual int Lock();
    virtual void Unlock();
    virtual bool Locked() const;
    virtual bool Unlocked() const { return !Locked(); }
    virtual int Zero(const CiRect* r);

    int Copy(CGrid* src, const CiRect& srcRect, const CiRect& dstRect);
    int Swap(CGrid* other, const CiRect& otherRect, const CiRect& thisRect);

    bool Valid() const { return valid; }
    unsigned Width() const { return width; }
    unsigned Height() const { return height; }
    std::ptrdiff_t PixelBytes() const { return pixelBytes; }
    std::ptrdiff_t RowBytes() const { return rowBytes; }
    CMemBlock* Block() const { return block; }
    unsigned char* PixelBase() const; // address of pixel (0, 0) while locked

protected:
    CGrid() = default;
    bool Layout(unsigned w, unsigned h, std::ptrdiff_t pb, unsigned align, std::size_t planes, std::size_t* bytes);
    // A new owned block of `bytes` (alignment 32 when `align` is 0); the grid
    // is valid when it could be had.
    void AllocateBlock(CMemEnv* env, std::size_t bytes, unsigned char zero, unsigned align);

    CMemBlock* block = nullptr;
    CMemDescriptor descriptor;
    unsigned width = 0;
    unsigned height = 0;
    std::ptrdiff_t pixelBytes = 0;
    std::ptrdiff_t rowBytes = 0;
    bool valid = false;
    bool ownsBlock = false;

    friend class CGrNavigator;
};

class CGridP : public CGrid {
public:
    CGridP(CMemEnv* env, unsigned width, unsigned height, unsigned planes, std::ptrdiff_t pixelBytes,
           unsigned char zero, unsigned align);
    explicit CGridP(const CMemDescriptor& d);
    CGridP(CMemBlock* block, const CMemDescriptor& d, unsigned char ownsBlock);

    int Zero(const CiRect* r) override;
    int Copy(CGridP* src, const CiRect& srcRect, const CiRect& dstRect);

    unsigned Planes() const { return planes; }
    std::ptrdiff_t PlaneBytes() const { return planeBytes; }

protected:
    unsigned planes = 1;
    std::ptrdiff_t planeBytes = 0;

    friend class CGrNavigator;
};

template <class T, unsigned N = 1>
class CGridT : public CGrid {
public:
    using CGrid::CGrid;
};

// A view of pixels: base, strides and extent. A view made from a grid holds
// one lock of that grid while it lives; copies never hold a lock.
class CGrNavigator : public CBaseObject {
public:
    CGrNavigator() = default;
    CGrNavigator(void* base, std::ptrdiff_t rowBytes, std::ptrdiff_t pixelBytes, unsigned width, unsigned height);
    CGrNavigator(const CMemDescriptor& d, const CiRect* r);
    CGrNavigator(const CMemDescriptor& d, unsigned plane, const CiRect* r);
    CGrNavigator(const CGrNavigator* other, const CiRect* r);
    CGrNavigator(const CGrNavigator* other, unsigned plane, const CiRect* r);
    CGrNavigator(CGrid* grid, const CiRect* r);
    CGrNavigator(CGridP* grid, const CiRect* r);
    CGrNavigator(CGridP* grid, unsigned plane, const CiRect* r);
    CGrNavigator(CMemEnv* env, unsigned width, unsigned height, std::ptrdiff_t pixelBytes, unsigned planes,
                 unsigned char zero, unsigned align);
    CGrNavigator(const CGrNavigator& o);
    CGrNavigator& operator=(const CGrNavigator&) = delete;
    virtual ~CGrNavigator();

    void Inset(unsigned left, unsigned top, unsigned right, unsigned bottom);
    void Copy(const CGrNavigator& src, const CiRect* srcRect, const CiRect* dstRect) const;
    void Zero(const CiRect* r) const;

    unsigned char* Pixel(unsigned x, unsigned y, unsigned plane = 0) const
    {
        return base + std::ptrdiff_t(y) * rowBytes + std::ptrdiff_t(x) * pixelBytes + std::ptrdiff_t(plane) * planeBytes;
    }
    unsigned char* Row(unsigned y) const { return base + std::ptrdiff_t(y) * rowBytes; }

    CGrid* grid = nullptr;
    unsigned char* base = nullptr;
    std::ptrdiff_t rowBytes = 0;
    std::ptrdiff_t pixelBytes = 0;
    std::ptrdiff_t planeBytes = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned planes = 1;
    bool valid = false;
    bool ownsGrid = false;

protected:
    void Clip(const CiRect* r);
    void FromGrid(CGrid* g, const CiRect* r, bool allPlanes, unsigned plane);
};

template <class T>
class CGrNavigatorTC : public CGrNavigator {
public:
    using CGrNavigator::CGrNavigator;
    CGrNavigatorTC(const CGrNavigator& o)
        : CGrNavigator(o)
    {
    }
    T* RowT(unsigned y) const { return reinterpret_cast<T*>(Row(y)); }
    T& At(unsigned x, unsigned y) const { return *reinterpret_cast<T*>(Pixel(x, y)); }
};

template <class T, unsigned N = 1>
class CGrNavigatorT : public CGrNavigatorTC<T> {
public:
    using CGrNavigatorTC<T>::CGrNavigatorTC;
    CGrNavigatorT(const CGrNavigator& o)
        : CGrNavigatorTC<T>(o)
    {
    }

    // Plane p of this view becomes element c + p of each chunky pixel.
    void CopyToChunky(const CGrNavigator& chunky, unsigned c) const
    {
        for (unsigned p = 0; p < this->planes; ++p)
            for (unsigned y = 0; y < this->height; ++y)
                for (unsigned x = 0; x < this->width; ++x) {
                    const T* s = reinterpret_cast<const T*>(this->base + std::ptrdiff_t(p) * this->planeBytes +
                                                            std::ptrdiff_t(y) * this->rowBytes) + x;
                    T* d = reinterpret_cast<T*>(chunky.Pixel(x, y)) + c + p;
                    *d = *s;
                }
    }
    void CopyFromChunky(const CGrNavigator& chunky, unsigned c) const
    {
        for (unsigned p = 0; p < this->planes; ++p)
            for (unsigned y = 0; y < this->height; ++y)
                for (unsigned x = 0; x < this->width; ++x) {
                    T* d = reinterpret_cast<T*>(this->base + std::ptrdiff_t(p) * this->planeBytes +
                                                std::ptrdiff_t(y) * this->rowBytes) + x;
                    const T* s = reinterpret_cast<const T*>(chunky.Pixel(x, y)) + c + p;
                    *d = *s;
                }
    }
};

class CGrLock {
public:
    explicit CGrLock(CGrid* g);
    virtual ~CGrLock();
    CGrLock(const CGrLock&) = delete;
    CGrLock& operator=(const CGrLock&) = delete;

    bool locked = false;
    CGrid* grid = nullptr;
};
