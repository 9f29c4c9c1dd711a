// FaceKeyState: a snapshot of face-database state that the people views keep
// for undo and redo. The face store fills its detected-face entries; the
// other parts of the snapshot come with people editing.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"

#include <cstdint>
#include <vector>

// One detected face as the snapshot keeps it (every field of the cached face,
// its single-precision values widened).
struct DetectedFaceEntry {
    int32_t image_key = 0, face_index = 0;
    double width = 0, height = 0;
    double topLeftX = 0, topLeftY = 0, topRightX = 0, topRightY = 0;
    double bottomLeftX = 0, bottomLeftY = 0, bottomRightX = 0, bottomRightY = 0;
    double confidence = 0;
    int32_t recogBufferSize = 0;
    Ref<NSData> recogBuffer;
    double sharpness = 0, dateCreated = 0, exposureValue = 0;
    int32_t histogram64BufferSize = 0;
    Ref<NSData> histogram64Buffer;
    int32_t rejected = 0, faceCount = 0;
    double userX = 0, userY = 0, userW = 0, userH = 0;
    int32_t ignore = 0, tile_face_position = 0;
    double face_angle = 0;
    int32_t face_flags = 0;
    double face_direction_angle = 0, face_skin_score = 0;
    int32_t face_key = 0, initial_face_key = 0, owner_service_key = 0;
};

class FaceKeyState : public NSObject {
    KR_DECLARE_CLASS(FaceKeyState, NSObject)
public:
    FaceKeyState() = default;

    // Copies the entry (its two buffers are shared, not copied).
    void addDetectedFaceEntry(const DetectedFaceEntry *entry);
    int32_t detectedFaceEntryCount() const { return int32_t(mDetectedFaces.size()); }
    // Null outside 0 to count - 1.
    const DetectedFaceEntry *detectedFaceEntryAtIndex(int32_t index) const;

private:
    std::vector<DetectedFaceEntry> mDetectedFaces;
};
