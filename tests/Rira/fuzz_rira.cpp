// Fuzz target: image and parameter records of the entry points and of the
// Gaussian and bilateral filters, over memory that the records describe.
#include "Rira/Bilateral.h"
#include "Rira/Gaussian.h"
#include "Rira/RiraInterface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t u8()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    std::int32_t i8() { return std::int8_t(u8()); }
    std::uint16_t u16() { return std::uint16_t(u8() | u8() << 8); }
    float f32()
    {
        std::uint32_t v = std::uint32_t(u8()) | std::uint32_t(u8()) << 8 | std::uint32_t(u8()) << 16 |
                          std::uint32_t(u8()) << 24;
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

// One image whose memory covers exactly what its record describes.
struct Image {
    std::vector<CFloat4> store;
    CRiraImage rec;
    Image(Reader& r, int w, int h, int pb, int planes)
    {
        const int extra = r.u8() % 3 * 4;         // padding at the row end
        const int offset = r.u8() & 1 ? r.u8() % 16 : 0; // misaligned starts
        const bool flip = r.u8() % 4 == 0;        // negative row distance
        const std::int32_t rowBytes = w * pb + extra;
        const std::int32_t planeBytes = rowBytes * h;
        const std::size_t bytes = std::size_t(planeBytes) * planes + std::size_t(offset) + 16;
        store.resize(bytes / 16 + 1);
        unsigned char* mem = reinterpret_cast<unsigned char*>(store.data());
        for (std::size_t i = 0; i < bytes; ++i)
            mem[i] = r.n ? r.u8() : (unsigned char)(i * 37);
        unsigned char* base = mem + offset;
        std::int32_t rb = rowBytes;
        if (flip && planes == 1) {
            base += std::ptrdiff_t(rowBytes) * (h - 1);
            rb = -rowBytes;
        }
        rec = CRiraImage(base, rb, pb, planeBytes, w, h, planes);
    }
};

const int kPixelBytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 16)
        return 0;
    Reader r{data, size};
    const unsigned op = r.u8() % 9;
    const int w = 1 + r.u8() % 40, h = 1 + r.u8() % 40;
    const int pb = kPixelBytes[r.u8() % 10];
    const int planes = 1 + r.u8() % 4;
    CRiraInwardBlurParms ip;
    ip.insetLeft = r.i8() % 12;
    ip.insetTop = r.i8() % 12;
    ip.insetRight = r.i8() % 12;
    ip.insetBottom = r.i8() % 12;
    ip.threshold = std::int32_t(r.u16()) - 100;
    ip.repairOption = r.u8() % 5;
    ip.isophotes = r.u8() & 1;
    ip.blendThroughMask = r.u8() & 1;
    const int mpb = kPixelBytes[r.u8() % 5];
    const int rw = std::max(1, w - std::max(0, ip.insetLeft) - std::max(0, ip.insetRight));
    const int rh = std::max(1, h - std::max(0, ip.insetTop) - std::max(0, ip.insetBottom));
    switch (op) {
    case 0:
    case 1:
    case 2: {
        Image s(r, w, h, pb, planes), d(r, rw, rh, pb, planes), m(r, rw, rh, mpb, 1);
        if (op == 0)
            RiraInwardBlur8(ip, s.rec, d.rec, m.rec);
        else if (op == 1)
            RiraInwardBlur16(ip, s.rec, d.rec, m.rec);
        else
            RiraInwardBlur32(ip, s.rec, d.rec, m.rec);
        break;
    }
    case 3: {
        Image a(r, w, h, pb, planes), b(r, w, h, pb, planes), d(r, rw, rh, pb, planes), m(r, rw, rh, mpb, 1);
        const unsigned which = r.u8() % 4;
        if (which == 0)
            RiraAutoFix8(ip, a.rec, b.rec, d.rec, m.rec);
        else if (which == 1)
            RiraAutoFix16(ip, a.rec, b.rec, d.rec, m.rec);
        else if (which == 2)
            RiraAutoFix32(ip, a.rec, b.rec, d.rec, m.rec);
        else
            RiraAutoFix8(ip, a.rec, b.rec, d.rec);
        break;
    }
    case 4: {
        CRiraAutoFixParms ap;
        ap.bounds = Rect{std::int16_t(r.i8()), std::int16_t(r.i8()), std::int16_t(r.i8()), std::int16_t(r.i8())};
        ap.point = Point{std::int16_t(r.i8()), std::int16_t(r.i8())};
        ap.softness = r.f32();
        ap.size = std::int32_t(r.u16()) - 1000;
        ap.channel = r.i8();
        ap.threshold = std::int32_t(r.u16()) - 100;
        ap.connectEdges = r.u8() & 1;
        ap.blurOnly = r.u8() & 1;
        const int bw = std::max(1, ap.bounds.right - ap.bounds.left), bh = std::max(1, ap.bounds.bottom - ap.bounds.top);
        Image img(r, w, h, pb, planes), second(r, bw, bh, pb, planes), mask(r, bw, bh, mpb, 1);
        const unsigned flags = r.u8();
        const CRiraImage* sp = flags & 1 ? &second.rec : nullptr;
        const CRiraImage* mp = flags & 2 ? &mask.rec : nullptr;
        if (flags & 4)
            RiraAutoFix8(ap, img.rec, sp, mp);
        else if (flags & 8)
            RiraAutoFix16(ap, img.rec, sp, mp);
        else
            RiraAutoFix32(ap, img.rec, sp, mp);
        break;
    }
    case 5: {
        Image m(r, w, h, pb, 1);
        RiraDabMask(m.rec, r.f32(), r.f32(), r.f32());
        break;
    }
    case 6: {
        Image img(r, w, h, pb, planes);
        int x = 0, y = 0;
        const int ww = r.i8(), hh = r.i8();
        const unsigned which = r.u8() % 3;
        if (which == 0)
            RiraFindSmooth8(img.rec, ww, hh, x, y);
        else if (which == 1)
            RiraFindSmooth16(img.rec, ww, hh, x, y);
        else
            RiraFindSmooth32(img.rec, ww, hh, x, y);
        break;
    }
    case 7: {
        CMemEnv env;
        CGaussian::CParms gp(&env);
        gp.radiusX = r.f32();
        gp.radiusY = r.f32();
        gp.passes = r.u8() % 6;
        gp.scale = r.u16() + (r.u8() & 1 ? 65536u : 0u);
        gp.dither = r.u8() & 1;
        const int dw = 1 + r.u8() % 20, dh = 1 + r.u8() % 20;
        std::vector<std::uint16_t> s16(std::size_t(w) * h), d16(std::size_t(dw) * dh);
        std::vector<unsigned char> s8(std::size_t(w) * h), d8(std::size_t(dw) * dh);
        for (auto& v : s16)
            v = r.u16();
        for (auto& v : s8)
            v = r.u8();
        CGaussian::View16 sv16(s16.data(), w * 2, 2, unsigned(w), unsigned(h)), dv16(d16.data(), dw * 2, 2, unsigned(dw),
                                                                                        unsigned(dh));
        CGaussian::View8 sv8(s8.data(), w, 1, unsigned(w), unsigned(h)), dv8(d8.data(), dw, 1, unsigned(dw), unsigned(dh));
        if (std::isfinite(gp.radiusX) && std::isfinite(gp.radiusY) && gp.radiusX < 64 && gp.radiusY < 64) {
            CGaussian::GaussianBlur(gp, sv16, dv16);
            CGaussian::GaussianBlur(gp, sv8, dv16);
            CGaussian::GaussianBlur(gp, sv8, dv8);
            CGaussian::Variance(gp, sv8, dv8, nullptr);
        } else {
            CGaussian::GaussianBlur(gp, sv8, dv8); // refused before any work
        }
        break;
    }
    default: {
        CMemEnv env;
        CBilateral::CParms bp;
        bp.env = &env;
        bp.radius = r.f32();
        bp.tolerance = r.f32();
        bp.enabled = r.u8() & 1;
        const int dw = 1 + r.u8() % 20, dh = 1 + r.u8() % 20;
        std::vector<CFloat4> s(std::size_t(w) * h), d(std::size_t(dw) * dh);
        for (auto& p : s)
            for (float& v : p.v)
                v = r.f32();
        CBilateral::View128 sv(s.data(), w * 16, 16, unsigned(w), unsigned(h)), dv(d.data(), dw * 16, 16, unsigned(dw),
                                                                                    unsigned(dh));
        CBilateral::Bilateral(bp, sv, dv);
        break;
    }
    }
    return 0;
}
