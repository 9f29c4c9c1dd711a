// The face library the engine calls (FaceVendorLibrary), built on OpenCV's
// cascade detectors and dlib's 68-point landmark model. The only code of the
// program that links either.
//
// Detection runs the frontal cascade on the image turned by each direction
// bit (1, 2, 4, 8 = 0, 90, 180, 270 degrees clockwise); pose 2 or 3 adds the
// profile cascade on the upright image and its mirror; angle 1 adds copies
// tilted by +-20 degrees. Hits of all passes are grouped per face; corners
// are the box turned back by its pass and by the roll of the eye line, so the
// corners follow the face's own frame (top-left is the face's top-left as
// seen in the image).
//
// Confidence (0-1000) of a grouped face, monotone in each input:
//   x = 1.2 ln(hits / 4) + eyes seen (a profile's one eye counts as two),
//   confidence = 1000 / (1 + e^(2.04 - x)),
// hits being the grouped cascade hits of all passes, eyes the eye-cascade
// hits in the face's upper part (0, 1 or 2; at most 2 counted). Faces below
// the threshold are dropped.
//
// Points: 0/1 left/right eye centre (left as seen in the image, face
// upright), 2 nose tip, 3-4 left eye's outer and inner corner, 5-6 right
// eye's inner and outer corner, 7-8 left and right mouth corner, 9 upper-lip
// centre, 10 chin. A point's confidence is the face's confidence, halved when
// the point falls more than a tenth of the face outside the face's box.
//
// Recognition data: the face turned and scaled so the eyes sit at fixed
// places in a 64 x 64 crop, histogram-equalised; uniform LBP(8,1) codes
// counted on a 7 x 7 grid (59 bins a cell), each cell's fractions square-
// rooted and stored as bytes (255 = 1), behind an 8-byte header ("LBPF",
// version 1 little-endian 16-bit, grid 7, bins 59). Identify compares cell by
// cell (cosine of the byte vectors, averaged) and maps that similarity through
// a fixed monotone table to a score 0-1000 (0.69 -> 600, 0.725 -> 800);
// identical data scores 1000.
#pragma once

#include "FaceDetection/FaceVendorLibrary.h"

#include <cstddef>
#include <memory>

// Result codes besides 0 (success).
enum FaceSensingCode : int32_t {
    kFaceSensingBadHandle = -2,     // null, freed or of another kind
    kFaceSensingBadArgument = -3,   // null output, negative size, value out of range
    kFaceSensingImageTooLarge = -4, // more than 2^28 pixels
    kFaceSensingNoMemory = -5,
    kFaceSensingModelMissing = -6,  // a cascade or the landmark model could not be read
    kFaceSensingBadDataLength = -7, // face data of the wrong length or layout
    kFaceSensingBadDataVersion = -8,
    kFaceSensingAlbumFull = -9,
    kFaceSensingBadIndex = -10,     // face, user or entry index out of range
    kFaceSensingNotReady = -11,     // no face chosen, no points located, no data set
    kFaceSensingFailed = -12,       // the toolkit failed otherwise
};

constexpr int64_t kFaceSensingMaxPixels = int64_t(1) << 28;
constexpr int32_t kFaceSensingMaxUsers = 1000;
constexpr int32_t kFaceSensingMaxEntries = 10;
constexpr size_t kFaceSensingHeaderSize = 8;
constexpr int kFaceSensingGrid = 7;
constexpr int kFaceSensingBins = 59;
constexpr size_t kFaceSensingDataSize =
    kFaceSensingHeaderSize + size_t(kFaceSensingGrid) * kFaceSensingGrid * kFaceSensingBins;

class FaceSensingLibrary : public FaceVendorLibrary {
public:
    FaceSensingLibrary();
    ~FaceSensingLibrary() override;

