// krtool make-old-library FOLDER [--generation N] [--photos N] [--old-books]
//
// Writes a sample library of an older generation (1, 2 or 3; default 3 with
// 36 photos) into FOLDER: photos in events of six with tiny JPEG images,
// keywords and two albums; with --old-books also a book album of each old
// book design, its book of the oldest form with a page of every old layout,
// the first photos of the library in its photo places and a text in each
// text place. The upgrade tool converts it.
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool parseCount(const std::string &text, int low, int high, int *out) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < low || v > high) return false;
    *out = int(v);
    return true;
}

}  // namespace

int krtoolMakeOldLibrary(const std::vector<std::string> &arguments) {
    std::string folder;
    int generation = 3, photos = 36;
    bool oldBooks = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        if (a == "--generation" && hasValue && parseCount(arguments[i + 1], 1, 3, &generation)) {
            ++i;
        } else if (a == "--photos" && hasValue && parseCount(arguments[i + 1], 0, 100000, &photos)) {
            ++i;
        } else if (a == "--old-books") {
            oldBooks = true;
        } else if (folder.empty() && !a.empty() && a[0] != '-') {
            folder = a;
        } else {
            std::fprintf(stderr, "usage: krtool make-old-library FOLDER [--generation 1-3] [--photos N] [--old-books]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: krtool make-old-library FOLDER [--generation 1-3] [--photos N] [--old-books]\n");
        return 2;
    }
    std::string error;
    if (!oldlib::makeOldLibrary(folder, generation, photos, &error, oldBooks)) {
        std::fprintf(stderr, "krtool: %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    std::printf("wrote a generation-%d library with %d photos in %s\n", generation, photos, folder.c_str());
    return 0;
}
