// What outside readers (libtiff, tifffile, the exiv2 program) find in a TIFF
// file: shared by the tests of the writers of TIFF files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tiff_oracle {

struct Facts {
    std::multimap<std::string, std::string> entries;
    std::vector<uint16_t> samples;  // rows top first, samples of a pixel together
    std::vector<uint8_t> icc;

    // The first value of a name ("" when missing).
    std::string operator[](const std::string &name) const {
        auto it = entries.find(name);
        return it == entries.end() ? std::string() : it->second;
    }
    int number(const std::string &name) const { return std::atoi((*this)[name].c_str()); }
    std::vector<std::string> all(const std::string &name) const {
        std::vector<std::string> out;
        for (auto [it, end] = entries.equal_range(name); it != end; ++it) out.push_back(it->second);
        return out;
    }
};

// Two ICC profiles alike but for their creation dates and profile IDs.
inline bool sameProfile(std::vector<uint8_t> a, std::vector<uint8_t> b) {
    if (a.size() != b.size() || a.size() < 128) return false;
    for (auto *p : {&a, &b}) {
        std::fill(p->begin() + 24, p->begin() + 36, 0);
        std::fill(p->begin() + 84, p->begin() + 100, 0);
    }
    return a == b;
}

inline std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline Facts read(const std::string &tiff) {
    static int run = 0;
    std::string dir = testing::TempDir() + "tiff-oracle-" + std::to_string(getpid()) + "-" + std::to_string(run++);
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/platform/ImageIO/tiff_oracle.py '" + tiff + "' '" +
                      dir + "'";
    Facts facts;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << cmd;
        return facts;
    }
    std::ifstream lines(dir + "/facts.txt");
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.find(' ');
        if (space != std::string::npos) facts.entries.emplace(line.substr(0, space), line.substr(space + 1));
    }
    std::vector<uint8_t> raw = fileBytes(dir + "/samples.u16");
    facts.samples.resize(raw.size() / 2);
    for (size_t i = 0; i < facts.samples.size(); ++i) facts.samples[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    facts.icc = fileBytes(dir + "/icc.bin");
    return facts;
}

}  // namespace tiff_oracle
