// The vendor face library's calls as the face engine makes them. Every call
// answers a signed 32-bit code (0 success); create calls answer a handle or
// null. The program installs the real library at start-up; until then the
// neutral library answers null handles and code -1, so engine steps fail and
// are logged.
#pragma once

#include <cstdint>

using VFACEHandle = void *;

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
};

// The installed library (the neutral one when none is installed). The
// installed object must outlive every engine.
FaceVendorLibrary &FaceVendor();
void FaceSetVendorLibrary(FaceVendorLibrary *library);
