// Faces of photo lists and events, and the detected-face part of the people
// views' undo snapshots.
#include "FaceDetection/FaceKeyState.h"
#include "FaceDetection/NewFaceDetector.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <string>

namespace {

// Long key lists are counted in pieces so that no statement grows too large.
constexpr size_t kMaxKeyListLength = 99000;

DetectedFaceEntry entryOfFace(const DetectedFaceValues &f)
{
    DetectedFaceEntry e;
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

} // namespace

int32_t NewFaceDetector::numberOfFacesInPhotos(const KRPhotoList *photos)
{
    std::vector<uint32_t> keys;
    for (int32_t i = KRPhotoListCount(photos) - 1; i >= 0; --i)
        if (KRPhotoInfo *photo = photos->photoAtIndex(i)) keys.push_back(photo->key());
    return numberOfFacesInPhotoKeys(keys);
}

int32_t NewFaceDetector::numberOfFacesInPhotoKeys(const std::vector<uint32_t> &photoKeys)
{
    if (photoKeys.empty()) return 0;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    int64_t total = 0;
    std::string list;
    for (size_t i = 0; i < photoKeys.size(); ++i) {
        list += std::to_string(photoKeys[i]) + ",";
        if (list.size() <= kMaxKeyListLength && i + 1 < photoKeys.size()) continue;
        list.pop_back();
        std::string sql = "select count(rowid) from detected_face where image_key in (" + list + ");";
        total += selectInteger(sql.c_str(), {}, 0);
        list.clear();
    }
    commitTransaction();
    return int32_t(total);
}

Ref<NSMutableIndexSet> NewFaceDetector::imageKeysInEventKeys(const Ref<NSIndexSet> &eventKeys)
{
    auto photoKeys = NSMutableIndexSet::indexSet();
    if (!eventKeys || !mLibrary) return photoKeys;
    for (NSUInteger k = eventKeys->firstIndex(); k != NSNotFound; k = eventKeys->indexGreaterThanIndex(k))
        if (Ref<NSIndexSet> keys = mLibrary->photoKeysOfEvent(uint32_t(k))) photoKeys->addIndexes(keys);
    return photoKeys;
}

void NewFaceDetector::gatherDetectedFaceStateIn(FaceKeyState *state, uint32_t photoKey, int32_t faceIndex)
{
    DetectedFaceValues face;
    if (!state || !mDetectedFaceCache->copyFace(int32_t(photoKey), faceIndex, &face)) return;
    DetectedFaceEntry entry = entryOfFace(face);
    state->addDetectedFaceEntry(&entry);
}
