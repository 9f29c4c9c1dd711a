// Decoding of the "BackgroundColors" preference: whatever bytes the defaults
// hold give a finite calibrated colour or none.
#include "Browser/grid/PhotoViewer.h"

#include "platform/Foundation/NSData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    if (Ref<NSColor> colour = PhotoViewer::backgroundColorFromDefaultsData(bytes)) {
        CGFloat r, g, b, a;
        colour->getRed(&r, &g, &b, &a);
        if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || !std::isfinite(a)) std::abort();
    }
    return 0;
}
