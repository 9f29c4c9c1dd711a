#include "Rira/Median.h"
#include "Rira/MedianBilateral.h"

#include "Rira/MedianWalk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include <emmintrin.h>

namespace CMedian {

namespace {

template <class T>
void CopyRows(const CGrNavigator& src, const CGrNavigator& dst)
{
    const std::size_t n = std::size_t(dst.width) * sizeof(T);
    for (unsigned y = 0; y < dst.height; ++y)
        std::memcpy(dst.Row(y), src.Row(y), n);
}

// The window of a radius below 1 is the pixel itself: copy the centre pixels.
template <class T>
void CopyCentre(const CGrNavigator& src, const CGrNavigator& dst, unsigned R)
{
    for (unsigned y = 0; y < dst.height; ++y)
        for (unsigned x = 0; x < dst.width; ++x)
            std::memcpy(dst.Pixel(x, y), src.Pixel(x + R, y + R), sizeof(T));
}

template <class T>
bool Fits(const CGrNavigator& src, const CGrNavigator& dst, const View8* mask, unsigned R)
{
    if (!src.valid || !dst.valid || src.pixelBytes != std::ptrdiff_t(sizeof(T)) ||
        dst.pixelBytes != std::ptrdiff_t(sizeof(T)))
        return false;
    if (mask && (!mask->valid || mask->pixelBytes != 1))
        return false;
    // tiles are addressed with 32-bit signed rectangles
    if (src.width > unsigned(INT32_MAX) || src.height > unsigned(INT32_MAX))
        return false;
    if (std::size_t(src.width) < std::size_t(dst.width) + 2 * std::size_t(R) ||
        std::size_t(src.height) < std::size_t(dst.height) + 2 * std::size_t(R))
        return false;
    if (mask && (mask->width < dst.width || mask->height < dst.height))
        return false;
    return true;
}

int RunKernel(CKernel& k, CGrNavigator& src, CGrNavigator& dst, const View8* mask, bool passMask, unsigned R)
{
    // The source is centred on the destination with a margin of R.
    const CiRect sr{0, 0, std::int32_t(dst.width + 2 * R), std::int32_t(dst.height + 2 * R)};
    CGrNavigator s(&src, &sr);
    if (passMask && mask) {
        const CiRect mr{0, 0, std::int32_t(dst.width), std::int32_t(dst.height)};
        CGrNavigator m(mask, &mr);
        return k.Process(s, dst, &m);
    }
    return k.Process(s, dst, nullptr);
}

} // namespace

const char* KernelName(EKernel k)
{
    switch (k) {
    case EKernel::None: return "None";
    case EKernel::Copy: return "Copy";
    case EKernel::K8x96: return "CKernel8x96";
    case EKernel::K8x48: return "CKernel8x48";
    case EKernel::K8x16: return "CKernel8x16";
    case EKernel::K8C: return "CKernel8C";
    case EKernel::K16x96: return "CKernel16x96";
    case EKernel::K16x128: return "CKernel16x128";
    case EKernel::K32x128: return "CKernel32x128";
    case EKernel::K16C: return "CKernel16C";
    case EKernel::K13x9: return "CKernel13x9";
    case EKernel::K13x9C: return "CKernel13x9C";
    case EKernel::FloatVia16: return "FloatVia16";
    case EKernel::Bilateral: return "Bilateral";
    case EKernel::K16S16: return "CKernel16S16";
    case EKernel::K16S32: return "CKernel16S32";
    }
    return "?";
}

EKernel Choose(const CxParms& x, unsigned depth)
{
    const unsigned R = x.radius;
    const bool F = x.circular || x.discKernel;
    if (depth == 16 && x.bilateral)
        return EKernel::Bilateral;
    if (!x.valid)
        return EKernel::None;
    if (depth == 8) {
        if (R == 0 && x.compound)
            return EKernel::Copy;
        if (R >= 48 && R <= 127 && !F)
            return EKernel::K8x96;
        if (R >= 24 && R <= 127 && !F)
            return EKernel::K8x48;
        if (R >= 3 && R <= 63 && !F)
            return EKernel::K8x16;
        return EKernel::K8C;
    }
    if (depth == 32 && x.bilateral)
        return EKernel::Bilateral;
    if (depth == 16 && R >= 64 && R <= 127 && !F)
        return EKernel::K16S32;
    if (depth == 16 && R >= 4 && R <= 127 && !F)
        return EKernel::K16S16;
    if (R >= 8 && R <= 127 && !F)
        return EKernel::K32x128;
    if (R >= 4 && R <= 24 && !F)
        return EKernel::K13x9;
    if (R >= 1 && R <= 24 && (F || R <= 3))
        return EKernel::K13x9C;
    if (R == 0)
        return EKernel::Copy;
    return depth == 16 ? EKernel::K16C : EKernel::FloatVia16;
}

int Median(const CParms& p, View8& src, View8& dst, const View8* mask)
{
    if (p.radius == 0.0f) {
        if (!Fits<unsigned char>(src, dst, mask, 0))
            return kRiraBadParms;
        CopyRows<unsigned char>(src, dst);
        return 0;
    }
    CxParms x;
    const int status = x.Construct(p);
    const EKernel k = Choose(x, 8);
    if (k == EKernel::None)
        return status ? status : kRiraNoMemory;
    if (!Fits<unsigned char>(src, dst, mask, x.radius))
        return kRiraBadParms;
    switch (k) {
    case EKernel::Copy:
        CopyCentre<unsigned char>(src, dst, x.radius);
        return 0;
    case EKernel::K8x96: {
        CKernel8x96 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K8x48: {
        CKernel8x48 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K8x16: {
        CKernel8x16 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    default: {
        CKernel8C kern(&x);
        return RunKernel(kern, src, dst, mask, true, x.radius);
    }
    }
}

namespace {
int RunRank(EKernel k, const CxParms& x, CGrNavigator& src, CGrNavigator& dst, const View8* mask)
{
    switch (k) {
    case EKernel::K32x128: {
        CKernel32x128 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K16S16: {
        CKernel16S16 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K16S32: {
        CKernel16S32 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K13x9: {
        CKernel13x9 kern(&x);
        return RunKernel(kern, src, dst, mask, false, x.radius);
    }
    case EKernel::K13x9C: {
        CKernel13x9C kern(&x);
        return RunKernel(kern, src, dst, mask, true, x.radius);
    }
    case EKernel::K16C: {
        CKernel16C kern(&x);
        return RunKernel(kern, src, dst, mask, true, x.radius);
    }
    default:
        return 0;
    }
}
} // namespace

int Median(const CParms& p, View16& src, View16& dst, const View8* mask)
{
    if (p.radius == 0.0f) {
        if (!Fits<unsigned short>(src, dst, mask, 0))
            return kRiraBadParms;
        CopyRows<unsigned short>(src, dst);
        return 0;
    }
    CxParms x;
    const int status = x.Construct(p);
    const EKernel k = Choose(x, 16);
    if (k == EKernel::Bilateral && !x.valid)
        return status ? status : kRiraNoMemory;
    if (k == EKernel::None)
        return status ? status : kRiraNoMemory;
    if (!Fits<unsigned short>(src, dst, mask, x.radius))
        return kRiraBadParms;
    if (k == EKernel::Bilateral)
        return Bilateral16_(x, src, dst, mask);
    if (k == EKernel::Copy) {
        CopyCentre<unsigned short>(src, dst, x.radius);
        return 0;
    }
    return RunRank(k, x, src, dst, mask);
}

namespace {

// Float keys in the order the rank kernels sort floats (negative below
// positive, -0 below +0), and back.
inline std::uint32_t OrderedKey(std::uint32_t b)
{
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
inline std::uint32_t KeyBits(std::uint32_t k)
{
    return (k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k;
}

constexpr unsigned kCodeBand = 1024; // destination rows coded together
constexpr std::size_t kCodeBandPixels = std::size_t(1) << 22;

// The tables of a band's coding: an open-addressing set of the band's keys
// (twice as many slots as codes; key 0, the bits of a negative NaN with every
// bit set, marks an empty slot and is noted aside), each slot's code, the
// distinct keys in the order met and a scratch list to sort them, the counts
// of one sort digit and the bits of each code's float.
struct CodeTables {
    static constexpr unsigned kSlotBits = 17;
    static constexpr unsigned kSlots = 1u << kSlotBits;
    std::uint32_t* slotKey;  // kSlots
    std::uint16_t* slotCode; // kSlots
    std::uint32_t* keys;     // 65536
    std::uint32_t* scratch;  // 65536
    std::uint32_t* count;    // 2048
    std::uint32_t* table;    // 65536
};

inline unsigned SlotOf(std::uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - CodeTables::kSlotBits);
}

// The slot holding `key`, or the empty slot where it belongs.
inline unsigned FindSlot(const std::uint32_t* slotKey, std::uint32_t key)
{
    unsigned s = SlotOf(key);
    while (slotKey[s] != key && slotKey[s] != 0)
        s = (s + 1) & (CodeTables::kSlots - 1);
    return s;
}

inline std::uint32_t KeyAt(const View32& src, unsigned x, unsigned y)
{
    std::uint32_t bits;
    std::memcpy(&bits, src.Row(y) + std::ptrdiff_t(x) * src.pixelBytes, 4);
    return OrderedKey(bits);
}

// Sorts the n keys ascending into `scratch` (least-significant digit first:
// 11, 11 and 10 bits; three passes leave the result in the second list).
void SortKeys(std::uint32_t* keys, std::uint32_t* scratch, std::uint32_t* count, unsigned n)
{
    for (unsigned shift : {0u, 11u, 22u}) {
        std::memset(count, 0, 2048 * sizeof(std::uint32_t));
        for (unsigned j = 0; j < n; ++j)
            ++count[(keys[j] >> shift) & 0x7FF];
        std::uint32_t sum = 0;
        for (unsigned d = 0; d < 2048; ++d) {
            const std::uint32_t here = count[d];
            count[d] = sum;
            sum += here;
        }
        for (unsigned j = 0; j < n; ++j)
            scratch[count[(keys[j] >> shift) & 0x7FF]++] = keys[j];
        std::swap(keys, scratch);
    }
}

// Codes one band of float source rows: each pixel becomes the place of its
// key among the band's distinct keys, `table` receives the bits of each
// code's float. False when the band holds more than 65536 distinct values.
bool CodeBand(const View32& src, const View16& codes, const CodeTables& t)
{
    const unsigned W = src.width, H = src.height;
    std::memset(t.slotKey, 0, CodeTables::kSlots * sizeof(std::uint32_t));
    unsigned distinct = 0;
    bool lowest = false; // key 0 met
    for (unsigned y = 0; y < H; ++y)
        for (unsigned x = 0; x < W; ++x) {
            const std::uint32_t key = KeyAt(src, x, y);
            if (key == 0) {
                lowest = true;
                continue;
            }
            const unsigned s = FindSlot(t.slotKey, key);
            if (t.slotKey[s] == 0) {
                if (distinct == 65536)
                    return false;
                t.slotKey[s] = key;
                t.keys[distinct++] = key;
            }
        }
    if (distinct + (lowest ? 1 : 0) > 65536)
        return false;
    SortKeys(t.keys, t.scratch, t.count, distinct);
    const unsigned first = lowest ? 1 : 0;
    if (lowest)
        t.table[0] = KeyBits(0);
    for (unsigned c = 0; c < distinct; ++c) {
        const std::uint32_t key = t.scratch[c];
        t.slotCode[FindSlot(t.slotKey, key)] = std::uint16_t(first + c);
        t.table[first + c] = KeyBits(key);
    }
    for (unsigned y = 0; y < H; ++y) {
        std::uint16_t* out = codes.RowT(y);
        for (unsigned x = 0; x < W; ++x) {
            const std::uint32_t key = KeyAt(src, x, y);
            out[x] = key == 0 ? 0 : t.slotCode[FindSlot(t.slotKey, key)];
        }
    }
    return true;
}

// Codes a band whose floats are all steps of 2^-16 in [0, 1) (what a 16-bit
// picture becomes as floats) by the step itself: the steps keep the floats'
// order, and step c reads back as the bits of c x 2^-16. False, leaving the
// codes unfinished, at the first float that is not such a step (-0 and the
// NaNs included: their bits differ from the step's).
bool CodeSteps(const View32& src, const View16& codes)
{
    const unsigned W = src.width, H = src.height;
    const __m128 up = _mm_set1_ps(65536.0f), down = _mm_set1_ps(1.0f / 65536.0f);
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(short(0x8000));
    // the step of four floats, biased by -32768; false if one is not a step
    auto steps = [&](const float* in, __m128i& c) {
        const __m128 f = _mm_loadu_ps(in);
        c = _mm_cvttps_epi32(_mm_mul_ps(f, up));
        const __m128i back = _mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(c), down));
        const __m128i ok = _mm_and_si128(_mm_cmpeq_epi32(back, _mm_castps_si128(f)),
                                         _mm_cmpeq_epi32(_mm_srli_epi32(c, 16), zero));
        c = _mm_sub_epi32(c, bias);
        return _mm_movemask_epi8(ok) == 0xFFFF;
    };
    for (unsigned y = 0; y < H; ++y) {
        const float* in = reinterpret_cast<const float*>(src.Row(y));
        std::uint16_t* out = codes.RowT(y);
        unsigned x = 0;
        for (; x + 8 <= W; x += 8) {
            __m128i a, b;
            if (!steps(in + x, a) || !steps(in + x + 4, b))
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(_mm_packs_epi32(a, b), flip));
        }
        for (; x < W; ++x) {
            const float f = in[x] * 65536.0f;
            if (!(f >= 0.0f && f < 65536.0f))
                return false;
            const unsigned c = unsigned(f);
            const float back = float(c) * (1.0f / 65536.0f);
            if (std::memcmp(&back, in + x, 4) != 0)
                return false;
            out[x] = std::uint16_t(c);
        }
    }
    return true;
}

// Square and small-radius float windows on the 16-bit kernels: band by band,
// the source's floats are replaced by the codes of their places among the
// band's distinct values, the 16-bit dispatch filters the codes and each
// answer's code is read back as its float's bits. The codes keep the floats'
// order, so every answer is the same order statistic the float kernels find.
// A band with more distinct values runs on the float kernel itself.
int FloatByCodes(const CParms& p, const CxParms& x, EKernel k, View32& src, View32& dst, const View8* mask)
{
    const unsigned R = x.radius, W = dst.width, H = dst.height;
    if (W == 0 || H == 0)
        return RunRank(k, x, src, dst, mask);
    // bands of at most kCodeBand rows whose sources stay near kCodeBandPixels
    const unsigned sw = W + 2 * R;
    const std::size_t fit = kCodeBandPixels / sw;
    const unsigned band =
        std::min(H, fit > std::size_t(kCodeBand) + 2 * R ? kCodeBand : std::max(64u, unsigned(fit > 2 * R ? fit - 2 * R : 0)));
    const unsigned sh = band + 2 * R;
    const std::size_t N = std::size_t(sw) * sh;
    // a band whose size does not fit 32 bits runs on the float kernel itself
    if (N > std::size_t(INT32_MAX) / 2 || std::size_t(sw) + 64 > std::size_t(INT32_MAX) / sh)
        return RunRank(k, x, src, dst, mask);
    CGrNavigator slotKeys(p.env, CodeTables::kSlots, 1, 4, 1, 0, 32);
    CGrNavigator slotCodes(p.env, CodeTables::kSlots, 1, 2, 1, 0, 32);
    CGrNavigator lists(p.env, 65536, 4, 4, 1, 0, 32); // keys, scratch, counts, table
    View16 codes(p.env, sw, sh, 2, 1, 0, 32);
    if (!slotKeys.valid || !slotCodes.valid || !lists.valid || !codes.valid)
        return kRiraNoMemory;
    auto list = [&](unsigned row) { return reinterpret_cast<std::uint32_t*>(lists.Row(row)); };
    const CodeTables t{reinterpret_cast<std::uint32_t*>(slotKeys.Row(0)),
                       reinterpret_cast<std::uint16_t*>(slotCodes.Row(0)), list(0), list(1), list(2), list(3)};
    CParms p16 = p;
    p16.maxValue = 65535;
    for (unsigned y0 = 0; y0 < H; y0 += band) {
        const unsigned rows = std::min(band, H - y0);
        View32 s(src.Row(y0), src.rowBytes, src.pixelBytes, sw, rows + 2 * R);
        View32 d(dst.Row(y0), dst.rowBytes, dst.pixelBytes, W, rows);
        View8 m(mask ? mask->Row(y0) : nullptr, mask ? mask->rowBytes : 0, 1, W, rows);
        const View8* mb = mask ? &m : nullptr;
        View16 c(codes.base, codes.rowBytes, 2, sw, rows + 2 * R);
        const bool byStep = CodeSteps(s, c);
        if (!byStep && !CodeBand(s, c, t)) {
            const int code = RunRank(k, x, s, d, mb);
            if (code)
                return code;
            continue;
        }
        // the answers' codes fill the first half of each destination row
        // (packed floats) and are widened in place
        View16 a(d.Row(0), d.rowBytes, 2, W, rows);
        const int code = Median(p16, c, a, mb);
        if (code)
            return code;
        for (unsigned y = 0; y < rows; ++y) {
            const unsigned char* in = a.Row(y);
            unsigned char* out = d.Row(y);
            // from the right: float xx overwrites answers 2 xx and 2 xx + 1,
            // both read by then
            for (unsigned xx = W; xx-- > 0;) {
                std::uint16_t answer;
                std::memcpy(&answer, in + 2 * std::size_t(xx), 2);
                const float step = float(answer) * (1.0f / 65536.0f);
                std::memcpy(out + 4 * std::size_t(xx), byStep ? static_cast<const void*>(&step) : &t.table[answer], 4);
            }
        }
    }
    return 0;
}

} // namespace

int Median(const CParms& p, View32& src, View32& dst, const View8* mask)
{
    if (p.radius == 0.0f) {
        if (!Fits<float>(src, dst, mask, 0))
            return kRiraBadParms;
        CopyRows<float>(src, dst);
        return 0;
    }
    CxParms x;
    const int status = x.Construct(p);
    const EKernel k = Choose(x, 32);
    if (k == EKernel::None)
        return status ? status : kRiraNoMemory;
    if (!Fits<float>(src, dst, mask, x.radius))
        return kRiraBadParms;
    if (k == EKernel::Bilateral) {
        CKernelBilateral* kb = new CKernelBilateral(&x);
        if (!kb)
            return kRiraNoMemory;
        const int code = kb->Process(src, dst, const_cast<View8*>(mask));
        delete kb;
        return code;
    }
    if (k == EKernel::Copy) {
        CopyCentre<float>(src, dst, x.radius);
        return 0;
    }
    // every square window: the coding costs less than the 16-bit kernels
    // save on it
    if (k == EKernel::K32x128 || k == EKernel::K13x9 || (k == EKernel::K13x9C && !x.circular && !x.discKernel))
        return FloatByCodes(p, x, k, src, dst, mask);
    if (k != EKernel::FloatVia16)
        return RunRank(k, x, src, dst, mask);

    // Disc and compound supports of radius 25 to 127: through 16-bit work
    // images, each value v becoming truncate(v * 65536) within 0..65535.
    CParms p16 = p;
    p16.maxValue = 65535;
    View16 s16(p.env, src.width, src.height, 2, 1, 1, 32);
    View16 d16(p.env, dst.width, dst.height, 2, 1, 1, 32);
    if (!s16.valid || !d16.valid)
        return kRiraNoMemory;
    for (unsigned y = 0; y < src.height; ++y)
        for (unsigned x2 = 0; x2 < src.width; ++x2) {
            const float v = src.At(x2, y) * 65536.0f;
            s16.At(x2, y) = v >= 65535.0f ? 65535 : (v > 0.0f ? (unsigned short)(v) : 0);
        }
    const int code = Median(p16, s16, d16, mask);
    err_ = code;
    if (code == 0)
        for (unsigned y = 0; y < dst.height; ++y)
            for (unsigned x2 = 0; x2 < dst.width; ++x2)
                dst.At(x2, y) = float(d16.At(x2, y)) * (1.0f / 65536.0f);
    return code;
}

// ---------------------------------------------------------------- bensort

namespace {
template <class T>
void BenSort(T* a, int lo, int hi)
{
    while (hi - lo >= 3) {
        const T p = a[(lo + hi) / 2];
        // one pass: elements below p packed from lo upward, above p from hi
        // downward; equal elements are dropped and the gap refilled with p
        int l = lo, top = hi, i = lo;
        while (i <= top) {
            const T v = a[i];
            if (v < p) {
                a[l++] = v;
                ++i;
            } else if (p < v) {
                a[i] = a[top];
                a[top--] = v;
            } else {
                ++i;
            }
        }
        for (int k = l; k <= top; ++k)
            a[k] = p;
        if (l - lo >= 2)
            BenSort(a, lo, l - 1);
        if (hi - top >= 2) {
            lo = top + 1;
            continue;
        }
        return;
    }
    if (hi - lo == 1) {
        if (a[hi] < a[lo])
            std::swap(a[lo], a[hi]);
    } else if (hi - lo == 2) {
        if (a[lo + 1] < a[lo])
            std::swap(a[lo], a[lo + 1]);
        if (a[lo + 2] < a[lo])
            std::swap(a[lo], a[lo + 2]);
        if (a[lo + 2] < a[lo + 1])
            std::swap(a[lo + 1], a[lo + 2]);
    }
}
} // namespace

void bensort(std::uint16_t* a, unsigned n)
{
    if (n >= 2)
        BenSort(a, 0, int(n) - 1);
}

void bensort(std::uint32_t* a, unsigned n)
{
    if (n >= 2)
        BenSort(a, 0, int(n) - 1);
}

// ---------------------------------------------------------------- kernels

CMedKernel::CMedKernel(const CxParms* p)
    : CKernel(p->env)
    , parms(p)
{
}

CMedKernel::~CMedKernel() = default;

CKernel8C::CKernel8C(const CxParms* p)
    : CMedKernel(p)
    , levelRowsLock(p->levelRowsBlock)
{
}

CKernel8C::~CKernel8C() = default;

int CKernel8C::AllocData(unsigned n)
{
    if (!levelRowsLock.locked)
        return kRiraNoMemory;
    return AllocSlots(n, 512);
}

TileSize CKernel8C::IdealTSize() const
{
    return parms->IdealTSize(8);
}

int CKernel8C::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask)
{
    const CxParms& x = *parms;
    walk::Hist8 h(static_cast<std::uint16_t*>(SlotBase(slot)), 0);
    const walk::Img<unsigned char> s{src.base, src.rowBytes, src.pixelBytes};
    const unsigned R = x.radius, D = 2 * R + 1;
    auto write = [&](unsigned xx, unsigned yy, unsigned v) { *dst.Pixel(xx, yy) = (unsigned char)(v); };
    if (x.circular && x.compound && mask) {
        const walk::Levels L{x.Indent(), x.levelRadius, x.levelRank};
        const walk::Img<unsigned char> m{mask->base, mask->rowBytes, mask->pixelBytes};
        walk::Compound(h, s, m, L, dst.width, dst.height, R, [&](unsigned xx, unsigned yy, unsigned v, unsigned lv) {
            const int c = s(int(xx + R), int(yy + R));
            int out = int(v);
            if (lv == 0)
                out = c;
            else if (x.levelFade[lv])
                out = out + (((c - out) * int(x.levelFade[lv])) >> 8);
            write(xx, yy, unsigned(out));
        });
        return 0;
    }
    if (x.discKernel) {
        // the disc-kernel request runs the plain square median
        unsigned char zero[255] = {};
        h.Shift(int(D * D / 2));
        walk::Support(h, s, dst.width, dst.height, D, zero, write);
        return 0;
    }
    h.Shift(int(x.rank));
    walk::Support(h, s, dst.width, dst.height, D, x.indent, write);
    return 0;
}

// ------------------------------------------------------- rank (16-bit, float)

CRankKernel::CRankKernel(const CxParms* p, unsigned ws, bool f, bool m)
    : CMedKernel(p)
    , levelRowsLock(p->levelRowsBlock)
    , fade(f)
    , useMask(m)
{
    widthStep = ws;
}

CRankKernel::~CRankKernel() = default;

TileSize CRankKernel::IdealTSize() const
{
    return parms->IdealTSize(16);
}

namespace {
struct RankSlot {
    std::uint32_t* keys;
    std::uint32_t* idx;
    std::uint32_t* keys2;
    std::uint32_t* idx2;
    std::uint32_t* rank;
    std::uint32_t* value;
    std::uint64_t* bits;
    std::uint16_t* counts;
};

std::size_t RankSlotBytes(std::size_t N)
{
    const std::size_t blocks = N / 64 + 2;
    return N * 4 * 6 + blocks * 8 + blocks * 2 + 64;
}

RankSlot RankLayout(void* base, std::size_t N)
{
    RankSlot r;
    std::uint32_t* p = static_cast<std::uint32_t*>(base);
    r.keys = p;
    r.idx = p + N;
    r.keys2 = p + 2 * N;
    r.idx2 = p + 3 * N;
    r.rank = p + 4 * N;
    r.value = p + 5 * N;
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p + 6 * N);
    a = (a + 7) & ~std::uintptr_t(7);
    r.bits = reinterpret_cast<std::uint64_t*>(a);
    r.counts = reinterpret_cast<std::uint16_t*>(r.bits + (N / 64 + 2));
    return r;
}

// Key whose unsigned order is the total order of float bit patterns
// (negative NaNs lowest, negative zero below positive zero).
inline std::uint32_t FloatKey(std::uint32_t b)
{
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
} // namespace

// Square windows of side D = 3, 5 or 7 by selection networks, eight
// neighbouring windows at a time in the lanes of SSE2 vectors. The D columns
// of a window, each sorted, stand in runs of P wires (P = 4 or 8, the wires
// past D standing for the largest value), P runs in all; merging the runs
// pairwise (odd-even merges) sorts the window, and only the comparators that
// lead to the wire of the sought rank are kept. The median's networks are
// fixed when the library is built; other ranks' are made per tile.
namespace net {

struct Pair {
    unsigned char a, b;
};

struct Network {
    static constexpr unsigned kMaxPairs = 400; // the full network of 8 runs of 8: 391
    Pair pairs[kMaxPairs] = {};
    unsigned count = 0;
    unsigned out = 0; // the wire of the answer
};

// Batcher's merge of the two sorted halves of wires lo .. lo + n - 1,
// comparing wires r apart.
constexpr void Merge(Network& net, unsigned lo, unsigned n, unsigned r)
{
    const unsigned step = 2 * r;
    if (step < n) {
        Merge(net, lo, n, step);
        Merge(net, lo + r, n, step);
        for (unsigned i = lo + r; i + r < lo + n; i += step)
            net.pairs[net.count++] = {(unsigned char)i, (unsigned char)(i + r)};
    } else {
        net.pairs[net.count++] = {(unsigned char)lo, (unsigned char)(lo + r)};
    }
}

constexpr unsigned Runs(unsigned D)
{
    return D <= 4 ? 4 : 8;
}

// The comparators of the P x P sorting network that lead to wire `rank`,
// on the wires of the window's pixels only: a comparator meeting a wire of
// the largest value either leaves both wires as they are or swaps them,
// which only renames the wires that follow.
constexpr Network Select(unsigned D, unsigned rank)
{
    const unsigned P = Runs(D);
    Network all;
    for (unsigned size = P; size < P * P; size *= 2)
        for (unsigned lo = 0; lo < P * P; lo += 2 * size)
            Merge(all, lo, 2 * size, 1);
    bool largest[64] = {};
    unsigned char slot[64] = {}; // where each wire's value is kept
    for (unsigned i = 0; i < P * P; ++i) {
        largest[i] = i / P >= D || i % P >= D;
        slot[i] = (unsigned char)i;
    }
    Network real;
    for (unsigned c = 0; c < all.count; ++c) {
        const unsigned a = all.pairs[c].a, b = all.pairs[c].b;
        if (largest[b])
            continue;
        if (largest[a]) {
            const unsigned char t = slot[a];
            slot[a] = slot[b];
            slot[b] = t;
            largest[a] = false;
            largest[b] = true;
            continue;
        }
        real.pairs[real.count++] = {slot[a], slot[b]};
    }
    // keep, last to first, the comparators whose outputs are needed
    bool need[64] = {};
    need[slot[rank]] = true;
    Network kept;
    kept.out = slot[rank];
    for (unsigned c = real.count; c-- > 0;)
        if (need[real.pairs[c].a] || need[real.pairs[c].b]) {
            need[real.pairs[c].a] = need[real.pairs[c].b] = true;
            kept.pairs[kept.count++] = real.pairs[c];
        }
    for (unsigned i = 0, j = kept.count - 1; i < j; ++i, --j) {
        const Pair t = kept.pairs[i];
        kept.pairs[i] = kept.pairs[j];
        kept.pairs[j] = t;
    }
    return kept;
}

inline void Exchange(__m128i& a, __m128i& b)
{
    const __m128i lo = _mm_min_epi16(a, b);
    b = _mm_max_epi16(a, b);
    a = lo;
}

// The median network of side D, unrolled.
template <unsigned D>
struct Median {
    static constexpr Network kNet = Select(D, D * D / 2);
    template <std::size_t... I>
    static void Apply(__m128i* w, std::index_sequence<I...>)
    {
        (Exchange(w[kNet.pairs[I].a], w[kNet.pairs[I].b]), ...);
    }
    static void Run(__m128i* w) { Apply(w, std::make_index_sequence<kNet.count>()); }
};

// Row r of `sorted` receives, for each source column, the r-th smallest
// of its D pixels from row y on, biased to signed order.
inline void SortColumns(const CGrNavigator& src, unsigned D, unsigned y, std::int16_t* sorted, std::size_t pitch)
{
    const unsigned Sw = src.width;
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    for (unsigned x = 0;; x += 8) {
        if (x + 8 > Sw)
            x = Sw - 8;
        __m128i v[7];
        for (unsigned r = 0; r < D; ++r)
            v[r] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src.Pixel(x, y + r))), bias);
        // insertion by neighbour exchanges: at most 21 comparators
        for (unsigned i = 1; i < D; ++i)
            for (unsigned j = i; j > 0; --j)
                Exchange(v[j - 1], v[j]);
        for (unsigned r = 0; r < D; ++r)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sorted + r * pitch + x), v[r]);
        if (x + 8 >= Sw)
            break;
    }
}

