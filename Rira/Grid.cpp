#include "Rira/Grid.h"

#include <algorithm>
#include <cstring>

namespace {
bool MulOverflows(std::size_t a, std::size_t b, std::size_t* out)
{
    return __builtin_mul_overflow(a, b, out);
}

// Clears the rows of a view of a grid; kRiraNoMemory when the view could not
// be made.
int ZeroRows(const CGrNavigator& v)
{
    if (!v.valid)
        return kRiraNoMemory;
    const std::size_t n = std::size_t(v.width) * std::size_t(v.pixelBytes);
    for (unsigned y = 0; y < v.height; ++y)
        CMemEnv::Zero(v.Row(y), n);
    return 0;
}
} // namespace

// Computes rowBytes and the byte count of `planes` planes; false when the
// request does not fit the address space (it is then refused).
bool CGrid::Layout(unsigned w, unsigned h, std::ptrdiff_t pb, unsigned align, std::size_t planes, std::size_t* bytes)
{
    width = w;
    height = h;
    pixelBytes = pb;
    if (pb <= 0)
        return false;
    std::size_t row = 0;
    if (MulOverflows(std::size_t(pb), w, &row))
        return false;
    if (align) {
        if (row > SIZE_MAX - align)
            return false;
        row = (row + align - 1) / align * align;
    }
    if (row > std::size_t(PTRDIFF_MAX))
        return false;
    rowBytes = std::ptrdiff_t(row);
    std::size_t plane = 0;
    if (MulOverflows(row, h, &plane) || MulOverflows(plane, planes, bytes) || *bytes > std::size_t(PTRDIFF_MAX))
        return false;
    return true;
}

CGrid::CGrid(CMemEnv* env, unsigned w, unsigned h, std::ptrdiff_t pb, unsigned char zero, unsigned align)
{
    ownsBlock = true;
    std::size_t bytes = 0;
    if (!env || !Layout(w, h, pb, align, 1, &bytes))
        return;
    AllocateBlock(env, bytes, zero, align);
}

CGrid::CGrid(const CMemDescriptor& d)
{
    descriptor = d;
    width = unsigned(d.counts[0]);
    height = unsigned(d.counts[1]);
    pixelBytes = d.strides[0];
    rowBytes = d.strides[1];
    valid = d.dimensions == 2;
}

CGrid::CGrid(CMemBlock* b, const CMemDescriptor& d, unsigned char owns)
    : CGrid(d)
{
    block = b;
    ownsBlock = owns != 0;
    valid = true;
}

void CGrid::AllocateBlock(CMemEnv* env, std::size_t bytes, unsigned char zero, unsigned align)
{
    block = new CMemBlock(env, bytes, zero, align ? align : 32);
    if (block && block->Valid()) {
        valid = true;
    } else {
        delete block;
        block = nullptr;
    }
}

CGrid::~CGrid()
{
    if (ownsBlock && block)
        delete block;
    block = nullptr;
    valid = false;
}

unsigned char* CGrid::PixelBase() const
{
    return static_cast<unsigned char*>(block ? block->Base() : descriptor.base);
}

void CGrid::Description(CMemDescriptor& d) const
{
    d = Description();
}

CMemDescriptor CGrid::Description() const
{
    if (!block)
        return descriptor;
    CMemDescriptor d;
    d.Set2D(block->Base(), width, height, pixelBytes, rowBytes, 0, 0);
    return d;
}

int CGrid::Lock()
{
    return block ? block->Lock() : 0;
}

void CGrid::Unlock()
{
    if (block)
        block->Unlock();
}

bool CGrid::Locked() const
{
    return block ? block->Locked() : true;
}

int CGrid::Zero(const CiRect* r)
{
    CiRect whole{0, 0, std::int32_t(width), std::int32_t(height)};
    CiRect c = r ? CiRect::Intersection(whole, *r) : whole;
    if (c.Empty())
        return 0;
    return ZeroRows(CGrNavigator(this, &c));
}

int CGrid::Copy(CGrid* src, const CiRect& srcRect, const CiRect& dstRect)
{
    const CiRect D = CiRect::Intersection(dstRect, {0, 0, std::int32_t(width), std::int32_t(height)});
    if (D.Empty())
        return 0;
    const CiRect S{D.left + srcRect.left - dstRect.left, D.top + srcRect.top - dstRect.top,
                   D.right + srcRect.right - dstRect.right, D.bottom + srcRect.bottom - dstRect.bottom};
    const CiRect srcWhole{0, 0, std::int32_t(src->width), std::int32_t(src->height)};
    if (S.left >= 0 && S.top >= 0 && S.right <= srcWhole.right && S.bottom <= srcWhole.bottom) {
        CGrNavigator sv(src, &S);
        CGrNavigator dv(this, &D);
        if (!sv.valid || !dv.valid)
            return kRiraNoMemory;
        const std::size_t n = std::size_t(dv.width) * std::size_t(dv.pixelBytes);
        for (unsigned y = 0; y < dv.height; ++y)
            CMemEnv::Copy(dv.Row(y), sv.Row(y), n);
        return 0;
    }
    const CiRect C = CiRect::Intersection(S, srcWhole);
    const int dx = C.left - S.left, dy = C.top - S.top;
    CGrNavigator sv(src, &C);
    CGrNavigator dv(this, &D);
    if (!sv.valid || !dv.valid)
        return kRiraNoMemory;
    const int cw = int(sv.width), ch = int(sv.height);
    const std::size_t pb = std::size_t(pixelBytes);
    for (int r = 0; r < int(dv.height); ++r) {
        const int sy = std::clamp(r - dy, 0, ch - 1);
        unsigned char* drow = dv.Row(unsigned(r));
        const unsigned char* srow = sv.Row(unsigned(sy));
        if (pb == 1) {
            const int w = int(dv.width);
            const int lead = std::min(dx, w);
            std::memset(drow, srow[0], std::size_t(lead));
            const int mid = std::min(cw, w - lead);
            std::memcpy(drow + lead, srow, std::size_t(mid));
            if (lead + mid < w)
                std::memset(drow + lead + mid, srow[cw - 1], std::size_t(w - lead - mid));
            continue;
        }
        for (int c = 0; c < int(dv.width); ++c) {
            const int sx = std::clamp(c - dx, 0, cw - 1);
            std::memcpy(drow + std::ptrdiff_t(c) * dv.pixelBytes, srow + std::ptrdiff_t(sx) * sv.pixelBytes, pb);
        }
    }
    return 0;
}

int CGrid::Swap(CGrid* other, const CiRect& otherRect, const CiRect& thisRect)
{
    CiRect D = CiRect::Intersection(thisRect, {0, 0, std::int32_t(width), std::int32_t(height)});
    const CiRect S{D.left + otherRect.left - thisRect.left, D.top + otherRect.top - thisRect.top,
                   D.right + otherRect.right - thisRect.right, D.bottom + otherRect.bottom - thisRect.bottom};
    const CiRect C = CiRect::Intersection(S, {0, 0, std::int32_t(other->width), std::int32_t(other->height)});
    D.left += C.left - S.left;
    D.top += C.top - S.top;
    D.right += C.right - S.right;
    D.bottom += C.bottom - S.bottom;
    if (D.Empty())
        return 0;
    CGrNavigator ov(other, &C);
    CGrNavigator tv(this, &D);
    if (!ov.valid || !tv.valid)
        return kRiraNoMemory;
    const std::size_t n = std::size_t(tv.width) * std::size_t(tv.pixelBytes);
    for (unsigned y = 0; y < tv.height && y < ov.height; ++y) {
        unsigned char* a = tv.Row(y);
        unsigned char* b = ov.Row(y);
        for (std::size_t i = 0; i < n; ++i)
            std::swap(a[i], b[i]);
    }
    return 0;
}

CGridP::CGridP(CMemEnv* env, unsigned w, unsigned h, unsigned np, std::ptrdiff_t pb, unsigned char zero,
               unsigned align)
{
    ownsBlock = true;
    planes = np;
    std::size_t bytes = 0;
    if (!env || !Layout(w, h, pb, align, np, &bytes))
        return;
    planeBytes = rowBytes * std::ptrdiff_t(h);
    AllocateBlock(env, bytes, zero, align);
}

