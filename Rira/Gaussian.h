// Gaussian blur by successive box passes (integer arithmetic) and local
// variance maps of single-channel 8-bit and 16-bit images.
#pragma once

#include "Rira/Grid.h"
#include "Rira/Kernel.h"

#include <cstdint>

namespace CGaussian {

using View8 = CGrNavigatorT<unsigned char, 1u>;
using View16 = CGrNavigatorT<unsigned short, 1u>;
using View32u = CGrNavigatorT<unsigned int, 1u>;

struct CParms {
    CMemEnv* env = nullptr;
    float radiusX = 32.0f;
    float radiusY = 32.0f;
    unsigned passes = 3;
    unsigned scale = 32768;
    bool dither = false;

    explicit CParms(CMemEnv* e = nullptr)
        : env(e)
    {
    }
    bool Valid() const;
    CMedian::TileSize IdealTSize() const;
};

// Ordered dither pattern of the 8-bit output: 16 rows of 16.
extern const unsigned char magic16[256];

// Box radii for one axis (boxes may be null); returns their sum.
unsigned GaussBoxes(float radius, unsigned passes, std::uint16_t* boxes);

// Destination pixel (x, y) is the blurred source pixel (x + Sx, y + Sy). A
// source larger than that is centred on the destination. Returns 0, 7 when
// scratch memory is missing, 22 when the geometry or the record cannot be
// served (nothing written then).
int GaussianBlur(const CParms& p, View16& src, View16& dst);
int GaussianBlur(const CParms& p, View8& src, View16& dst);
int GaussianBlur(const CParms& p, View8& src, View8& dst);

// Twice the local standard deviation; the mean image (destination's size)
// receives the blurred source when given.
int Variance(const CParms& p, View16& src, View16& dst, View16* mean);
int Variance(const CParms& p, View8& src, View16& dst, View16* mean);
int Variance(const CParms& p, View8& src, View8& dst, View16* mean);

class CKernelGaussian : public CKernel {
public:
    explicit CKernelGaussian(const CParms* p);
    ~CKernelGaussian() override;

    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    int AllocData(unsigned n) override;
    CMedian::TileSize IdealTSize() const override;

    const CParms* parms = nullptr;
    View16* workImages[256] = {};
    View32u* sumLines[256] = {};
};

// Row and column workers (exposed for tests of the arithmetic).
void BoxBlurH_(const std::uint16_t* row, unsigned n, const std::uint16_t* boxes, unsigned gain, std::uint32_t* line,
               std::uint16_t* out);
void BoxBlurH8_(const unsigned char* row, unsigned n, const std::uint16_t* boxes, std::uint32_t* line,
                std::uint16_t* out);

} // namespace CGaussian
