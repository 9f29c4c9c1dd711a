// Kernel framework: the base of every filter kernel and its tile driver.
#pragma once

#include "Rira/Grid.h"
#include "Rira/MedianParms.h"

namespace CMedian {
struct TileSize;
}

// A filter kernel works tile by tile. The driver (Process) cuts the
// destination into tiles no larger than IdealTSize(), gives each tile the
// matching source (the tile grown by the margins), a working-memory slot and
// the mask part, and runs the tiles on one or several threads; each thread
// uses its own slot, so tiles share only read-only state.
class CKernel : public CBaseObject {
public:
    explicit CKernel(CMemEnv* env);
    virtual ~CKernel();
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    virtual int Process_(CGrNavigator& src, CGrNavigator& dst, unsigned slot, CGrNavigator* mask);
    virtual int AllocData(unsigned slots);
    virtual CMedian::TileSize IdealTSize() const;
    virtual int Process(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask);

    // Process-wide driver settings. Threads: how many tiles may run at once
    // (1: on the caller's thread only). Tile limit: an upper bound on the tile
    // extent below IdealTSize (0: none), used to exercise any tile size.
    static void SetThreads(unsigned n);
    static unsigned Threads();
    static void SetTileLimit(unsigned width, unsigned height);

    unsigned WidthStep() const { return widthStep; }

protected:
    // Allocates the per-slot block of `bytes` bytes each (shared by kernels).
    int AllocSlots(unsigned slots, std::size_t bytes);
    void* SlotBase(unsigned slot) const;

    unsigned char state = 0;
    CMemEnv* env = nullptr;
    CMemBlock* data = nullptr;
    unsigned widthStep = 0;
    unsigned heightStep = 0;
    bool noSlotData = false;
    std::size_t slotBytes = 0;
    unsigned slotCount = 0;
    // largest tile the driver hands out in this call (set before AllocData)
    unsigned maxTileW = 0;
    unsigned maxTileH = 0;

private:
    int ProcessTiles(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask);
    int RunTiles(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask);
    int ProcessNarrow(CGrNavigator& src, CGrNavigator& dst, CGrNavigator* mask);
};
