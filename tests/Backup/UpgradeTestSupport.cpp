#include "UpgradeTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upgrade_test {

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kr-upgrade-test-XXXXXX";
    char *made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    mPath = made ? made : "";
}

ScratchFolder::~ScratchFolder()
{
    if (mPath.empty())
        return;
    std::error_code ec;
    // Folders a test made unreadable are opened up again first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             mPath, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    ::chmod(mPath.c_str(), 0700);
    std::filesystem::remove_all(mPath, ec);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
void walk(const std::string &root, const std::string &rel, Snapshot &out)
{
    const std::string folder = rel.empty() ? root : root + "/" + rel;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string r = rel.empty() ? name : rel + "/" + name, full = root + "/" + r;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            out[r] = "L " + std::filesystem::read_symlink(full).string();
        } else if (S_ISDIR(st.st_mode)) {
            out[r] = "D";
            walk(root, r, out);
        } else {
            out[r] = "F " + readFile(full);
        }
    }
    ::closedir(dir);
}
}  // namespace

Snapshot snapshot(const std::string &root)
{
    Snapshot out;
    walk(root, "", out);
    return out;
}

}  // namespace upgrade_test
