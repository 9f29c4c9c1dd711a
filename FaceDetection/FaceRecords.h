// The in-memory mirrors of the face database: one DetectedFace per
// `detected_face` row (with its buffers from `detected_face_blob`), one
// KRPerson per `face_name` row (with its attributes from `face_name_blob`),
// and the caches that hold them for one library. Also the person summary
// FaceInfo that the people queries hand out.
//
// The caches have locks of their own (not recursive); neither calls into the
// other, nor into the face store, while it holds its lock.
#pragma once

#include "FaceDetection/FaceRecognitionInfo.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CGGeometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

class ImageDB;
class NewFaceDetector;
class KRPersonCache;

// The values of one face (its row and buffers), apart from the object.
struct DetectedFaceValues {
    int32_t image_key = 0;
    int32_t initial_face_key = 0;
    int32_t face_index = 0;
    float width = 0, height = 0;
    float topLeftX = 0, topLeftY = 0, topRightX = 0, topRightY = 0;
    float bottomLeftX = 0, bottomLeftY = 0, bottomRightX = 0, bottomRightY = 0;
    float confidence = 0;
    int32_t recogBufferSize = 0;
    Ref<NSData> recogBuffer;
    float sharpness = 0, dateCreated = 0, exposureValue = 0;
    int32_t histogram64BufferSize = 0;
    Ref<NSData> histogram64Buffer;
    int32_t rejected = 0, faceCount = 0;
    float userX = 0, userY = 0, userW = 0, userH = 0;
    int32_t ignore = 0, tile_face_position = 0;
    float face_angle = 0;
    int32_t face_flags = 0;
    float face_direction_angle = 0, face_skin_score = 0;
    int32_t face_key = 0, owner_service_key = 0;
};

class DetectedFace : public NSObject, public DetectedFaceValues {
    KR_DECLARE_CLASS(DetectedFace, NSObject)
    Ref<FaceRecognitionInfo> recInfo;

public:
    DetectedFace() = default;
    id copyWithZone(void *zone) const override;

    // The face's recognition record, made on first use and filled anew on
    // every call (a user rectangle gives the corners). Shared by callers.
    Ref<FaceRecognitionInfo> makeFaceRecognitionInfo();
    // Newest first / by face key then newest first: -1, 0 or 1.
    int dateCreatedSortDesc(const DetectedFace &other) const;
    int faceKeyThenDateCreatedSort(const DetectedFace &other) const;
    bool hasUserRect() const { return userX != 0 || userY != 0 || userW != 0 || userH != 0; }
    // The user rectangle when there is one, else the box of the four corners.
    CGRect unitRect() const;
};

// The key of a face in the cache's map: photo key in the upper half, the
// face index (widened with its sign) OR-ed in.
uint64_t DetectedFaceCacheKey(int32_t photoKey, int32_t faceIndex);

class DetectedFaceCache : public NSObject {
    KR_DECLARE_CLASS(DetectedFaceCache, NSObject)
public:
    DetectedFaceCache() = default;

