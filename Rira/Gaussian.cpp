#include "Rira/Gaussian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CGaussian {

const unsigned char magic16[256] = {
    132, 234, 27,  149, 242, 86,  162, 220, 41,  106, 202, 120, 184, 4,   82,  53,  //
    177, 85,  218, 122, 5,   195, 56,  23,  179, 138, 73,  34,  224, 146, 250, 101, //
    204, 51,  144, 61,  170, 94,  213, 113, 228, 6,   253, 151, 105, 67,  181, 24,  //
    107, 14,  185, 221, 38,  255, 65,  160, 83,  123, 165, 48,  201, 16,  116, 232, //
    156, 214, 134, 74,  111, 12,  129, 198, 22,  238, 57,  182, 89,  244, 164, 37,  //
    81,  119, 1,   240, 158, 193, 96,  43,  215, 76,  147, 226, 26,  126, 55,  196, //
    33,  251, 60,  173, 30,  125, 207, 153, 103, 176, 0,   137, 71,  217, 95,  225, //
    167, 98,  199, 88,  222, 75,  19,  59,  248, 39,  230, 108, 157, 187, 7,   141, //
    243, 17,  115, 44,  139, 169, 235, 192, 121, 91,  186, 15,  211, 40,  130, 69,  //
    50,  206, 163, 245, 84,  25,  110, 143, 8,   210, 80,  172, 63,  100, 236, 152, //
    79,  128, 99,  9,   188, 227, 45,  216, 68,  154, 42,  249, 136, 200, 29,  180, //
    233, 190, 36,  208, 72,  159, 135, 87,  174, 241, 124, 21,  114, 54,  148, 2,   //
    140, 47,  223, 117, 175, 62,  3,   254, 58,  28,  97,  191, 237, 161, 205, 90,  //
    31,  168, 93,  18,  131, 231, 189, 102, 150, 178, 219, 70,  10,  109, 64,  246, //
    197, 77,  252, 104, 203, 32,  145, 13,  209, 52,  142, 92,  166, 229, 35,  118, //
    11,  155, 66,  183, 49,  112, 247, 78,  127, 194, 20,  239, 46,  133, 212, 171,
};

