// The programs run on mimalloc (sanitizer builds on the C library's
// allocator): the dynamic section of each, as binutils' reader shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string neededLibraries(const char *program)
{
    const std::string command = std::string("readelf -d '") + program + "' 2>&1";
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(ProgramAllocatorTest, TheProgramsTakeOverMalloc)
{
    for (const char *program : {KR_UPGRADE_TOOL, KR_KRTOOL}) {
        const std::string dynamic = neededLibraries(program);
        ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << program << ": " << dynamic;
        const size_t mimalloc = dynamic.find("[libmimalloc.so"), libc = dynamic.find("[libc.so");
        if (KR_PROGRAM_ALLOCATOR) {
            // Before the C library in the search order, or malloc stays libc's.
            ASSERT_NE(mimalloc, std::string::npos) << program;
            EXPECT_TRUE(libc == std::string::npos || mimalloc < libc) << program;
        } else {
            EXPECT_EQ(mimalloc, std::string::npos) << program;
        }
    }
}

}  // namespace