CGridP::CGridP(const CMemDescriptor& d)
    : CGrid(d)
{
    planes = unsigned(d.counts[2]);
    planeBytes = d.strides[2];
    valid = true;
}

CGridP::CGridP(CMemBlock* b, const CMemDescriptor& d, unsigned char owns)
    : CGrid(b, d, owns)
{
    planes = unsigned(d.counts[2]);
    planeBytes = d.strides[2];
}

int CGridP::Zero(const CiRect* r)
{
    CiRect whole{0, 0, std::int32_t(width), std::int32_t(height)};
    CiRect c = r ? CiRect::Intersection(whole, *r) : whole;
    if (c.Empty())
        return 0;
    for (unsigned p = 0; p < planes; ++p)
        if (const int code = ZeroRows(CGrNavigator(this, p, &c)))
            return code;
    return 0;
}

int CGridP::Copy(CGridP* src, const CiRect& srcRect, const CiRect& dstRect)
{
    CGrNavigator sAll(src, nullptr);
    CGrNavigator dAll(this, nullptr);
    if (!sAll.valid || !dAll.valid)
        return kRiraNoMemory;
    for (unsigned p = 0; p < planes; ++p) {
        CMemDescriptor sd, dd;
        sd.Set2D(sAll.base + std::ptrdiff_t(p) * src->planeBytes, src->width, src->height, src->pixelBytes,
                 src->rowBytes, 0, 0);
        dd.Set2D(dAll.base + std::ptrdiff_t(p) * planeBytes, width, height, pixelBytes, rowBytes, 0, 0);
        CGrid sg(sd);
        CGrid dg(dd);
        const int code = dg.Copy(&sg, srcRect, dstRect);
        err_ = code;
        if (code)
            return code;
    }
    return 0;
}

CGrNavigator::CGrNavigator(void* b, std::ptrdiff_t rb, std::ptrdiff_t pb, unsigned w, unsigned h)
    : base(static_cast<unsigned char*>(b))
    , rowBytes(rb)
    , pixelBytes(pb)
    , width(w)
    , height(h)
    , valid(true)
{
}

void CGrNavigator::Clip(const CiRect* r)
{
    valid = true;
    if (!r)
        return;
    const CiRect c = CiRect::Intersection(*r, {0, 0, std::int32_t(width), std::int32_t(height)});
    if (c.Empty()) {
        valid = false;
        width = height = 0;
        return;
    }
    base += std::ptrdiff_t(c.left) * pixelBytes + std::ptrdiff_t(c.top) * rowBytes;
    width = unsigned(c.right - c.left);
    height = unsigned(c.bottom - c.top);
}

CGrNavigator::CGrNavigator(const CMemDescriptor& d, const CiRect* r)
{
    base = static_cast<unsigned char*>(d.base);
    pixelBytes = d.strides[0];
    rowBytes = d.strides[1];
    width = unsigned(d.counts[0]);
    height = unsigned(d.counts[1]);
    Clip(r);
    if (d.dimensions == 3 && valid) {
        planes = unsigned(d.counts[2]);
        planeBytes = d.strides[2];
    }
}

CGrNavigator::CGrNavigator(const CMemDescriptor& d, unsigned p, const CiRect* r)
{
    base = static_cast<unsigned char*>(d.base) + std::ptrdiff_t(p) * d.strides[2];
    pixelBytes = d.strides[0];
    rowBytes = d.strides[1];
    width = unsigned(d.counts[0]);
    height = unsigned(d.counts[1]);
    Clip(r);
}

CGrNavigator::CGrNavigator(const CGrNavigator* o, const CiRect* r)
{
    base = o->base;
    rowBytes = o->rowBytes;
    pixelBytes = o->pixelBytes;
    planeBytes = o->planeBytes;
    planes = o->planes;
    width = o->width;
    height = o->height;
    Clip(r);
    if (!o->valid)
        valid = false;
}

CGrNavigator::CGrNavigator(const CGrNavigator* o, unsigned p, const CiRect* r)
{
    base = o->base + std::ptrdiff_t(p) * o->planeBytes;
    rowBytes = o->rowBytes;
    pixelBytes = o->pixelBytes;
    width = o->width;
    height = o->height;
    Clip(r);
    if (!o->valid)
        valid = false;
}