namespace {

// Number of significant bits of p.
inline unsigned Bits(std::uint32_t p)
{
    return p ? 32u - unsigned(__builtin_clz(p)) : 0u;
}
inline unsigned Shift(std::uint32_t p)
{
    const unsigned l = Bits(p);
    return l > 16 ? l - 16 : 0;
}

// Float to box radius: truncation toward zero, NaN and negatives give 0,
// values beyond the 16-bit range saturate.
inline std::uint16_t BoxOf(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return std::uint16_t(v);
}

// Gain of the column passes: the start value carried through the x boxes.
unsigned CarryGain(unsigned g, const std::uint16_t* bx)
{
    for (unsigned k = 0; k < 4 && bx[k]; ++k) {
        const std::uint32_t P = std::uint32_t(g) * (2u * bx[k] + 1u);
        g = P >> Shift(P);
    }
    return g;
}

// Row passes over working samples w[0..n) (modified in place); writes n - 2Sx
// results to out. line holds the prefix sums (n + 1 words).
void RowPasses(std::uint16_t* w, unsigned n, const std::uint16_t* b, unsigned g, std::uint32_t* line,
               std::uint16_t* out)
{
    unsigned len = n;
    for (unsigned k = 0; k < 4; ++k) {
        if (k > 0 && b[k] == 0)
            break;
        const unsigned width = 2u * b[k] + 1u;
        const bool last = k == 3 || b[k + 1] == 0;
        if (len < width) {
            len = 0;
            break;
        }
        const std::uint32_t P = std::uint32_t(g) * width;
        const unsigned sh = Shift(P);
        const std::uint32_t half = sh ? (1u << sh) / 2u : 0u;
        line[0] = 0;
        for (unsigned j = 0; j < len; ++j)
            line[j + 1] = line[j] + w[j];
        const unsigned nlen = len - (width - 1);
        std::uint16_t* dst = last ? out : w;
        for (unsigned j = 0; j < nlen; ++j)
            dst[j] = std::uint16_t((line[j + width] - line[j] + half) >> sh);
        len = nlen;
        g = P >> sh;
        if (last)
            return;
    }
}

enum class Mode { k16to16, k8to16, k8to8 };

// Two-dimensional blur of one tile.
template <class S, class D, Mode M>
void BoxBlur_(const CGrNavigator& src, View16& work, std::uint32_t* line, const CGrNavigator& dst,
              const std::uint16_t* bx, const std::uint16_t* by, const CParms& p)
{
    unsigned Sx = 0, Sy = 0;
    for (unsigned k = 0; k < 4; ++k) {
        Sx += bx[k];
        Sy += by[k];
    }
    const unsigned ws = src.width, hs = src.height;
    if (ws <= 2 * Sx || hs <= 2 * Sy)
        return;
    const unsigned outW = ws - 2 * Sx;
    const unsigned startGain = M == Mode::k16to16 ? p.scale : 65535u;
    std::uint32_t* colSum = line + ((ws + 1 + 3) & ~3u) + 4;

    // row passes of every source row into the work image
    for (unsigned t = 0; t < hs; ++t) {
        std::uint16_t* wrow = work.RowT(t);
        const S* srow = reinterpret_cast<const S*>(src.Row(t));
        // the row is widened into the work row first (it has room for ws samples)
        for (unsigned x = 0; x < ws; ++x)
            wrow[x] = M == Mode::k16to16 ? std::uint16_t(srow[x]) : std::uint16_t(unsigned(srow[x]) << 8);
        RowPasses(wrow, ws, bx, startGain, line, wrow);
    }

    unsigned G = CarryGain(startGain, bx);
    unsigned h = hs;
    for (unsigned k = 0; k < 4; ++k) {
        if (k > 0 && by[k] == 0)
            break;
        const unsigned width = 2u * by[k] + 1u;
        const bool last = k == 3 || by[k + 1] == 0;
        const std::uint32_t P = std::uint32_t(G) * width;
        const unsigned sh = Shift(P);
        G = P >> sh;
        std::fill(colSum, colSum + outW, 0u);
        for (unsigned r = 0; r + 1 < width; ++r) {
            const std::uint16_t* wr = work.RowT(r);
            for (unsigned x = 0; x < outW; ++x)
                colSum[x] += wr[x];
        }
        const unsigned nh = h - (width - 1);
        // scaling factors of the last pass
        std::uint32_t f = 0;
        if (M == Mode::k16to16)
            f = std::uint32_t((std::uint64_t(p.scale) * 65536u + 65535u) / G);
        else if (M == Mode::k8to16)
            f = std::uint32_t((std::uint64_t(p.scale) * 65536u + 32767u) / G);
        else
            f = std::min<std::uint32_t>(std::uint32_t(((std::uint64_t(65535u - G) << 16) + 65535u) / G), 65535u);
        for (unsigned i = 0; i < nh; ++i) {
            std::uint16_t* wi = work.RowT(i);
            const std::uint16_t* wl = work.RowT(i + width - 1);
            for (unsigned x = 0; x < outW; ++x) {
                const std::uint32_t s = colSum[x] + wl[x];
                const std::uint16_t old = wi[x];
                wi[x] = std::uint16_t(s >> sh);
                colSum[x] = s - old;
            }
            if (!last)
                continue;
            D* drow = reinterpret_cast<D*>(dst.Row(i));
            if (M == Mode::k8to8) {
                const unsigned char* dith = magic16 + ((i + width) & 15u) * 16u;
                for (unsigned x = 0; x < outW; ++x) {
                    const std::uint32_t v = wi[x];
                    const std::uint32_t d = p.dither ? dith[x & 15u] : 0u;
                    const std::uint32_t o = (v + ((v * f) >> 16) + d) >> 8;
                    drow[x] = D(std::min<std::uint32_t>(o, 255u));
                }
            } else {
                for (unsigned x = 0; x < outW; ++x) {
                    const std::uint64_t o = (std::uint64_t(wi[x]) * f) >> 16;
                    drow[x] = D(std::min<std::uint64_t>(o, M == Mode::k16to16 ? p.scale : 65535u));
                }
            }
        }
        h = nh;
        if (last)
            break;
    }
}

template <class S, class D>
bool Geometry(const CParms& p, CGrNavigatorT<S, 1u>& src, CGrNavigatorT<D, 1u>& dst, CGrNavigator& sub)
{
    if (!src.valid || !dst.valid || src.pixelBytes != std::ptrdiff_t(sizeof(S)) ||
        dst.pixelBytes != std::ptrdiff_t(sizeof(D)))
        return false;
    const unsigned Sx = GaussBoxes(p.radiusX, p.passes, nullptr);
    const unsigned Sy = GaussBoxes(p.radiusY, p.passes, nullptr);
    const std::uint64_t needW = std::uint64_t(dst.width) + 2u * Sx;
    const std::uint64_t needH = std::uint64_t(dst.height) + 2u * Sy;
    if (src.width < needW || src.height < needH)
        return false;
    const CiRect r{std::int32_t((src.width - needW) / 2), std::int32_t((src.height - needH) / 2),
                   std::int32_t((src.width - needW) / 2 + needW), std::int32_t((src.height - needH) / 2 + needH)};
    CGrNavigator v(&src, &r);
    sub.base = v.base;
    sub.rowBytes = v.rowBytes;
    sub.pixelBytes = v.pixelBytes;
    sub.width = v.width;
    sub.height = v.height;
    sub.valid = v.valid;
    return true;
}

template <class S, class D>
int Blur(const CParms& p, CGrNavigatorT<S, 1u>& src, CGrNavigatorT<D, 1u>& dst)
{
    if (!src.valid || !dst.valid)
        return kRiraBadParms;
    if (dst.width == 0 || dst.height == 0)
        return 0;
    const bool is8to16 = sizeof(S) == 1 && sizeof(D) == 2;
    if (p.radiusX == 0.0f && p.radiusY == 0.0f) {
        if (src.width < dst.width || src.height < dst.height || src.pixelBytes != std::ptrdiff_t(sizeof(S)) ||
            dst.pixelBytes != std::ptrdiff_t(sizeof(D)))
            return kRiraBadParms;
        if (is8to16 && (p.scale == 0 || p.scale > 65535))
            return kRiraBadParms;
        const std::uint32_t m = ((p.scale << 8) | 128u) / 255u;
        for (unsigned y = 0; y < dst.height; ++y) {
            const S* s = reinterpret_cast<const S*>(src.Row(y));
            D* d = reinterpret_cast<D*>(dst.Row(y));
            for (unsigned x = 0; x < dst.width; ++x)
                d[x] = is8to16 ? D((std::uint32_t(s[x]) * m) >> 8) : D(s[x]);
        }
        return 0;
    }
    // records the arithmetic cannot serve are refused before anything runs
    if (!p.Valid() || p.scale == 0 || p.scale > 65535)
        return kRiraBadParms;
    CGrNavigator sub;
    if (!Geometry(p, src, dst, sub))
        return kRiraBadParms;
    CKernelGaussian* k = new CKernelGaussian(&p);
    if (!k)
        return kRiraNoMemory;
    const int code = k->Process(sub, dst, nullptr);
    delete k;
    return code;
}

} // namespace

