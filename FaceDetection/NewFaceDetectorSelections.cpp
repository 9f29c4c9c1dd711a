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
    DetectedFaceState entry = DetectedFaceEntryOfValues(face);
    state->addDetectedFaceEntry(&entry);
}