void CGrNavigator::FromGrid(CGrid* g, const CiRect* r, bool allPlanes, unsigned plane)
{
    if (!g || !g->valid || g->Lock() != 0) {
        valid = false;
        return;
    }
    base = g->PixelBase();
    rowBytes = g->rowBytes;
    pixelBytes = g->pixelBytes;
    width = g->width;
    height = g->height;
    if (CGridP* gp = dynamic_cast<CGridP*>(g)) {
        if (allPlanes) {
            planes = gp->planes;
            planeBytes = gp->planeBytes;
        } else {
            base += std::ptrdiff_t(plane) * gp->planeBytes;
        }
    }
    Clip(r);
    if (!valid) {
        g->Unlock();
        return;
    }
    grid = g;
}

CGrNavigator::CGrNavigator(CGrid* g, const CiRect* r)
{
    FromGrid(g, r, false, 0);
}

CGrNavigator::CGrNavigator(CGridP* g, const CiRect* r)
{
    FromGrid(g, r, true, 0);
}

CGrNavigator::CGrNavigator(CGridP* g, unsigned p, const CiRect* r)
{
    FromGrid(g, r, false, p);
}

CGrNavigator::CGrNavigator(CMemEnv* env, unsigned w, unsigned h, std::ptrdiff_t pb, unsigned np, unsigned char zero,
                           unsigned align)
{
    CGridP* g = new CGridP(env, w, h, np ? np : 1, pb, zero, align);
    if (g && g->Valid() && g->Lock() == 0) {
        base = g->PixelBase();
        rowBytes = g->RowBytes();
        pixelBytes = pb;
        planeBytes = np > 1 ? g->PlaneBytes() : 0;
        width = w;
        height = h;
        planes = np ? np : 1;
        grid = g;
        valid = true;
        ownsGrid = true;
        return;
    }
    delete g;
}

CGrNavigator::CGrNavigator(const CGrNavigator& o)
    : CBaseObject()
    , base(o.base)
    , rowBytes(o.rowBytes)
    , pixelBytes(o.pixelBytes)
    , planeBytes(o.planeBytes)
    , width(o.width)
    , height(o.height)
    , planes(o.planes)
    , valid(o.valid)
{
}

CGrNavigator::~CGrNavigator()
{
    if (valid && grid)
        grid->Unlock();
    if (ownsGrid)
        delete grid;
    grid = nullptr;
    valid = false;
}

void CGrNavigator::Inset(unsigned l, unsigned t, unsigned r, unsigned b)
{
    base += std::ptrdiff_t(t) * rowBytes + std::ptrdiff_t(l) * pixelBytes;
    width -= l + r;
    height -= t + b;
}

void CGrNavigator::Copy(const CGrNavigator& src, const CiRect* srcRect, const CiRect* dstRect) const
{
    if (dstRect) {
        CGrNavigator sub(this, dstRect);
        if (sub.valid)
            sub.Copy(src, srcRect, nullptr);
        return;
    }
    if (srcRect) {
        CGrNavigator sub(&src, srcRect);
        if (sub.valid)
            Copy(sub, nullptr, nullptr);
        return;
    }
    const std::size_t n = std::size_t(width) * std::size_t(pixelBytes);
    for (unsigned y = 0; y < height; ++y)
        CMemEnv::Copy(Row(y), src.Row(y), n);
}

void CGrNavigator::Zero(const CiRect* r) const
{
    if (r) {
        CGrNavigator sub(this, r);
        if (sub.valid)
            sub.Zero(nullptr);
        return;
    }
    if (planes <= 1) {
        const std::size_t n = std::size_t(width) * std::size_t(pixelBytes);
        for (unsigned y = 0; y < height; ++y)
            CMemEnv::Zero(Row(y), n);
        return;
    }
    for (unsigned p = 0; p < planes; ++p) {
        CGrNavigator sub(this, p, nullptr);
        sub.Zero(nullptr);
    }
}

CGrLock::CGrLock(CGrid* g)
    : grid(g)
{
    locked = !g || g->Lock() == 0;
}

CGrLock::~CGrLock()
{
    if (locked && grid)
        grid->Unlock();
}
