// Thumbnail cache files as found on disk: open with the header read and read
// every segment the header claims, in both kinds.
#include "images/SegmentCacheFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/fuzz_segment_file." + std::to_string(getpid());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (bool variable : {true, false}) {
        SegmentCacheFile cache(NSSTR(path), variable ? 64 : 16, variable);
        if (cache.open(true) != 0) continue;
        int32_t count = cache.segmentCount();
        for (int32_t i = 0; i < count && i < 4096; ++i) {
            int32_t length = 0;
            (void)cache.readSegment(i, &length);
        }
        cache.close();
    }
    return 0;
}
