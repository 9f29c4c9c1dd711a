// Fuzzes the face library's reading of stored recognition data (the bytes of
// face_blob.db rows) and identification against an album holding it.
#include "FaceDetection/FaceSensing/FaceSensing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FaceSensingLibrary lib;
    if (size > (1u << 20))
        return 0;
    VFACEHandle stored = lib.VFACE_CreateFaceData();
    if (lib.VFACE_SetFaceDataBuffer(stored, data, int32_t(size)) == 0) {
        VFACEHandle album = lib.VFACE_CreateAlbum(2, 2);
        int32_t users[2], scores[2], count = 0, length = 0;
        lib.VFACE_RegistAlbum(album, stored, 0, 0);
        lib.VFACE_Identify(album, stored, 2, users, scores, &count);
        if (count != 1 || scores[0] != 1000)
            __builtin_trap();  // the same data must score 1000
        lib.VFACE_GetFaceDataSize(stored, &length);
        std::vector<uint8_t> back(static_cast<size_t>(length), 0);
        lib.VFACE_GetFaceData(stored, back.data(), length);
        if (back != std::vector<uint8_t>(data, data + size))
            __builtin_trap();
        lib.VFACE_DeleteAlbum(album);
    }
    lib.VFACE_DeleteFaceData(stored);
    return 0;
}
