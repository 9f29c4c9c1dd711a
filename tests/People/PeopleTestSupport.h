// What the people tests share: the flipped canvas for the drawing tests and
// an independent reader of the face store's file.
#pragma once

#include "tests/ui/hud/Canvas.h"

#include <cstdio>
#include <string>

namespace peopletest {

// python3's sqlite3 over a database: rows joined by "|", columns by ",".
inline std::string pythonRows(const std::string &file, const std::string &sql) {
    const std::string command = "python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                "print('|'.join(','.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\" '" +
                                file + "' \"" + sql + "\"";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

using hudtest::FlippedCanvas;

}  // namespace peopletest