bool CParms::Valid() const
{
    if (!env || !env->Valid())
        return false;
    if (!(radiusX >= 0.0f && radiusX <= 4096.0f) || !(radiusY >= 0.0f && radiusY <= 4096.0f))
        return false;
    return passes >= 1 && passes <= 4;
}

CMedian::TileSize CParms::IdealTSize() const
{
    const unsigned sx = GaussBoxes(radiusX, passes, nullptr);
    const unsigned sy = GaussBoxes(radiusY, passes, nullptr);
    return {((sx >> 1) + 512u) & ~15u, ((sy >> 1) + 512u) & ~15u};
}

unsigned GaussBoxes(float radius, unsigned passes, std::uint16_t* boxes)
{
    std::uint16_t local[4];
    std::uint16_t* b = boxes ? boxes : local;
    b[0] = b[1] = b[2] = b[3] = 0;
    if (passes >= 1 && passes <= 4) {
        for (unsigned k = 0; k < passes; ++k) {
            const float off = float(2 * (passes - k) - 1) / float(2 * passes);
            b[k] = BoxOf(radius + off);
        }
    }
    return unsigned(b[0]) + b[1] + b[2] + b[3];
}

void BoxBlurH_(const std::uint16_t* row, unsigned n, const std::uint16_t* boxes, unsigned gain, std::uint32_t* line,
               std::uint16_t* out)
{
    std::uint16_t* w = reinterpret_cast<std::uint16_t*>(line + n + 1);
    std::memcpy(w, row, std::size_t(n) * 2);
    RowPasses(w, n, boxes, gain, line, out);
}

