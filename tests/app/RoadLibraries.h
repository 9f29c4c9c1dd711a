// The older libraries the road is proved on, and how their folders are
// compared: generation 1 (an archive below version 51) with one image file
// no photo refers to, generations 2 and 3 as the old-library builder writes
// them.
#pragma once

#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace road_test {

// The generation-1 library's orphan: an image in an event folder that no
// photo names.
inline constexpr const char *kOrphan = "2007/Roll 1/Stray.jpg";

inline bool makeRoadLibrary(const std::string &root, int generation, int photos, std::string *error)
{
    if (!oldlib::makeOldLibrary(root, generation, photos, error))
        return false;
    if (generation == 1 && !oldlib::writeTinyJPEG(root + "/" + kOrphan, 200, 30, 30)) {
        *error = "cannot write the orphan";
        return false;
    }
    return true;
}

inline std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Relative path -> "D" for a folder, "L <target>" for a link, "F <bytes>".
inline std::map<std::string, std::string> tree(const std::string &root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = "L " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "D";
        else
            out[rel] = "F " + fileBytes(it->path().string());
    }
    return out;
}

}  // namespace road_test
