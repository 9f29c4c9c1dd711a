// Bilateral modes of the median dispatch: a range-weighted window mean for
// float images, and 16-bit images through the 8-bit histogram kernels.
#pragma once

#include "Rira/Median.h"

namespace CMedian {

class CKernelBilateral : public CMedKernel {
public:
    explicit CKernelBilateral(const CxParms* p);
    int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask) override;
    TileSize IdealTSize() const override;
};

// Every destination pixel from the (2R+1)^2 window of the source pixel
// (x + R, y + R).
void Bilateral_(const CxParms& p, const View32& src, const View32& dst);
// 0, or 7 when the 8-bit work image cannot be had.
int Bilateral16_(const CxParms& p, View16& src, View16& dst, const View8* mask);

} // namespace CMedian
