// TXT texts from the network through the client's reader: every entry lies
// within the text, and the record read from them keeps its bounds.
#include "Sharing/Client/DMAPClientService.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    auto entries = DMAPClientService::txtEntries(text);
    for (const auto& [key, value] : entries) {
        if (key.empty() || key.find('\x01') != std::string::npos || value.find('\x01') != std::string::npos)
            std::abort();
        total += key.size() + value.size();
    }
    if (total > 65535) std::abort();
    DMAPClientService service("dpap", "Fuzz", nullptr);
    service.readTXTRecord(entries);
    if (service.name().size() > 4 * 255) std::abort();
    return 0;
}
