// The vendor face library's calls as the face engine makes them. Every call
// answers a signed 32-bit code (0 success); create calls answer a handle or
// null. The program installs the real library at start-up; until then the
// neutral library answers null handles and code -1, so engine steps fail and
// are logged.
//
// Bitmaps are 8-bit grey with rows of exactly width bytes; points are pixels
// of that bitmap. Indexes are 0-based: a new album user takes the index equal
// to the album's user count, a new entry the index equal to the user's entry
// count. Byte buffers travel with their sizes: face data handed back from a
// file is outside input and is refused when its length is not the one asked.
#pragma once

#include <cstdint>

using VFACEHandle = void *;

struct VFACEPoint {
    int32_t x = 0, y = 0;
};
constexpr int kVFACEPointCount = 11;

class FaceVendorLibrary {
public:
    virtual ~FaceVendorLibrary() = default;
    virtual int32_t VFACE_GetDtVersion(uint8_t *major, uint8_t *minor) { return -1; }
    virtual int32_t VFACE_GetPtVersion(uint8_t *major, uint8_t *minor) { return -1; }
    virtual int32_t VFACE_GetFrVersion(uint8_t *major, uint8_t *minor) { return -1; }
    virtual VFACEHandle VFACE_CreateDetection(int32_t mode) { return nullptr; }
    virtual VFACEHandle VFACE_CreateDtResult() { return nullptr; }
    virtual VFACEHandle VFACE_CreatePointer() { return nullptr; }
    virtual VFACEHandle VFACE_CreatePtResult() { return nullptr; }
    virtual VFACEHandle VFACE_CreateFaceData() { return nullptr; }
    virtual int32_t VFACE_DeleteFaceData(VFACEHandle) { return -1; }
    virtual int32_t VFACE_DeletePtResult(VFACEHandle) { return -1; }
    virtual int32_t VFACE_DeletePointer(VFACEHandle) { return -1; }
    virtual int32_t VFACE_DeleteDtResult(VFACEHandle) { return -1; }
    virtual int32_t VFACE_DeleteDetection(VFACEHandle) { return -1; }
    virtual int32_t VFACE_SetDtFaceSizeRange(VFACEHandle, int32_t min, int32_t max) { return -1; }
    virtual int32_t VFACE_SetDtDetectDirection(VFACEHandle, int32_t direction) { return -1; }
    virtual int32_t VFACE_SetDtDetectAngle(VFACEHandle, int32_t angle) { return -1; }
    virtual int32_t VFACE_SetDtThreshold(VFACEHandle, int32_t threshold) { return -1; }
    virtual int32_t VFACE_SetDtPose(VFACEHandle, int32_t pose) { return -1; }
    virtual int32_t VFACE_SetPtMode(VFACEHandle, int32_t mode) { return -1; }

    // Detection of one bitmap into a detection result; then the faces found,
    // each as four corners in the face's own frame and a confidence 0-1000.
    virtual int32_t VFACE_Detection(VFACEHandle detection, const uint8_t *bitmap, int32_t width, int32_t height,
                                    VFACEHandle result) { return -1; }
    virtual int32_t VFACE_GetDtFaceCount(VFACEHandle result, int32_t *count) { return -1; }
    virtual int32_t VFACE_GetDtCorner(VFACEHandle result, int32_t index, VFACEPoint *topLeft, VFACEPoint *topRight,
                                      VFACEPoint *bottomLeft, VFACEPoint *bottomRight, int32_t *confidence)
    {
        return -1;
    }

    // Feature points of one detected face: the face is chosen, then located
    // on the same bitmap; `confidence` holds that face's detection confidence.
    virtual int32_t VFACE_SetPtPosition(VFACEHandle pointer, VFACEHandle dtResult, int32_t index) { return -1; }
    virtual int32_t VFACE_Pointer(VFACEHandle pointer, const uint8_t *bitmap, int32_t width, int32_t height,
                                  VFACEHandle ptResult, int32_t *confidence) { return -1; }
    virtual int32_t VFACE_GetPtPoint(VFACEHandle ptResult, VFACEPoint points[kVFACEPointCount],
                                     int32_t confidences[kVFACEPointCount]) { return -1; }

    // Recognition data of a located face, its bytes, and bytes back into a
    // face-data handle.
    virtual int32_t VFACE_SetFaceData(VFACEHandle faceData, const uint8_t *bitmap, int32_t width, int32_t height,
                                      VFACEHandle ptResult) { return -1; }
    virtual int32_t VFACE_GetFaceDataSize(VFACEHandle faceData, int32_t *size) { return -1; }
    virtual int32_t VFACE_GetFaceData(VFACEHandle faceData, uint8_t *buffer, int32_t bufferSize) { return -1; }
    virtual int32_t VFACE_SetFaceDataBuffer(VFACEHandle faceData, const uint8_t *bytes, int32_t size) { return -1; }

    // Recognition albums: users of up to `maxEntries` face data each.
    virtual VFACEHandle VFACE_CreateAlbum(int32_t maxUsers, int32_t maxEntries) { return nullptr; }
    virtual int32_t VFACE_DeleteAlbum(VFACEHandle album) { return -1; }
    virtual int32_t VFACE_QueryRegistUserNum(VFACEHandle album, int32_t *users) { return -1; }
    virtual int32_t VFACE_QueryRegistUserDataNum(VFACEHandle album, int32_t user, int32_t *entries) { return -1; }
    virtual int32_t VFACE_RegistAlbum(VFACEHandle album, VFACEHandle faceData, int32_t user, int32_t entry)
    {
        return -1;
    }
    // The album's users most like the face data, best first, with scores
    // 0-1000; at most `maxResults` of them.
    virtual int32_t VFACE_Identify(VFACEHandle album, VFACEHandle faceData, int32_t maxResults, int32_t *users,
                                   int32_t *scores, int32_t *resultCount) { return -1; }
};

// The installed library (the neutral one when none is installed). The
// installed object must outlive every engine.
FaceVendorLibrary &FaceVendor();
void FaceSetVendorLibrary(FaceVendorLibrary *library);