    Ref<DetectedFace> addDetectedFace(const Ref<DetectedFace> &face);
    void addDetectedFaces(std::vector<Ref<DetectedFace>> faces);  // in order, under one lock
    Ref<DetectedFace> getDetectedFaceForImage(int32_t photoKey, int32_t faceIndex);
    // Changes or reads a cached face under the cache's lock (other threads
    // read the records through the cache); false when the face is not cached.
    bool modifyFace(int32_t photoKey, int32_t faceIndex, const std::function<void(DetectedFaceValues &)> &change);
    bool copyFace(int32_t photoKey, int32_t faceIndex, DetectedFaceValues *values);
    // Reads the faces of many keys (photo key, face index), in order, under
    // the lock taken once for a few hundred: `visit` gets each key's position
    // and its face, nullptr when the face is not cached.
    void readFaces(const std::vector<std::pair<int32_t, int32_t>> &keys,
                   const std::function<void(size_t, const DetectedFaceValues *)> &visit);
    void removeDetectedFaceForImage(int32_t photoKey, int32_t faceIndex);
    void removeDetectedFace(const Ref<DetectedFace> &face);
    void removeDetectedFacesForImage(int32_t photoKey);
    void changeFaceKey(int32_t from, int32_t to, bool updateInitialFaceKey);
    void clearFaceKeyForImage(int32_t photoKey);
    bool haveUnignoredPeopleWithFaceKey(int32_t faceKey, bool excludeClipped);
    Ref<NSArray> mostRecentDetectedFacesForFaceKey(int32_t faceKey, int32_t maxCount);
    Ref<NSMutableIndexSet> faceKeysIndexSetForPhotoKey(int32_t photoKey);
    Ref<NSArray> faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys);
    Ref<NSArray> faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys, char named);
    Ref<NSMutableIndexSet> usedFaceKeys();
    // Recognition records of the faces that are not rejected (of the given
    // face keys; nil: all), by face key, newest first within a key.
    Ref<NSMutableArray> faceRecognitionInfoOrderedByFaceKeyThenDate(const Ref<NSArray> &faceKeys);
    Ref<NSMutableArray> faceRecognitionInfoForInitialFaceKeyOrderedByFaceKeyThenDate(int32_t initialFaceKey);
    Ref<NSMutableArray> faceRecognitionInfoForPhotoKey(int32_t photoKey, bool includeRejected);
    // One suggestion per face of the person that came from a web service.
    Ref<NSMutableArray> externalFacesWithFaceKey(int32_t faceKey);
    // The person's name when it has a face found in the library and a name; else nil.
    Ref<NSString> haveNonExternalFacesInFaceKey(int32_t faceKey);
    Ref<NSMutableArray> facePathsForFaceKey(int32_t faceKey);
    Ref<NSMutableIndexSet> photoKeysForFaceKeys(const Ref<NSIndexSet> &faceKeys);
    Ref<NSMutableIndexSet> faceIndicesForImageKey(int32_t photoKey, bool includeIgnored);
    Ref<NSMutableArray> detectedFacesForPhotoKey(int32_t photoKey);
    NSUInteger count();

    NewFaceDetector *faceDetector() const { return mFaceDetector; }
    void setFaceDetector(NewFaceDetector *detector) { mFaceDetector = detector; }
    KRPersonCache *personCache() const { return mPersonCache; }
    void setPersonCache(KRPersonCache *personCache) { mPersonCache = personCache; }

private:
    void removeLocked(int32_t photoKey, int32_t faceIndex);
    // Finds the faces of keys[start, end) into `found`, by the walk when the
    // keys ascend, else by the map. Called with the lock held.
    void findFaces(const std::vector<std::pair<int32_t, int32_t>> &keys, size_t start, size_t end,
                   const DetectedFace **found, bool ascending, size_t &walk);
    // Whether the face's rectangle, in current unit coordinates, lies inside
    // the unit square once snapped. Called without the lock.
    bool isClipped(const DetectedFace &face);
    template <class Keep> std::vector<Ref<DetectedFace>> collect(Keep keep);
    // Calls `visit` with each face of the photo, in the order added, under the lock.
    template <class Visit> void eachFaceOfPhoto(int32_t photoKey, Visit visit);
    Ref<NSMutableArray> recognitionInfoSortedByFaceKeyThenDate(const std::function<bool(const DetectedFace &)> &keep);

    std::mutex localCopyLock;
    std::unordered_map<uint64_t, DetectedFace *> cacheMap;  // DetectedFaceCacheKey to face: looked up, never walked
    // The entries of cacheMap by ascending key, made anew on the first read
    // in key order after the map changed: such reads walk it instead of hashing.
    std::vector<std::pair<uint64_t, DetectedFace *>> keyOrder;
    bool keyOrderValid = false;
    std::multimap<int32_t, DetectedFace *> imageKeyMap;
    std::vector<Ref<DetectedFace>> cache;
    NewFaceDetector *mFaceDetector = nullptr;
    KRPersonCache *mPersonCache = nullptr;
};

