// Faces the user draws on a photo: each becomes a new person of its own.
#include "FaceDetection/NewFaceDetector.h"

void NewFaceDetector::createUserFaceWithPercentageRect(CGRect rect, CGSize imageSize, uint32_t photoKey,
                                                       int32_t *faceKey, int32_t *faceIndex)
{
    int32_t newKey = 0, newIndex = -1;
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        if (!mDB)
            return;
        FaceAtomicWrite write(*this);
        newKey = addNewFaceNameInfo(FaceNameInfo{});
        // max() of a photo without faces reads as 0: its first drawn face gets 1.
        newIndex = int32_t(selectInteger("select max(face_index) from detected_face where image_key = ?001;",
                                         {photoKey}, 0)) +
                   1;
        auto face = makeRef<DetectedFace>();
        face->image_key = int32_t(photoKey);
        face->face_index = newIndex;
        face->width = float(imageSize.width), face->height = float(imageSize.height);
        face->userX = float(rect.origin.x), face->userY = float(rect.origin.y);
        face->userW = float(rect.size.width), face->userH = float(rect.size.height);
        afterAtomicWrite([cache = mDetectedFaceCache, face] { cache->addDetectedFace(face); });
        runStatement("insert into detected_face (image_key, face_index, width, height, userX, userY, userW, userH) "
                     "values (?001, ?002, ?003, ?004, ?005, ?006, ?007, ?008)",
                     {photoKey, newIndex, double(imageSize.width), double(imageSize.height), double(rect.origin.x),
                      double(rect.origin.y), double(rect.size.width), double(rect.size.height)});
        updateFaceCorrelationFaceKey(newKey, photoKey, newIndex);
        if (!write.end() || newKey == 0)
            newKey = 0, newIndex = -1;  // nothing of it was kept
    }
    if (faceKey)
        *faceKey = newKey;
    if (faceIndex)
        *faceIndex = newIndex;
    if (newKey)
        notifyChangedImages(NSIndexSet::indexSetWithIndex(photoKey), NSIndexSet::indexSetWithIndex(uint32_t(newKey)));
}
