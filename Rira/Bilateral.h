// Edge-preserving bilateral filter on float ARGB pixels.
#pragma once

#include "Rira/Grid.h"

#include <cstdint>

namespace CBilateral {

using View128 = CGrNavigatorT<CFloat4, 1u>;

struct CParms {
    CMemEnv* env = nullptr;
    float radius = 1.0f;
    float tolerance = 0.25f;
    std::uint16_t spareValue = 65535;
    bool spareFlag = false;
    bool enabled = false;

    bool Valid() const { return env && env->Valid(); }
};

// Equal widths: the destination is a copy of the source's top-left part.
// Otherwise, with `enabled` set and 0 <= radius < 20, the filter runs with
// the source centred on the destination. Returns 0; 22 (nothing written)
// when the pixels are not 16-byte aligned four-float vectors or the margins
// are smaller than the weight table reaches.
int Bilateral(const CParms& p, View128& src, View128& dst);

} // namespace CBilateral