// The values of one person (its row and attributes), apart from the object.
struct KRPersonValues {
    int32_t face_key = 0;
    Ref<NSString> name;
    Ref<NSString> email;
    int32_t key_image_key = 0;
    Ref<NSString> full_name;
    int32_t similar_faces_cached = 0;
    int32_t similar_faces_open = 1;
    int32_t manual_order = 999999;
    Ref<NSMutableDictionary> attrs;
    int32_t detail_shows_faces = 0;
};

class KRPerson : public NSObject, public KRPersonValues {
    KR_DECLARE_CLASS(KRPerson, NSObject)
public:
    KRPerson() = default;
    id copyWithZone(void *zone) const override;

    NSComparisonResult nameSortAsc(const KRPerson &other) const;
    NSComparisonResult nameSortDesc(const KRPerson &other) const;
    NSComparisonResult manualSort(const KRPerson &other) const;
    bool isNamed() const { return name && name->length() > 0; }
    id attributeForKey(const id &key) const;
    void setAttribute(const id &value, const id &key);
};

class KRPersonCache : public NSObject {
    KR_DECLARE_CLASS(KRPersonCache, NSObject)
public:
    KRPersonCache() = default;

    NSUInteger count();
    Ref<KRPerson> addPerson(const Ref<KRPerson> &person);
    Ref<KRPerson> getPersonForKey(int32_t faceKey);
    // Reads or changes a cached person under the cache's lock (other threads
    // read persons through the cache); false when the person is not cached.
    bool withPerson(int32_t faceKey, const std::function<void(KRPerson &)> &use);
    void removePersonForKey(int32_t faceKey);
    void removePerson(const Ref<KRPerson> &person);
    void resetManualOrder();
    void clearSimilarFacesCachedFlags();
    void removeUnreferencedPeople();
    // Keys (nil: every person) that have a person passing the name test
    // (named 1: with a name, 0: without, other: none) and a usable face.
    Ref<NSMutableIndexSet> filterFaceKeys(const Ref<NSIndexSet> &faceKeys, char named, bool excludeClipped);
    void getNeighborsOfFaceKey(int32_t faceKey, int sortOrder, int32_t *prevFaceKey, int32_t *nextFaceKey);
    std::vector<Ref<KRPerson>> allPeople();

    DetectedFaceCache *detectedFaceCache() const { return mDetectedFaceCache; }
    void setDetectedFaceCache(DetectedFaceCache *faceCache) { mDetectedFaceCache = faceCache; }
    NewFaceDetector *faceDetector() const { return mFaceDetector; }
    void setFaceDetector(NewFaceDetector *detector) { mFaceDetector = detector; }
    ImageDB *db() const { return mDB; }
    void setDb(ImageDB *db) { mDB = db; }

private:
    std::map<int32_t, KRPerson *> cacheMap;  // does not retain: cache owns the people
    std::vector<Ref<KRPerson>> cache;
    std::mutex localCopyLock;  // over both
    ImageDB *mDB = nullptr;
    NewFaceDetector *mFaceDetector = nullptr;
    DetectedFaceCache *mDetectedFaceCache = nullptr;
};

// The summary of one person (or of a group of unnamed faces).
class FaceInfo : public NSObject {
    KR_DECLARE_CLASS(FaceInfo, NSObject)
public:
    FaceInfo();
    id copyWithZone(void *zone) const override;
    Ref<NSString> description() const override;

    // The selection holds positions in memberFaces: a position at or past
    // the number of members (left from an earlier list) is never selected.
    NSUInteger selectedCount() const;
    void selectMember(NSUInteger position);
    void deselectMember(NSUInteger position);
    void selectMembers(const Ref<NSIndexSet> &positions);
    void deselectMembers(const Ref<NSIndexSet> &positions);
    bool isMemberSelected(NSUInteger position) const;
    void selectAllMembers();
    void deselectAllMembers();
    // Drops the selected members; a summary of one person (no faceKeySet)
    // then has all the others selected.
    void removeSelectedMembers();

