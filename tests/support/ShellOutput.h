// What a shell command prints on its standard output (tests only).
#pragma once

#include <cstdio>
#include <string>

inline std::string ShellOutput(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    return out;
}

// The independent resource-fork reader and writer of the tests.
inline std::string ResourceForkTool() { return std::string(KR_SOURCE_DIR "/tests/support/data/rsrc_tool.py"); }
