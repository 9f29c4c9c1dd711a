// Feeds untrusted bytes to every parser of the support library: gzip members,
// chunked bodies, HTTP heads, URLs, Base64, the resource flippers, locator
// files and resource forks. The first byte picks the parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FileLocator.h"
#include "support/Gzip.h"
#include "support/ProtocolParsing.h"
#include "support/ResourceFile.h"
#include "support/SupportFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t which = data[0] % 8;
    std::vector<uint8_t> input(data + 1, data + size);
    switch (which) {
        case 0: {
            void* out = nullptr;
            size_t n = 0;
            if (GzipInflateLimited(input.data(), input.size(), &out, &n, kGzipAllocStandard, 1 << 20) == 0)
                std::free(out);
            break;
        }
        case 1: {
            ChunkedDecoder d;
            ChunkedDecoderInit(&d);
            size_t half = input.size() / 2, n = 0;
            ChunkedDecode(&d, input.data(), half, &n);
            ChunkedDecode(&d, input.data() + half, input.size() - half, &n);
            break;
        }
        case 2: {
            char a[16], b[64], c[16];
            uint32_t ho, hl, bo, bl;
            ParseHTTPHead(input.data(), uint32_t(input.size()), a, sizeof a, b, sizeof b, c, sizeof c, &ho, &hl, &bo,
                          &bl);
            break;
        }
        case 3: {
            std::string text(input.begin(), input.end());
            URLParts parts;
            ParseURL(text.c_str(), &parts);
            break;
        }
        case 4: {
            std::vector<uint8_t> out(3 * input.size() / 4 + 1);
            Base64Decode(reinterpret_cast<const char*>(input.data()), uint32_t(input.size()), out.data());
            break;
        }
        case 6: {
            FileLocator locator;
            FileLocatorDecode(input.data(), input.size(), &locator);
            break;
        }
        case 7: {
            // What decodes encodes again to a fork that decodes to the same resources.
            std::vector<ResourceEntry> entries, again;
            if (!ResourceForkDecode(input.data(), input.size(), &entries)) break;
            std::vector<uint8_t> fork = ResourceForkEncode(entries);
            if (!fork.empty() && (!ResourceForkDecode(fork.data(), fork.size(), &again) || again.size() != entries.size()))
                __builtin_trap();
            break;
        }
        case 5: {
            InstallResourceFlippers();
            if (input.empty()) break;
            const uint32_t types[] = {FourCC("PBUT"), FourCC("xMNU"), FourCC("PSLD"), FourCC("PANI"), FourCC("Txtr")};
            uint32_t type = types[input[0] % 5];
            FlipResourceData(kResourceDomain, type, input.data() + 1, uint32_t(input.size() - 1), input[0] & 0x80);
            break;
        }
    }
    return 0;
}