// The room `sorted` needs for a source of width Sw.
inline std::size_t SortedBytes(std::size_t Sw)
{
    return 7 * (Sw + 8) * sizeof(std::int16_t);
}

// Filters src (W + D - 1 by H + D - 1) into dst, both of packed 16-bit
// pixels, W at least 8, with select(w) leaving the answers in w[out]; the
// wires of the largest value are not read.
template <class Select>
void SmallSquare(const CGrNavigator& src, const CGrNavigator& dst, unsigned D, unsigned out, std::int16_t* sorted,
                 Select select)
{
    const unsigned W = dst.width, H = dst.height, P = Runs(D);
    const std::size_t pitch = src.width + 8;
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    for (unsigned y = 0; y < H; ++y) {
        SortColumns(src, D, y, sorted, pitch);
        for (unsigned x = 0;; x += 8) {
            if (x + 8 > W)
                x = W - 8;
            __m128i w[64];
            for (unsigned c = 0; c < D; ++c)
                for (unsigned r = 0; r < D; ++r)
                    w[c * P + r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sorted + r * pitch + x + c));
            select(w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst.Pixel(x, y)), _mm_xor_si128(w[out], bias));
            if (x + 8 >= W)
                break;
        }
    }
}

// The window of side D (3, 5 or 7) at rank `rank`.
inline void SmallSquare(const CGrNavigator& src, const CGrNavigator& dst, unsigned D, unsigned rank,
                        std::int16_t* sorted)
{
    if (rank == D * D / 2) {
        if (D == 3)
            return SmallSquare(src, dst, D, Median<3>::kNet.out, sorted, [](__m128i* w) { Median<3>::Run(w); });
        if (D == 5)
            return SmallSquare(src, dst, D, Median<5>::kNet.out, sorted, [](__m128i* w) { Median<5>::Run(w); });
        return SmallSquare(src, dst, D, Median<7>::kNet.out, sorted, [](__m128i* w) { Median<7>::Run(w); });
    }
    const Network n = Select(D, rank);
    SmallSquare(src, dst, D, n.out, sorted, [&n](__m128i* w) {
        for (unsigned i = 0; i < n.count; ++i)
            Exchange(w[n.pairs[i].a], w[n.pairs[i].b]);
    });
}

} // namespace net