void BoxBlurH8_(const unsigned char* row, unsigned n, const std::uint16_t* boxes, std::uint32_t* line,
                std::uint16_t* out)
{
    std::uint16_t* w = reinterpret_cast<std::uint16_t*>(line + n + 1);
    for (unsigned j = 0; j < n; ++j)
        w[j] = std::uint16_t(unsigned(row[j]) << 8);
    RowPasses(w, n, boxes, 65535u, line, out);
}

CKernelGaussian::CKernelGaussian(const CParms* p)
    : CKernel(p->env)
    , parms(p)
{
    noSlotData = true;
}

CKernelGaussian::~CKernelGaussian()
{
    for (unsigned s = 0; s < 256; ++s) {
        delete workImages[s];
        delete sumLines[s];
        workImages[s] = nullptr;
        sumLines[s] = nullptr;
    }
}

CMedian::TileSize CKernelGaussian::IdealTSize() const
{
    return parms->IdealTSize();
}

int CKernelGaussian::AllocData(unsigned n)
{
    n = std::min(n, 256u);
    const CMedian::TileSize t = IdealTSize();
    const unsigned Sx = GaussBoxes(parms->radiusX, parms->passes, nullptr);
    const unsigned Sy = GaussBoxes(parms->radiusY, parms->passes, nullptr);
    const unsigned w = t.width + 2 * Sx, h = t.height + 2 * Sy;
    for (unsigned s = 0; s < n; ++s) {
        delete workImages[s];
        delete sumLines[s];
        workImages[s] = new View16(env, w, h, 2, 1, 1, 32);
        // prefix sums (w + 1), then the column sums at a 16-byte boundary
        sumLines[s] = new View32u(env, 2 * w + 96, 1, 4, 1, 1, 32);
        if (!workImages[s] || !workImages[s]->valid || !sumLines[s] || !sumLines[s]->valid)
            return kRiraNoMemory;
    }
    return 0;
}

int CKernelGaussian::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator*)
{
    if (slot >= 256 || !workImages[slot] || !sumLines[slot])
        return 0;
    std::uint16_t bx[4], by[4];
    GaussBoxes(parms->radiusX, parms->passes, bx);
    GaussBoxes(parms->radiusY, parms->passes, by);
    View16& work = *workImages[slot];
    // the scratch images are sized for tiles up to IdealTSize(): never beyond
    if (src.width > work.width || src.height > work.height)
        return kRiraBadParms;
    std::uint32_t* line = reinterpret_cast<std::uint32_t*>(sumLines[slot]->base);
    if (dst.pixelBytes == 1 && src.pixelBytes == 1)
        BoxBlur_<unsigned char, unsigned char, Mode::k8to8>(src, work, line, dst, bx, by, *parms);
    else if (dst.pixelBytes == 2 && src.pixelBytes == 2)
        BoxBlur_<std::uint16_t, std::uint16_t, Mode::k16to16>(src, work, line, dst, bx, by, *parms);
    else if (dst.pixelBytes == 2 && src.pixelBytes == 1)
        BoxBlur_<unsigned char, std::uint16_t, Mode::k8to16>(src, work, line, dst, bx, by, *parms);
    return 0;
}

int GaussianBlur(const CParms& p, View16& src, View16& dst)
{
    return Blur(p, src, dst);
}
int GaussianBlur(const CParms& p, View8& src, View16& dst)
{
    return Blur(p, src, dst);
}
int GaussianBlur(const CParms& p, View8& src, View8& dst)
{
    return Blur(p, src, dst);
}

} // namespace CGaussian
