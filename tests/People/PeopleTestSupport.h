// What the people tests share: the flipped canvas for the drawing tests and
// an independent reader of the face store's file.
#pragma once

#include "tests/ui/hud/Canvas.h"

#include "FaceDetection/NewFaceDetector.h"
#include "model/KRModelServices.h"
#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// The persons of a library of 8 photos, one face each: Ann in photos 1 to
// 4, Bob in 5 and 6, one unnamed person in 7 and another in 8; their face
// keys in `persons` (Ann, Bob, photo 7's, photo 8's).
inline void makeFourPersons(NewFaceDetector *store, std::array<int32_t, 4> *persons) {
    int32_t &ann = (*persons)[0], &bob = (*persons)[1];
    for (Key photo = 1; photo <= 8; ++photo) {
        int32_t faceKey = 0, faceIndex = -1;
        store->createUserFaceWithPercentageRect(CGRectMake(0.2, 0.2, 0.3, 0.3), CGSizeMake(640, 480), photo, &faceKey,
                                                &faceIndex);
        ASSERT_EQ(faceIndex, 1);
        if (photo == 1) ann = faceKey;
        else if (photo <= 4) store->updateFaceCorrelationFaceKey(ann, photo, faceIndex);
        else if (photo == 5) bob = faceKey;
        else if (photo == 6) store->updateFaceCorrelationFaceKey(bob, photo, faceIndex);
        else (*persons)[photo - 5] = faceKey;
    }
}

inline void namePerson(NewFaceDetector *store, int32_t key, const char *text) {
    NewFaceDetector::FaceNameInfo info;
    info.name = NSString::stringWithUTF8String(text);
    store->updateFaceNameInfo(&info, key);
}

// The face store's file under a library folder; empty when none.
inline std::string findFaceDB(const std::string &root) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename() == "face.db") return entry.path().string();
    return {};
}

// The program's services with the people album as the current one.
class PeopleAlbumServices : public KRApplicationServices {
public:
    AlbumInterface *currentAlbum() override { return album; }
    AlbumInterface *album = nullptr;
};

using hudtest::FlippedCanvas;

}  // namespace peopletest