int CRankKernel::AllocData(unsigned n)
{
    if (!levelRowsLock.locked)
        return kRiraNoMemory;
    const std::size_t R = parms->radius;
    const std::size_t w = std::size_t(maxTileW) + 2 * R;
    const std::size_t h = std::size_t(maxTileH) + 2 * R;
    // float tiles are ranked; 16-bit tiles are counted by value
    const std::size_t counters = walk::Hist16::kCounters * sizeof(std::uint16_t);
    return AllocSlots(n, std::max({RankSlotBytes(w * h), counters, net::SortedBytes(w)}));
}

// 16-bit windows straight on the pixel values: the k-th smallest value of a
// window is the answer the ranks would give. Square windows of side 3 to 7
// take the merge networks, the others the histogram walk.
int CRankKernel::Values16(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask)
{
    const CxParms& x = *parms;
    const unsigned R = x.radius, D = 2 * R + 1;
    const bool compound = useMask && mask && x.compound && x.circular;
    if (!compound && D >= 3 && D <= 7 && dst.width >= 8 && src.pixelBytes == 2 && dst.pixelBytes == 2 &&
        std::all_of(x.indent, x.indent + D, [](unsigned char i) { return i == 0; })) {
        net::SmallSquare(src, dst, D, x.rank, static_cast<std::int16_t*>(SlotBase(slot)));
        return 0;
    }
    walk::Hist16 h(static_cast<std::uint16_t*>(SlotBase(slot)), 0);
    const walk::Img<std::uint16_t> s{src.base, src.rowBytes, src.pixelBytes};
    auto store = [&](unsigned xx, unsigned yy, unsigned v) {
        const std::uint16_t u = std::uint16_t(v);
        std::memcpy(dst.Pixel(xx, yy), &u, 2);
    };
    if (compound) {
        const walk::Levels L{x.Indent(), x.levelRadius, x.levelRank};
        const walk::Img<unsigned char> m{mask->base, mask->rowBytes, mask->pixelBytes};
        walk::Compound(h, s, m, L, dst.width, dst.height, R, [&](unsigned xx, unsigned yy, unsigned v, unsigned lv) {
            const unsigned c = s(int(xx + R), int(yy + R));
            unsigned out = v;
            if (lv == 0) {
                out = c;
            } else if (fade && x.levelFade[lv]) {
                const int o = int(out);
                out = std::uint16_t(o + (((int(c) - o) * int(x.levelFade[lv])) >> 8));
            }
            store(xx, yy, out);
        });
        return 0;
    }
    h.Shift(int(x.rank));
    walk::Support(h, s, dst.width, dst.height, D, x.indent, store);
    return 0;
}

