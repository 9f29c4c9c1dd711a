// A theme bundle a user copied into the themes folder, over outside bytes:
// the input, cut at each line "%%", is the bundle's Info.plist, its settings
// (Implementation.plist), its prototype (DesignPrototype.plist) and its
// string table, written as "User.KRBookTheme" under the private data
// folder's Kestro/Themes. The catalogue scans the folder afresh, the theme
// is opened by its name, its prototype read, its page designs and page
// types listed, and a project made on it without photos, as a new empty
// project is.
#include "Book/Project/KRBook.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string &bundleFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-theme-bundle-XXXXXX";
        const std::string data = ::mkdtemp(pattern) ? pattern : "";
        if (data.empty()) return data;
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (data + "/none").c_str(), 1);
        return data + "/Kestro/Themes/User.KRBookTheme/Contents";
    }();
    return folder;
}

void write(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The input's parts, cut at the lines "%%".
std::vector<std::string> partsOf(const std::string &input) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = input.find("\n%%\n", from)) != std::string::npos && parts.size() < 3; from = at + 4)
        parts.push_back(input.substr(from, at - from));
    parts.push_back(input.substr(from));
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = bundleFolder();
    if (folder.empty()) return 0;
    static const char *const files[] = {"Info.plist", "Resources/Implementation.plist", "Resources/DesignPrototype.plist",
                                        "Resources/en.lproj/Localizable.strings"};
    const std::vector<std::string> parts = partsOf(std::string(reinterpret_cast<const char *>(data), size));
    std::filesystem::remove_all(folder);
    for (size_t i = 0; i < parts.size(); ++i) write(folder + "/" + files[i], parts[i]);

    KRTemplate::_resetCatalogue();
    Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName(NSSTR("User"));
    if (!bundle) return 0;
    KRTemplate::localizedNameForTheme(bundle);
    KRTemplate::productTypeForTheme(bundle);
    Ref<KRTemplate> theme = KRTemplate::initWithBundle(bundle);
    if (!theme) return 0;
    theme->productTypeCode();
    theme->maximumPageCount();
    KRBook *prototype = theme->prototype();
    if (Ref<NSArray> types = theme->pageTypes())
        for (NSUInteger i = 0; i < types->count(); ++i)
            theme->visiblePagesForPageType(kr_cast<NSString>(types->objectAtIndex(i)));
    if (!prototype) return 0;
    KRBook::initWithAlbum(nullptr, theme.get());
    return 0;
}
