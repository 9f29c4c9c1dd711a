// The inner pieces of the face-sensing library: the objects behind its
// handles and the three stages (detection, points, recognition data).
#pragma once

#include "FaceDetection/FaceSensing/FaceSensing.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <array>
#include <vector>

namespace facesensing {

enum class Kind { Detection, DtResult, Pointer, PtResult, FaceData, Album };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
};

// Corners in the face's own frame: top-left, top-right, bottom-left, bottom-right.
struct Face {
    std::array<cv::Point2f, 4> corners;
    int32_t confidence = 0;
};

struct DetectionSettings {
    int32_t minSize = 20, maxSize = 8192;
    int32_t direction = 1, angle = 0, threshold = 500, pose = 1;
};

// The cascades of one detection handle. A classifier keeps the image it
// searches, so each thread that searches side by side takes one of its own:
// the handle's own, or a copy its thread loads on first use.
struct Cascades {
    cv::CascadeClassifier frontal, profile, eye;
    std::vector<cv::CascadeClassifier> frontalCopies, profileCopies, eyeCopies;
    bool loaded = false;
};

struct Detection : Object {
    Detection() : Object(Kind::Detection) {}
    DetectionSettings settings;
    Cascades cascades;
};

struct DtResult : Object {
    DtResult() : Object(Kind::DtResult) {}
    std::vector<Face> faces;
};

struct Pointer : Object {
    Pointer() : Object(Kind::Pointer) {}
    bool positioned = false;
    Face face;
};

struct PtResult : Object {
    PtResult() : Object(Kind::PtResult) {}
    bool located = false;
    std::array<cv::Point2f, kVFACEPointCount> points;
    std::array<int32_t, kVFACEPointCount> confidences{};
};

struct FaceData : Object {
    FaceData() : Object(Kind::FaceData) {}
    std::vector<uint8_t> bytes;  // empty until set
};

// The squared length of each cell's histogram in recognition data.
using CellNorms = std::array<double, size_t(kFaceSensingGrid) * kFaceSensingGrid>;

// Recognition data in an album, with its cells' lengths worked out once.
struct AlbumEntry {
    std::vector<uint8_t> bytes;
    CellNorms norms;
};

struct Album : Object {
    Album(int32_t users, int32_t entries) : Object(Kind::Album), maxUsers(users), maxEntries(entries) {}
    const int32_t maxUsers, maxEntries;
    std::vector<std::vector<AlbumEntry>> users;  // user -> entries
};

// The grey bitmap as a matrix over the caller's bytes (no copy), after the
// size checks; a code when the bitmap cannot be used.
int32_t wrapBitmap(const uint8_t *bitmap, int32_t width, int32_t height, cv::Mat &out);

// Detection stage: every face at or above the threshold.
int32_t detectFaces(Cascades &cascades, const DetectionSettings &settings, const cv::Mat &grey,
                    std::vector<Face> &faces);

// Points stage: the eleven points of a face located on the bitmap.
int32_t locatePoints(const cv::Mat &grey, const Face &face, PtResult &result);

// Recognition data of a face whose eyes are at the given places.
int32_t makeFaceData(const cv::Mat &grey, cv::Point2f leftEye, cv::Point2f rightEye, std::vector<uint8_t> &out);
// 0 when the bytes are recognition data of this layout, else the code.
int32_t checkFaceData(const uint8_t *bytes, int64_t size);
// The cells' lengths of checked recognition data (zeros for other bytes).
CellNorms cellNorms(const std::vector<uint8_t> &data);
// Similarity 0-1 of two checked recognition data, with or without their
// cells' lengths at hand.
double faceDataSimilarity(const std::vector<uint8_t> &a, const CellNorms &aa, const std::vector<uint8_t> &b,
                          const CellNorms &bb);
double faceDataSimilarity(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace facesensing
