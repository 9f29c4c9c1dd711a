// SVG path data from themes: any input is parsed into a path and its
// bounds taken; parsing must stop by itself and never fail.
#include "Book/Elements/SVGPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    auto text = NSString::stringWithUTF8String(input.c_str());
    if (!text) return 0;
    auto path = SVGPath::createWithSVGPath(text, nullptr, nullptr, 1, -1, -1, false);
    CGPathGetBoundingBox(path->cgPath());
    return 0;
}
