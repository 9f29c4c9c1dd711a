// Parameters of the median filters and their per-call expansion.
#pragma once

#include "Rira/MemBlock.h"

#include <cstdint>

namespace CMedian {

struct TileSize {
    unsigned width = 0;
    unsigned height = 0;
};

// Public parameter record of the median filters.
struct CParms {
    CMemEnv* env = nullptr;
    float radius = 32.5f;
    float percentile = 0.5f;
    float tolerance = 1.0f;
    std::uint16_t maxValue = 65535;
    bool circular = false;
    bool compound = false;
    bool discKernel = false;
    bool bilateral = false;
    bool relative = false;
    bool refFromDst = false;

    CParms() = default;
    CParms(const CParms&) = default;
    CParms& operator=(const CParms&) = default;
    ~CParms() { env = nullptr; }

    bool Valid() const;
    // Writes the 2R+1 row indents (when indent is given); returns the pixel count.
    unsigned Support(unsigned char* indent) const;
    int FiltBorder() const;
    int MaskBorder() const { return 0; }
    TileSize IdealTSize(unsigned depth, unsigned char unused = 0) const;
};

// Per-call expansion of CParms.
struct CxParms {
    bool valid = false;
    CMemEnv* env = nullptr;
    CMemBlockT<unsigned char>* levelRowsBlock = nullptr;
    unsigned radius = 0;
    unsigned count = 0;
    unsigned outside = 0;
    unsigned rank = 0;
    unsigned tolerance = 0;
    std::uint16_t maxValue = 65535;
    bool circular = false;
    bool compound = false;
    bool discKernel = false;
    bool bilateral = false;
    bool relative = false;
    bool spare = false;
    bool refFromDst = false;
    unsigned char levelRadius[256] = {};
    std::uint16_t levelCount[256] = {};
    std::uint16_t levelRank[256] = {};
    unsigned char levelFade[256] = {};
    unsigned char indent[255] = {};

    CxParms() = default;
    explicit CxParms(const CParms& p);
    CxParms(const CxParms&) = delete;
    CxParms& operator=(const CxParms&) = delete;
    ~CxParms();

    int Construct(const CParms& p);
    int SetupIndent(const CParms& p);
    int SetupCompound(const CParms& p);
    // First byte of the per-level row table (valid while the block is locked).
    unsigned char* Indent() const;
    TileSize IdealTSize(unsigned depth, unsigned char unused = 0) const;
    void Destruct();
};

// Tile size rule shared by CParms and CxParms.
TileSize IdealTileSize(unsigned depth, bool bilateral, bool discOrCircular, unsigned R, unsigned count,
                       unsigned outside);

} // namespace CMedian