    int32_t VFACE_GetDtVersion(uint8_t *major, uint8_t *minor) override;
    int32_t VFACE_GetPtVersion(uint8_t *major, uint8_t *minor) override;
    int32_t VFACE_GetFrVersion(uint8_t *major, uint8_t *minor) override;
    VFACEHandle VFACE_CreateDetection(int32_t mode) override;
    VFACEHandle VFACE_CreateDtResult() override;
    VFACEHandle VFACE_CreatePointer() override;
    VFACEHandle VFACE_CreatePtResult() override;
    VFACEHandle VFACE_CreateFaceData() override;
    int32_t VFACE_DeleteFaceData(VFACEHandle) override;
    int32_t VFACE_DeletePtResult(VFACEHandle) override;
    int32_t VFACE_DeletePointer(VFACEHandle) override;
    int32_t VFACE_DeleteDtResult(VFACEHandle) override;
    int32_t VFACE_DeleteDetection(VFACEHandle) override;
    int32_t VFACE_SetDtFaceSizeRange(VFACEHandle, int32_t min, int32_t max) override;
    int32_t VFACE_SetDtDetectDirection(VFACEHandle, int32_t direction) override;
    int32_t VFACE_SetDtDetectAngle(VFACEHandle, int32_t angle) override;
    int32_t VFACE_SetDtThreshold(VFACEHandle, int32_t threshold) override;
    int32_t VFACE_SetDtPose(VFACEHandle, int32_t pose) override;
    int32_t VFACE_SetPtMode(VFACEHandle, int32_t mode) override;
    int32_t VFACE_Detection(VFACEHandle detection, const uint8_t *bitmap, int32_t width, int32_t height,
                            VFACEHandle result) override;
    int32_t VFACE_GetDtFaceCount(VFACEHandle result, int32_t *count) override;
    int32_t VFACE_GetDtCorner(VFACEHandle result, int32_t index, VFACEPoint *topLeft, VFACEPoint *topRight,
                              VFACEPoint *bottomLeft, VFACEPoint *bottomRight, int32_t *confidence) override;
    int32_t VFACE_SetPtPosition(VFACEHandle pointer, VFACEHandle dtResult, int32_t index) override;
    int32_t VFACE_Pointer(VFACEHandle pointer, const uint8_t *bitmap, int32_t width, int32_t height,
                          VFACEHandle ptResult, int32_t *confidence) override;
    int32_t VFACE_GetPtPoint(VFACEHandle ptResult, VFACEPoint points[kVFACEPointCount],
                             int32_t confidences[kVFACEPointCount]) override;
    int32_t VFACE_SetFaceData(VFACEHandle faceData, const uint8_t *bitmap, int32_t width, int32_t height,
                              VFACEHandle ptResult) override;
    int32_t VFACE_GetFaceDataSize(VFACEHandle faceData, int32_t *size) override;
    int32_t VFACE_GetFaceData(VFACEHandle faceData, uint8_t *buffer, int32_t bufferSize) override;
    int32_t VFACE_SetFaceDataBuffer(VFACEHandle faceData, const uint8_t *bytes, int32_t size) override;
    VFACEHandle VFACE_CreateAlbum(int32_t maxUsers, int32_t maxEntries) override;
    int32_t VFACE_DeleteAlbum(VFACEHandle album) override;
    int32_t VFACE_QueryRegistUserNum(VFACEHandle album, int32_t *users) override;
    int32_t VFACE_QueryRegistUserDataNum(VFACEHandle album, int32_t user, int32_t *entries) override;
    int32_t VFACE_RegistAlbum(VFACEHandle album, VFACEHandle faceData, int32_t user, int32_t entry) override;
    int32_t VFACE_Identify(VFACEHandle album, VFACEHandle faceData, int32_t maxResults, int32_t *users,
                           int32_t *scores, int32_t *resultCount) override;

    struct Handles;

private:
    std::unique_ptr<Handles> mHandles;
};

// The process's library, made on first use.
FaceSensingLibrary &FaceSensingShared();
// The engine's grey scaler on the toolkit (luma 0.299/0.587/0.114, area averaging).
class FaceGrayScaler;
FaceGrayScaler &FaceSensingGrayScaler();
// Installs the shared library as the engine's vendor library, the toolkit's
// grey scaler, and the engine factory of detection (an engine per request
// over the shared library).
void FaceSensingInstall();

// The score (0-1000) of a similarity (0-1) of two recognition data; monotone.
int32_t FaceSensingScoreOfSimilarity(double similarity);
