// Median (percentile) filters of single-plane 8-bit, 16-bit and float images.
#pragma once

#include "Rira/Grid.h"
#include "Rira/Kernel.h"
#include "Rira/MedianParms.h"

#include <cstdint>

namespace CMedian {

using View8 = CGrNavigatorT<unsigned char, 1u>;
using View16 = CGrNavigatorT<unsigned short, 1u>;
using View32 = CGrNavigatorT<float, 1u>;

// Filters src into dst. src extends FiltBorder() pixels beyond dst on every
// side; the mask, when given, has dst's size. Returns 0, or 7 when memory is
// not available.
int Median(const CParms& p, View8& src, View8& dst, const View8* mask);
int Median(const CParms& p, View16& src, View16& dst, const View8* mask);
int Median(const CParms& p, View32& src, View32& dst, const View8* mask);

// The kernels the dispatch chooses from.
enum class EKernel {
    None,      // parameters could not be expanded (status 7)
    Copy,      // the window is the pixel itself: the source is copied
    K8x96,
    K8x48,
    K8x16,
    K8C,
    K16x96,
    K16x128,
    K32x128,
    K16C,
    K13x9,
    K13x9C,
    FloatVia16, // float disc/compound radii 25..127 through 16-bit work images
    Bilateral,  // bilateral modes of the 16-bit and float dispatch
    K16S16,
    K16S32,
};

// The dispatch's choice for a pixel depth of 8, 16 or 32 (float); exposed so
// that callers and tests can see which kernel a request runs on.
EKernel Choose(const CxParms& x, unsigned depth);
const char* KernelName(EKernel k);

// Sorts ascending in place (n >= 2).
void bensort(std::uint16_t* a, unsigned n);
void bensort(std::uint32_t* a, unsigned n);

// Buffers of the rank transforms of one tile (see the square-window kernels).
struct Bufs16x128 {
    std::uint16_t topRank;                // rank standing for the upper cut value
    unsigned char valueCount[65536];      // per value: count modulo 256
    std::uint16_t firstRank[65536];       // per value: next rank to hand out
    std::uint16_t rankValue[65536];       // per rank: its value
    std::uint32_t* overflow;              // one entry per 256 pixels of a value
};

struct Bufs32x128 {
    std::uint32_t* keys; // room for the tile's pixels, each of the four
    std::uint32_t* idx;
    std::uint32_t* keys2;
    std::uint32_t* idx2;
    float rankValue[65536]; // per rank: the bit pattern of its float
};

// Flattening of a 16-bit tile into ranks: the pixels that can be a window's
// answer get distinct ranks, those below the lowest (above the highest)
// possible answer share rank 0 (65535). Returns -1, or v >= 0 when every
// window of the tile has the answer v (no ranks are written then).
int Median16x128FlattenHist_(const CxParms& x, const View16& src, const View16& rank, Bufs16x128* b);
// Float tile to ranks counted from sorted position F (0 below it, 65535 from
// F + 65535 on); the table receives the float of each rank.
void OrdinalTransform(const View32& src, const View16& rank, Bufs32x128* b, unsigned F);
// Ranks back to floats (bit patterns copied) and to 16-bit values.
void OrdinalTransform(const View16& rank, const View32& dst, const float* table);
void Median16RestoreHist_(const View16& rank, const View16& dst, const std::uint16_t* table);

// Base of every median kernel.
class CMedKernel : public CKernel {
public:
    explicit CMedKernel(const CxParms* p);
    ~CMedKernel() override;

protected:
    const CxParms* parms;
};

// 8-bit disc, compound and small-radius kernel (serpentine walk, 256 bins).
class CKernel8C : public CMedKernel {
public:
    explicit CKernel8C(const CxParms* p);
    ~CKernel8C() override;
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    TileSize IdealTSize() const override;

private:
    CLock levelRowsLock;
};

// 8-bit square-window kernels over strips of S columns in groups of G.
template <unsigned S, unsigned G>
class CKernel8Strip : public CMedKernel {
public:
    explicit CKernel8Strip(const CxParms* p);
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    TileSize IdealTSize() const override;
};

extern template class CKernel8Strip<16, 16>;
extern template class CKernel8Strip<48, 16>;
extern template class CKernel8Strip<96, 32>;
using CKernel8x16 = CKernel8Strip<16, 16>;
using CKernel8x48 = CKernel8Strip<48, 16>;
using CKernel8x96 = CKernel8Strip<96, 32>;

// 16-bit square-window kernels over strips of S columns in groups of G: the
// strip histograms on two levels (high twelve bits, value).
template <unsigned S, unsigned G>
class CKernel16Strip : public CMedKernel {
public:
    explicit CKernel16Strip(const CxParms* p);
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    TileSize IdealTSize() const override;
};

extern template class CKernel16Strip<16, 16>;
extern template class CKernel16Strip<32, 32>;
extern template class CKernel16Strip<48, 16>;
extern template class CKernel16Strip<96, 32>;
using CKernel16S16 = CKernel16Strip<16, 16>;
using CKernel16S32 = CKernel16Strip<32, 32>;
using CKernel16S48 = CKernel16Strip<48, 16>;
using CKernel16S96 = CKernel16Strip<96, 32>;

// 16-bit and float kernels. Each tile is first turned into distinct ranks
// (equal values ordered by position), the windows are evaluated on the ranks
// and the answers mapped back to the pixels' own values (float bit patterns
// included), so the results are exact order statistics.
class CRankKernel : public CMedKernel {
public:
    CRankKernel(const CxParms* p, unsigned widthStep, bool fade, bool useMask);
    ~CRankKernel() override;
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    TileSize IdealTSize() const override;

    // Runs 16-bit tiles through the rank transform as well (the reference the
    // value walk is checked against).
    bool rankedReference = false;

private:
    int Values16(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask);

    CLock levelRowsLock;
    bool fade;
    bool useMask;
};

// 16-bit and float square windows of radius 8 to 127: presence bytes over
// 16-bit ranks, blocks of up to 128 columns.
class CPresenceKernel : public CMedKernel {
public:
    CPresenceKernel(const CxParms* p, unsigned widthStep);
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    TileSize IdealTSize() const override;
};

class CKernel16x96 : public CPresenceKernel {
public:
    explicit CKernel16x96(const CxParms* p) : CPresenceKernel(p, 16) {}
};
class CKernel16x128 : public CPresenceKernel {
public:
    explicit CKernel16x128(const CxParms* p) : CPresenceKernel(p, 16) { heightStep = 16; }
};
class CKernel32x128 : public CPresenceKernel {
public:
    explicit CKernel32x128(const CxParms* p) : CPresenceKernel(p, 16) { heightStep = 8; }
};
class CKernel16C : public CRankKernel {
public:
    explicit CKernel16C(const CxParms* p) : CRankKernel(p, 0, true, true) {}
};
class CKernel13x9 : public CRankKernel {
public:
    explicit CKernel13x9(const CxParms* p) : CRankKernel(p, 9, false, false) {}
};
class CKernel13x9C : public CRankKernel {
public:
    explicit CKernel13x9C(const CxParms* p) : CRankKernel(p, 9, false, true) {}
};

} // namespace CMedian
