#include "FaceDetection/FaceKeyState.h"

KR_DEFINE_CLASS(FaceKeyState, NSObject)

DetectedFaceState DetectedFaceEntryOfValues(const DetectedFaceValues &f)
{
    DetectedFaceState e;
    e.image_key = f.image_key;
    e.face_index = f.face_index;
    e.width = f.width, e.height = f.height;
    e.topLeftX = f.topLeftX, e.topLeftY = f.topLeftY, e.topRightX = f.topRightX, e.topRightY = f.topRightY;
    e.bottomLeftX = f.bottomLeftX, e.bottomLeftY = f.bottomLeftY;
    e.bottomRightX = f.bottomRightX, e.bottomRightY = f.bottomRightY;
    e.confidence = f.confidence;
    e.recogBufferSize = f.recogBufferSize, e.recogBuffer = f.recogBuffer;
    e.sharpness = f.sharpness, e.dateCreated = f.dateCreated, e.exposureValue = f.exposureValue;
    e.histogram64BufferSize = f.histogram64BufferSize, e.histogram64Buffer = f.histogram64Buffer;
    e.rejected = f.rejected, e.faceCount = f.faceCount;
    e.userX = f.userX, e.userY = f.userY, e.userW = f.userW, e.userH = f.userH;
    e.ignore = f.ignore, e.tile_face_position = f.tile_face_position;
    e.face_angle = f.face_angle;
    e.face_flags = f.face_flags;
    e.face_direction_angle = f.face_direction_angle, e.face_skin_score = f.face_skin_score;
    e.face_key = f.face_key, e.initial_face_key = f.initial_face_key, e.owner_service_key = f.owner_service_key;
    return e;
}

void DetectedFaceValuesSetFromEntry(DetectedFaceValues &f, const DetectedFaceState &e)
{
    f.image_key = e.image_key;
    f.face_index = e.face_index;
    f.width = float(e.width), f.height = float(e.height);
    f.topLeftX = float(e.topLeftX), f.topLeftY = float(e.topLeftY);
    f.topRightX = float(e.topRightX), f.topRightY = float(e.topRightY);
    f.bottomLeftX = float(e.bottomLeftX), f.bottomLeftY = float(e.bottomLeftY);
    f.bottomRightX = float(e.bottomRightX), f.bottomRightY = float(e.bottomRightY);
    f.confidence = float(e.confidence);
    f.recogBufferSize = e.recogBufferSize, f.recogBuffer = e.recogBuffer;
    f.sharpness = float(e.sharpness), f.dateCreated = float(e.dateCreated), f.exposureValue = float(e.exposureValue);
    f.histogram64BufferSize = e.histogram64BufferSize, f.histogram64Buffer = e.histogram64Buffer;
    f.rejected = e.rejected, f.faceCount = e.faceCount;
    f.userX = float(e.userX), f.userY = float(e.userY), f.userW = float(e.userW), f.userH = float(e.userH);
    f.ignore = e.ignore, f.tile_face_position = e.tile_face_position;
    f.face_angle = float(e.face_angle);
    f.face_flags = e.face_flags;
    f.face_direction_angle = float(e.face_direction_angle), f.face_skin_score = float(e.face_skin_score);
    f.face_key = e.face_key, f.initial_face_key = e.initial_face_key, f.owner_service_key = e.owner_service_key;
}

void FaceKeyState::addFaceNameEntry(const Ref<KRPerson> &person)
{
    if (person)
        _faceNameState.push_back(kr_cast<KRPerson>(person->copy()));
}

void FaceKeyState::addDetectedFaceEntry(const DetectedFaceState *entry)
{
    if (entry)
        _detectedFaceState.push_back(*entry);
}

const DetectedFaceState *FaceKeyState::detectedFaceEntryAtIndex(int32_t index) const
{
    if (index < 0 || index >= detectedFaceEntryCount())
        return nullptr;
    return &_detectedFaceState[size_t(index)];
}