    // Comparators: -1, 0 or 1 (names compared ignoring case, numbers by value).
    NSComparisonResult sortName(const FaceInfo &other) const;
    NSComparisonResult sortMemberCountDescending(const FaceInfo &other) const;
    NSComparisonResult modelSortNameAscending(const FaceInfo &other) const;
    NSComparisonResult modelSortNameDescending(const FaceInfo &other) const;
    NSComparisonResult modelSortManual(const FaceInfo &other) const;

    uint32_t faceKey = 0, keyImageKey = 0, keyFaceIndex = 0, memberFaceCount = 0, manualOrder = 0;
    Ref<NSString> name;
    Ref<NSMutableArray> memberFaces;
    Ref<NSMutableIndexSet> selectedMembers;
    Ref<NSMutableIndexSet> faceKeySet;
    float score = 0;
};

// One similar-face suggestion.
class KRSimilarFace : public NSObject {
    KR_DECLARE_CLASS(KRSimilarFace, NSObject)
public:
    KRSimilarFace() = default;
    Ref<NSString> description() const override;
    int32_t imageKey = 0, faceIndex = 0, faceKey = 0;
    float score = 0;
    bool ignored = false;
};

// One face tag exchanged with a web-service album (a `detected_face_external` row).
class KRExternalFace : public NSObject {
    KR_DECLARE_CLASS(KRExternalFace, NSObject)
public:
    KRExternalFace() = default;
    ~KRExternalFace() override;
    Ref<NSString> description() const override;
    int32_t imageKey = 0, faceIndex = 0, albumKey = 0, serviceKey = 0;

    // The two object values are read and replaced whole, from any thread: a
    // reader always gets a value that stays alive while it holds it.
    Ref<NSData> serviceData() const;  // an archive of one object
    void setServiceData(const Ref<NSData> &data);
    Ref<NSString> publicationUID() const;
    void setPublicationUID(const Ref<NSString> &uid);

private:
    mutable std::mutex mValueLock;
    Ref<NSData> mServiceData;
    Ref<NSString> mPublicationUID;
};

// What a person tooltip over a face shows (filled by the face store).
class KRPersonToolTipContent : public NSObject {
    KR_DECLARE_CLASS(KRPersonToolTipContent, NSObject)
public:
    KRPersonToolTipContent() = default;
    // The rect is read and written whole under a lock (face fractions 0 to 1).
    CGRect faceRect() const;
    void setFaceRect(CGRect rect);
    uint32_t imageKey() const { return _imageKey; }
    void setImageKey(uint32_t key) { _imageKey = key; }
    int32_t faceIndex() const { return _faceIndex; }
    void setFaceIndex(int32_t index) { _faceIndex = index; }
    int32_t faceKey() const { return _faceKey; }
    void setFaceKey(int32_t key) { _faceKey = key; }
    int32_t ownerServiceKey() const { return _ownerServiceKey; }
    void setOwnerServiceKey(int32_t key) { _ownerServiceKey = key; }
    bool ignored() const { return _ignored; }
    void setIgnored(bool value) { _ignored = value; }
    Ref<NSString> faceName() const { return _faceName; }
    void setFaceName(const Ref<NSString> &name) { _faceName = name; }
    // Faces left to right by their centres; at the same centre x the higher
    // centre (larger y) first.
    NSComparisonResult sortByFaceRect(const KRPersonToolTipContent &other) const;

private:
    CGRect _faceRect{};
    int32_t _faceKey = 0;
    Ref<NSString> _faceName = NSString::string();  // empty while unnamed
    uint32_t _imageKey = 0;
    int32_t _faceIndex = 0;
    bool _ignored = false;
    int32_t _ownerServiceKey = 0;
};
