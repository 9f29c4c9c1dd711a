#include "FaceDetection/FaceKeyState.h"

KR_DEFINE_CLASS(FaceKeyState, NSObject)

void FaceKeyState::addDetectedFaceEntry(const DetectedFaceEntry *entry)
{
    if (entry) mDetectedFaces.push_back(*entry);
}

const DetectedFaceEntry *FaceKeyState::detectedFaceEntryAtIndex(int32_t index) const
{
    if (index < 0 || index >= detectedFaceEntryCount()) return nullptr;
    return &mDetectedFaces[size_t(index)];
}