int CRankKernel::Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask)
{
    const bool is16 = src.pixelBytes == 2;
    if (!is16 && src.pixelBytes != 4)
        return 0;
    if (is16 && !rankedReference)
        return Values16(src, dst, slot, mask);
    const CxParms& x = *parms;
    const unsigned Sw = src.width, Sh = src.height;
    const std::size_t N = std::size_t(Sw) * Sh;
    RankSlot rs = RankLayout(SlotBase(slot), N);

    // keys in scan order, then a stable LSD radix sort of positions by key
    std::size_t i = 0;
    for (unsigned y = 0; y < Sh; ++y)
        for (unsigned xx = 0; xx < Sw; ++xx, ++i) {
            std::uint32_t b = 0;
            if (is16) {
                std::uint16_t v;
                std::memcpy(&v, src.Pixel(xx, y), 2);
                b = v;
            } else {
                std::memcpy(&b, src.Pixel(xx, y), 4);
            }
            rs.value[i] = b;
            rs.keys[i] = is16 ? b : FloatKey(b);
            rs.idx[i] = std::uint32_t(i);
        }
    const unsigned passes = is16 ? 2 : 4;
    for (unsigned pass = 0; pass < passes; ++pass) {
        const unsigned shift = 8 * pass;
        std::size_t count[257] = {};
        for (std::size_t j = 0; j < N; ++j)
            ++count[((rs.keys[j] >> shift) & 0xFF) + 1];
        for (unsigned d = 0; d < 256; ++d)
            count[d + 1] += count[d];
        for (std::size_t j = 0; j < N; ++j) {
            const std::size_t pos = count[(rs.keys[j] >> shift) & 0xFF]++;
            rs.keys2[pos] = rs.keys[j];
            rs.idx2[pos] = rs.idx[j];
        }
        std::swap(rs.keys, rs.keys2);
        std::swap(rs.idx, rs.idx2);
    }
    // rank of each position; the value table takes the pixel bits per rank
    // (stored in the second key array, no longer needed)
    std::uint32_t* rankValue = rs.keys2;
    for (std::size_t j = 0; j < N; ++j) {
        rs.rank[rs.idx[j]] = std::uint32_t(j);
        rankValue[j] = rs.value[rs.idx[j]];
    }

    const unsigned blocks = unsigned(N / 64 + 1);
    const unsigned R = x.radius, D = 2 * R + 1;
    const walk::Img<std::uint32_t> s{reinterpret_cast<const unsigned char*>(rs.rank), std::ptrdiff_t(Sw) * 4, 4};
    auto store = [&](unsigned xx, unsigned yy, std::uint32_t bitsv) {
        if (is16) {
            const std::uint16_t v = std::uint16_t(bitsv);
            std::memcpy(dst.Pixel(xx, yy), &v, 2);
        } else {
            std::memcpy(dst.Pixel(xx, yy), &bitsv, 4);
        }
    };
    walk::HistBits h(rs.bits, rs.counts, blocks, 0);
    if (useMask && mask && x.compound && x.circular) {
        const walk::Levels L{x.Indent(), x.levelRadius, x.levelRank};
        const walk::Img<unsigned char> m{mask->base, mask->rowBytes, mask->pixelBytes};
        walk::Compound(h, s, m, L, dst.width, dst.height, R,
                       [&](unsigned xx, unsigned yy, std::uint32_t r, unsigned lv) {
                           const std::uint32_t c = rs.value[std::size_t(yy + R) * Sw + xx + R];
                           std::uint32_t out = rankValue[r];
                           if (lv == 0) {
                               out = c;
                           } else if (fade && is16 && x.levelFade[lv]) {
                               const int v = int(out);
                               out = std::uint16_t(v + (((int(c) - v) * int(x.levelFade[lv])) >> 8));
                           }
                           store(xx, yy, out);
                       });
        return 0;
    }
    h.Shift(int(x.rank));
    walk::Support(h, s, dst.width, dst.height, D, x.indent,
                  [&](unsigned xx, unsigned yy, std::uint32_t r) { store(xx, yy, rankValue[r]); });
    return 0;
}

} // namespace CMedian
