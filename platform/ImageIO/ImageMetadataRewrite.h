// Rewriting the metadata of encoded image bytes (JPEG, TIFF, PNG ...) in
// memory through exiv2; the pixels are not decoded.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstdint>
#include <functional>
#include <vector>

namespace kr::imageio {

// Opens the bytes, reads their metadata, lets edit change it and writes the
// result back into bytes. False leaves the bytes as they were (they do not
// parse, or exiv2 refused the change).
bool rewriteMetadata(std::vector<uint8_t> &bytes, const std::function<void(Exiv2::Image &)> &edit);

}  // namespace kr::imageio
