// What the people tests share: the flipped canvas for the drawing tests and
// an independent reader of the face store's file.
#pragma once

#include "tests/ui/hud/Canvas.h"

#include <cstdint>
#include <cstdio>
#include <vector>
#include <string>

namespace peopletest {

// An opaque red 10 by 10 picture; the caller releases it.
inline CGImageRef redImage() {
    std::vector<uint32_t> red(100, 0xffff0000u);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(red.data(), 10, 10, 8, 40, rgb,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    CGColorSpaceRelease(rgb);
    return image;
}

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
