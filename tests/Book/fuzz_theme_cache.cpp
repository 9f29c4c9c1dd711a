// The theme catalogue's cache file over outside bytes: the input is written
// as the library folder's "ThemeCache" and restored, as the catalogue does
// at launch. The library folder is a private temporary one; the themes are
// the build's.
#include "Book/BookHost.h"
#include "Book/Theme/KRTemplate.h"
#include "Book/Theme/KRTemplateThemeCache.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public BookHost {
public:
    Ref<NSString> libraryRootPath() override { return NSString::stringWithUTF8String(folder); }
    std::string folder;
};

FuzzHost &host() {
    static FuzzHost *made = [] {
        auto *h = new FuzzHost;
        char pattern[] = "/tmp/fuzz-theme-cache-XXXXXX";
        h->folder = ::mkdtemp(pattern) ? pattern : "";
        BookHost::setShared(h);
        // The catalogue the build's themes give, scanned once; its cache
        // (what a launch writes) goes where FUZZ_THEME_CACHE_SEED says.
        KRTemplate::findAvailableThemes();
        if (const char *seed = std::getenv("FUZZ_THEME_CACHE_SEED"))
            std::filesystem::copy_file(h->folder + "/ThemeCache", seed,
                                       std::filesystem::copy_options::overwrite_existing);
        return h;
    }();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = host().folder + "/ThemeCache";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    Ref<NSBundle> globals;
    Ref<NSArray> collections = KRThemeCacheRestore(&globals);
    if (collections && !globals) __builtin_trap();  // a restored catalogue has its globals
    return 0;
}
