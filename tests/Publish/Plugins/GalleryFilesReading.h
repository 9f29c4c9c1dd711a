// What tests/Publish/data/gallery_files.py reads in (or writes to) the
// gallery's files, for the gallery plug-in's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// gallery_files.py's output for the command on the file, one entry a line.
std::vector<std::string> galleryFilesPython(const char *command, const std::string &path) {
    std::string line = "LC_ALL=C.UTF-8 TZ=UTC /usr/bin/python3 '" KR_SOURCE_DIR
                       "/tests/Publish/data/gallery_files.py' " +
                       std::string(command) + " '" + path + "' 2>&1";
    FILE *pipe = popen(line.c_str(), "r");
    EXPECT_TRUE(pipe);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace
