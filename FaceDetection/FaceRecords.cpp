#include "FaceDetection/FaceRecords.h"

#include <mutex>
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <cmath>
#include <limits>

KR_DEFINE_CLASS(DetectedFace, NSObject)
KR_DEFINE_CLASS(DetectedFaceCache, NSObject)
KR_DEFINE_CLASS(KRPerson, NSObject)
KR_DEFINE_CLASS(KRPersonCache, NSObject)
KR_DEFINE_CLASS(FaceInfo, NSObject)
KR_DEFINE_CLASS(KRExternalFace, NSObject)
KR_DEFINE_CLASS(KRSimilarFace, NSObject)
KR_DEFINE_CLASS(KRPersonToolTipContent, NSObject)

namespace {

template <class T> int threeWay(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

Ref<NSData> copiedData(const Ref<NSData> &d) { return d ? NSData::dataWithData(d) : nullptr; }

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : ""_ns; }

} // namespace

// -- DetectedFace --

id DetectedFace::copyWithZone(void *) const
{
    auto copy = makeRef<DetectedFace>();
    static_cast<DetectedFaceValues &>(*copy) = *this;  // the buffers are replaced by copies below
    copy->recogBuffer = copiedData(recogBuffer);
    copy->histogram64Buffer = copiedData(histogram64Buffer);
    return copy;
}

int DetectedFace::dateCreatedSortDesc(const DetectedFace &other) const
{
    return threeWay(other.dateCreated, dateCreated);
}

int DetectedFace::faceKeyThenDateCreatedSort(const DetectedFace &other) const
{
    int byKey = threeWay(face_key, other.face_key);
    return byKey ? byKey : dateCreatedSortDesc(other);
}

Ref<FaceRecognitionInfo> DetectedFace::makeFaceRecognitionInfo()
{
    if (!recInfo)
        recInfo = makeRef<FaceRecognitionInfo>();
    auto &r = *recInfo;
    r.m_faceIndex = uint32_t(face_index);
    r.m_detectionImageWidth = width;
    r.m_detectionImageHeight = height;
    r.m_faceTopLeft = {topLeftX, topLeftY};
    r.m_faceTopRight = {topRightX, topRightY};
    r.m_faceBottomLeft = {bottomLeftX, bottomLeftY};
    r.m_faceBottomRight = {bottomRightX, bottomRightY};
    r.m_faceConfidence = confidence;
    r.m_faceSharpness = sharpness;
    r.m_faceData = recogBuffer;
    r.m_imageDate = double(dateCreated);
    r.m_imageExposureValue = exposureValue;
    r.m_faceHistogram64Data = histogram64Buffer;
    r.m_isMultifaceImage = faceCount > 0;
    r.m_isRejected = rejected != 0;
    r.m_isIgnored = ignore != 0;
    if (hasUserRect()) {
        r.m_faceTopLeft = {userX, userY};
        r.m_faceTopRight = {userX + userW, userY};
        r.m_faceBottomLeft = {userX, userY + userH};
        r.m_faceBottomRight = {userX + userW, userY + userH};
    }
    r.m_faceThumbnailPosition = tile_face_position;
    r.m_facePoseAngle = face_angle;
    r.m_faceFlags = uint32_t(face_flags);
    r.m_faceDirectionAngle = face_direction_angle;
    r.m_faceSkinScore = face_skin_score;
    r.m_faceKey = uint32_t(face_key);
    r.m_owner = uint32_t(image_key);
    r.m_initialFaceKey = uint32_t(initial_face_key);
    r.m_userRect = CGRectMake(userX, userY, userW, userH);
    return recInfo;
}

CGRect DetectedFace::unitRect() const
{
    if (hasUserRect())
        return CGRectMake(userX, userY, userW, userH);
    float xs[] = {topLeftX, topRightX, bottomLeftX, bottomRightX};
    float ys[] = {topLeftY, topRightY, bottomLeftY, bottomRightY};
    float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

// -- DetectedFaceCache --

uint64_t DetectedFaceCacheKey(int32_t photoKey, int32_t faceIndex)
{
    return (uint64_t(uint32_t(photoKey)) << 32) | uint64_t(int64_t(faceIndex));
}

Ref<DetectedFace> DetectedFaceCache::addDetectedFace(const Ref<DetectedFace> &face)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    keyOrderValid = false;
    cacheMap.emplace(DetectedFaceCacheKey(face->image_key, face->face_index), face.get());
    imageKeyMap.emplace(face->image_key, face.get());
    cache.push_back(face);
    return face;
}

void DetectedFaceCache::addDetectedFaces(std::vector<Ref<DetectedFace>> faces)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    cache.reserve(cache.size() + faces.size());
    keyOrderValid = false;
    for (auto &face : faces) {
        cacheMap.emplace(DetectedFaceCacheKey(face->image_key, face->face_index), face.get());
        imageKeyMap.emplace_hint(imageKeyMap.upper_bound(face->image_key), face->image_key, face.get());
        cache.push_back(std::move(face));
    }
}

Ref<DetectedFace> DetectedFaceCache::getDetectedFaceForImage(int32_t photoKey, int32_t faceIndex)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto it = cacheMap.find(DetectedFaceCacheKey(photoKey, faceIndex));
    return it == cacheMap.end() ? nullptr : Ref<DetectedFace>(it->second);
}

bool DetectedFaceCache::modifyFace(int32_t photoKey, int32_t faceIndex,
                                   const std::function<void(DetectedFaceValues &)> &change)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto it = cacheMap.find(DetectedFaceCacheKey(photoKey, faceIndex));
    if (it == cacheMap.end())
        return false;
    change(*it->second);
    return true;
}

void DetectedFaceCache::findFaces(const std::vector<std::pair<int32_t, int32_t>> &keys, size_t start, size_t end,
                                  const DetectedFace **found, bool ascending, size_t &walk)
{
    for (size_t i = start; i < end; ++i) {
        const uint64_t key = DetectedFaceCacheKey(keys[i].first, keys[i].second);
        const DetectedFace *face = nullptr;
        if (ascending) {
            // Mostly the next entry or one a few on; a gap is jumped.
            constexpr size_t kSteps = 8;
            for (size_t step = 0; step < kSteps && walk < keyOrder.size() && keyOrder[walk].first < key; ++step)
                ++walk;
            if (walk < keyOrder.size() && keyOrder[walk].first < key)
                walk = size_t(std::lower_bound(keyOrder.begin() + ptrdiff_t(walk), keyOrder.end(), key,
                                               [](const auto &entry, uint64_t k) { return entry.first < k; }) -
                              keyOrder.begin());
            if (walk < keyOrder.size() && keyOrder[walk].first == key)
                face = keyOrder[walk].second;
        } else if (auto it = cacheMap.find(key); it != cacheMap.end()) {
            face = it->second;
        }
        if (face) {  // both ends of both rectangles: a record need not start on a cache line
            __builtin_prefetch(&face->topLeftX);
            __builtin_prefetch(&face->bottomRightY);
            __builtin_prefetch(&face->userX);
            __builtin_prefetch(&face->userH);
        }
        found[i - start] = face;
    }
}

void DetectedFaceCache::readFaces(const std::vector<std::pair<int32_t, int32_t>> &keys,
                                  const std::function<void(size_t, const DetectedFaceValues *)> &visit)
{
    constexpr size_t kPerLock = 256;  // other threads wait no longer than that many look-ups
    const DetectedFace *found[kPerLock];
    const bool ascending = std::is_sorted(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return DetectedFaceCacheKey(a.first, a.second) < DetectedFaceCacheKey(b.first, b.second);
    });
    size_t walk = 0;
    for (size_t start = 0; start < keys.size(); start += kPerLock) {
        const size_t end = std::min(keys.size(), start + kPerLock);
        std::lock_guard<std::mutex> g(localCopyLock);
        if (ascending && !keyOrderValid) {
            keyOrder.assign(cacheMap.begin(), cacheMap.end());
            std::sort(keyOrder.begin(), keyOrder.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            keyOrderValid = true;
            walk = 0;  // the faces may have changed since the last run
        }
        // All of a run's look-ups first, each record's corners fetched
        // meanwhile: the look-ups do not wait on one another, and the visits
        // find the records at hand.
        findFaces(keys, start, end, found, ascending, walk);
        for (size_t i = start; i < end; ++i)
            visit(i, found[i - start]);
    }
}

bool DetectedFaceCache::copyFace(int32_t photoKey, int32_t faceIndex, DetectedFaceValues *values)
{
    return modifyFace(photoKey, faceIndex, [values](DetectedFaceValues &v) { *values = v; });
}

void DetectedFaceCache::removeLocked(int32_t photoKey, int32_t faceIndex)
{
    DetectedFace *found = nullptr;
    auto it = cacheMap.find(DetectedFaceCacheKey(photoKey, faceIndex));
    if (it != cacheMap.end()) {
        found = it->second;
        cacheMap.erase(it);
        keyOrderValid = false;
    }
    auto [lo, hi] = imageKeyMap.equal_range(photoKey);
    for (auto i = lo; i != hi; ++i)
        if (i->second->face_index == faceIndex) {
            imageKeyMap.erase(i);
            break;
        }
    if (found)
        std::erase_if(cache, [&](const Ref<DetectedFace> &f) { return f.get() == found; });
}

void DetectedFaceCache::removeDetectedFaceForImage(int32_t photoKey, int32_t faceIndex)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    removeLocked(photoKey, faceIndex);
}

void DetectedFaceCache::removeDetectedFace(const Ref<DetectedFace> &face)
{
    if (face)
        removeDetectedFaceForImage(face->image_key, face->face_index);
}

void DetectedFaceCache::removeDetectedFacesForImage(int32_t photoKey)
{
    std::vector<int32_t> indexes;
    {
        std::lock_guard<std::mutex> g(localCopyLock);
        for (const auto &f : cache)
            if (f->image_key == photoKey)
                indexes.push_back(f->face_index);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::lock_guard<std::mutex> g(localCopyLock);
    for (int32_t index : indexes)
        removeLocked(photoKey, index);
}

void DetectedFaceCache::changeFaceKey(int32_t from, int32_t to, bool updateInitialFaceKey)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    for (const auto &f : cache)
        if (f->face_key == from) {
            f->face_key = to;
            if (updateInitialFaceKey)
                f->initial_face_key = to;
        }
}

template <class Visit> void DetectedFaceCache::eachFaceOfPhoto(int32_t photoKey, Visit visit)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto [lo, hi] = imageKeyMap.equal_range(photoKey);
    for (auto i = lo; i != hi; ++i)
        visit(*i->second);
}

void DetectedFaceCache::clearFaceKeyForImage(int32_t photoKey)
{
    eachFaceOfPhoto(photoKey, [](DetectedFace &f) { f.face_key = 0; });
}

template <class Keep> std::vector<Ref<DetectedFace>> DetectedFaceCache::collect(Keep keep)
{
    std::vector<Ref<DetectedFace>> out;
    std::lock_guard<std::mutex> g(localCopyLock);
    for (const auto &f : cache)
        if (keep(*f))
            out.push_back(f);
    return out;
}

bool DetectedFaceCache::isClipped(const DetectedFace &face)
{
    if (!mFaceDetector)
        return false;
    CGRect r = mFaceDetector->rectForFace(face.face_index, face.image_key, CGRectMake(0, 0, 1, 1), nullptr);
    r = KRClampUnitCGRect(r);
    return !(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1);
}

bool DetectedFaceCache::haveUnignoredPeopleWithFaceKey(int32_t faceKey, bool excludeClipped)
{
    auto candidates = collect([&](const DetectedFace &f) {
        return f.face_key == faceKey && f.ignore == 0 && f.owner_service_key == 0;
    });
    if (!excludeClipped)
        return !candidates.empty();
    return std::any_of(candidates.begin(), candidates.end(), [&](const Ref<DetectedFace> &f) { return !isClipped(*f); });
}

Ref<NSArray> DetectedFaceCache::mostRecentDetectedFacesForFaceKey(int32_t faceKey, int32_t maxCount)
{
    auto faces = collect([&](const DetectedFace &f) { return f.face_key == faceKey && !f.rejected; });
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Ref<DetectedFace> &a, const Ref<DetectedFace> &b) { return a->dateCreatedSortDesc(*b) < 0; });
    if (maxCount > 0 && faces.size() > size_t(maxCount))
        faces.resize(size_t(maxCount));
    auto out = NSMutableArray::array();
    for (const auto &f : faces)
        out->addObject(f);
    return out;
}

Ref<NSMutableIndexSet> DetectedFaceCache::faceKeysIndexSetForPhotoKey(int32_t photoKey)
{
    auto keys = NSMutableIndexSet::indexSet();
    eachFaceOfPhoto(photoKey, [&](const DetectedFace &f) {
        if (!f.rejected)
            keys->addIndex(NSUInteger(uint32_t(f.face_key)));
    });
    return keys;
}

Ref<NSArray> DetectedFaceCache::faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys)
{
    auto keys = NSMutableIndexSet::indexSet();
    for (const auto &k : *photoKeys)
        keys->addIndexes(faceKeysIndexSetForPhotoKey(kr_cast<NSNumber>(k)->intValue()));
    auto out = NSMutableArray::array();
    for (NSUInteger key : *keys)
        out->addObject(NSNumber::numberWithUnsignedInt(unsigned(key)));
    return out;
}

Ref<NSArray> DetectedFaceCache::faceKeysForPhotosKeys(const Ref<NSArray> &photoKeys, char named)
{
    Ref<NSMutableIndexSet> keys;
    if (photoKeys) {
        keys = NSMutableIndexSet::indexSet();
        for (const auto &k : *photoKeys)
            keys->addIndexes(faceKeysIndexSetForPhotoKey(kr_cast<NSNumber>(k)->intValue()));
    }
    auto filtered = mPersonCache ? mPersonCache->filterFaceKeys(keys, named, false) : NSMutableIndexSet::indexSet();
    auto out = NSMutableArray::array();
    for (NSUInteger key : *filtered)
        out->addObject(NSNumber::numberWithUnsignedInt(unsigned(key)));
    return out;
}

Ref<NSMutableIndexSet> DetectedFaceCache::usedFaceKeys()
{
    auto keys = NSMutableIndexSet::indexSet();
    for (const auto &f : collect([](const DetectedFace &f) { return !f.rejected; }))
        keys->addIndex(NSUInteger(uint32_t(f->face_key)));
    return keys;
}

// Sorts the cache itself by face key, newest first within a key, then makes
// the records of the faces kept.
Ref<NSMutableArray> DetectedFaceCache::recognitionInfoSortedByFaceKeyThenDate(
    const std::function<bool(const DetectedFace &)> &keep)
{
    std::vector<Ref<DetectedFace>> kept;
    {
        std::lock_guard<std::mutex> g(localCopyLock);
        std::stable_sort(cache.begin(), cache.end(), [](const Ref<DetectedFace> &a, const Ref<DetectedFace> &b) {
            return a->faceKeyThenDateCreatedSort(*b) < 0;
        });
        for (const auto &f : cache)
            if (keep(*f))
                kept.push_back(f);
    }
    auto out = NSMutableArray::array();
    for (const auto &f : kept)
        out->addObject(f->makeFaceRecognitionInfo());
    return out;
}

Ref<NSMutableArray> DetectedFaceCache::faceRecognitionInfoOrderedByFaceKeyThenDate(const Ref<NSArray> &faceKeys)
{
    std::set<int32_t> keys;
    if (faceKeys)
        for (const auto &k : *faceKeys)
            keys.insert(KR_SEND(kr_cast<NSNumber>(k), intValue()));
    return recognitionInfoSortedByFaceKeyThenDate(
        [&](const DetectedFace &f) { return !f.rejected && (!faceKeys || keys.count(f.face_key)); });
}

Ref<NSMutableArray> DetectedFaceCache::faceRecognitionInfoForInitialFaceKeyOrderedByFaceKeyThenDate(int32_t initialFaceKey)
{
    return recognitionInfoSortedByFaceKeyThenDate(
        [&](const DetectedFace &f) { return !f.rejected && f.initial_face_key == initialFaceKey; });
}

Ref<NSMutableArray> DetectedFaceCache::faceRecognitionInfoForPhotoKey(int32_t photoKey, bool includeRejected)
{
    auto out = NSMutableArray::array();
    for (const auto &f : collect([&](const DetectedFace &f) {
             return f.image_key == photoKey && (includeRejected || !f.rejected);
         }))
        out->addObject(f->makeFaceRecognitionInfo());
    return out;
}

Ref<NSMutableArray> DetectedFaceCache::externalFacesWithFaceKey(int32_t faceKey)
{
    auto out = NSMutableArray::array();
    for (const auto &f : collect([&](const DetectedFace &f) { return f.face_key == faceKey && f.owner_service_key; })) {
        auto s = makeRef<KRSimilarFace>();
        s->imageKey = f->image_key;
        s->faceIndex = f->face_index;
        s->faceKey = faceKey;
        s->score = 1.0f;
        out->addObject(s);
    }
    return out;
}

Ref<NSString> DetectedFaceCache::haveNonExternalFacesInFaceKey(int32_t faceKey)
{
    bool found = !collect([&](const DetectedFace &f) { return f.face_key == faceKey && !f.owner_service_key; }).empty();
    auto person = found && mPersonCache ? mPersonCache->getPersonForKey(faceKey) : nullptr;
    return person && person->isNamed() ? person->name : nullptr;
}

Ref<NSMutableArray> DetectedFaceCache::facePathsForFaceKey(int32_t faceKey)
{
    auto out = NSMutableArray::array();
    for (const auto &f : collect([&](const DetectedFace &f) {
             return f.face_key == faceKey && !f.rejected && !f.ignore && !f.owner_service_key;
         }))
        out->addObject(NSIndexPath::indexPathForPhoto(NSUInteger(uint32_t(f->image_key)), NSUInteger(f->face_index)));
    return out;
}

Ref<NSMutableIndexSet> DetectedFaceCache::photoKeysForFaceKeys(const Ref<NSIndexSet> &faceKeys)
{
    auto faces = collect([&](const DetectedFace &f) {
        return !f.rejected && !f.ignore && !f.owner_service_key &&
               (!faceKeys || faceKeys->containsIndex(NSUInteger(uint32_t(f.face_key))));
    });
    auto out = NSMutableIndexSet::indexSet();
    for (const auto &f : faces)
        if (!isClipped(*f))
            out->addIndex(NSUInteger(uint32_t(f->image_key)));
    return out;
}

Ref<NSMutableIndexSet> DetectedFaceCache::faceIndicesForImageKey(int32_t photoKey, bool includeIgnored)
{
    auto out = NSMutableIndexSet::indexSet();
    eachFaceOfPhoto(photoKey, [&](const DetectedFace &f) {
        if (!f.rejected && (includeIgnored || !f.ignore) && f.face_index >= 0)
            out->addIndex(NSUInteger(f.face_index));
    });
    return out;
}

Ref<NSMutableArray> DetectedFaceCache::detectedFacesForPhotoKey(int32_t photoKey)
{
    auto out = NSMutableArray::array();
    eachFaceOfPhoto(photoKey, [&](DetectedFace &f) { out->addObject(Ref<DetectedFace>(&f)); });
    return out;
}

NSUInteger DetectedFaceCache::count()
{
    std::lock_guard<std::mutex> g(localCopyLock);
    return cache.size();
}

Ref<NSString> KRSimilarFace::description() const
{
    return NSString::stringWithFormat("KRSimilarFace <0x%x> Image:%d Face Idx:%d faceKey:%d score:%g ignored:%d"_ns,
                                      unsigned(uintptr_t(this)), imageKey, faceIndex, faceKey, double(score), int(ignored));
}

KRExternalFace::~KRExternalFace()
{
    setPublicationUID(nullptr);
    setServiceData(nullptr);
}

Ref<NSData> KRExternalFace::serviceData() const
{
    std::lock_guard<std::mutex> g(mValueLock);
    return mServiceData;
}

void KRExternalFace::setServiceData(const Ref<NSData> &data)
{
    Ref<NSData> old = data;
    {
        std::lock_guard<std::mutex> g(mValueLock);
        std::swap(old, mServiceData);
    }
    // the previous value is released here, outside the lock
}

Ref<NSString> KRExternalFace::publicationUID() const
{
    std::lock_guard<std::mutex> g(mValueLock);
    return mPublicationUID;
}

void KRExternalFace::setPublicationUID(const Ref<NSString> &uid)
{
    Ref<NSString> old = uid;
    {
        std::lock_guard<std::mutex> g(mValueLock);
        std::swap(old, mPublicationUID);
    }
}

Ref<NSString> KRExternalFace::description() const
{
    Ref<NSData> data = serviceData();
    Ref<NSString> uid = publicationUID();
    id shown;
    try {
        shown = data && data->length() ? NSUnarchiver::unarchiveObjectWithData(data) : nullptr;
    } catch (const NSExceptionError &) {
        // a damaged archive shows as none
    }
    return NSString::stringWithFormat(
        "KRExternalFace <0x%x> Image:%d Face Idx:%d albumKey:%d serviceKey:%d publicationUID:%@ serviceData:%@"_ns,
        unsigned(uintptr_t(this)), imageKey, faceIndex, albumKey, serviceKey, uid.get(),
        shown ? shown->description().get() : "(nil)"_ns.get());
}

// -- KRPerson --

id KRPerson::copyWithZone(void *) const
{
    auto copy = makeRef<KRPerson>();
    static_cast<KRPersonValues &>(*copy) = *this;
    if (attrs)
        copy->attrs = kr_cast<NSMutableDictionary>(kr_deepCopy(attrs, true, false));
    return copy;
}

NSComparisonResult KRPerson::nameSortAsc(const KRPerson &other) const
{
    return orEmpty(name)->caseInsensitiveCompare(orEmpty(other.name));
}

NSComparisonResult KRPerson::nameSortDesc(const KRPerson &other) const
{
    return NSComparisonResult(-int(nameSortAsc(other)));
}

NSComparisonResult KRPerson::manualSort(const KRPerson &other) const
{
    return NSComparisonResult(threeWay(manual_order, other.manual_order));
}

id KRPerson::attributeForKey(const id &key) const { return attrs && key ? attrs->objectForKey(key) : nullptr; }

void KRPerson::setAttribute(const id &value, const id &key)
{
    if (!attrs || !key)
        return;
    if (value)
        attrs->setObject(value, key);
    else
        attrs->removeObjectForKey(key);
}

// -- KRPersonCache --

NSUInteger KRPersonCache::count()
{
    std::lock_guard<std::mutex> g(localCopyLock);
    return cache.size();
}

Ref<KRPerson> KRPersonCache::addPerson(const Ref<KRPerson> &person)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    cacheMap.emplace(person->face_key, person.get());
    cache.push_back(person);
    return person;
}

Ref<KRPerson> KRPersonCache::getPersonForKey(int32_t faceKey)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto it = cacheMap.find(faceKey);
    return it == cacheMap.end() ? nullptr : Ref<KRPerson>(it->second);
}

bool KRPersonCache::withPerson(int32_t faceKey, const std::function<void(KRPerson &)> &use)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto it = cacheMap.find(faceKey);
    if (it == cacheMap.end())
        return false;
    use(*it->second);
    return true;
}

void KRPersonCache::removePersonForKey(int32_t faceKey)
{
    std::lock_guard<std::mutex> g(localCopyLock);
    auto it = cacheMap.find(faceKey);
    if (it == cacheMap.end())
        return;
    KRPerson *person = it->second;
    cacheMap.erase(it);
    std::erase_if(cache, [&](const Ref<KRPerson> &p) { return p.get() == person; });
}

void KRPersonCache::removePerson(const Ref<KRPerson> &person)
{
    if (person)
        removePersonForKey(person->face_key);
}

void KRPersonCache::resetManualOrder()
{
    std::lock_guard<std::mutex> g(localCopyLock);
    for (const auto &p : cache)
        p->manual_order = 999999;
}

void KRPersonCache::clearSimilarFacesCachedFlags()
{
    std::lock_guard<std::mutex> g(localCopyLock);
    for (const auto &p : cache)
        p->similar_faces_cached = 0;
}

void KRPersonCache::removeUnreferencedPeople()
{
    auto used = mDetectedFaceCache ? mDetectedFaceCache->usedFaceKeys() : NSMutableIndexSet::indexSet();
    std::vector<int32_t> unused;
    {
        std::lock_guard<std::mutex> g(localCopyLock);
        for (const auto &p : cache)
            if (!used->containsIndex(NSUInteger(uint32_t(p->face_key))))
                unused.push_back(p->face_key);
    }
    for (int32_t key : unused)
        removePersonForKey(key);
}

Ref<NSMutableIndexSet> KRPersonCache::filterFaceKeys(const Ref<NSIndexSet> &faceKeys, char named, bool excludeClipped)
{
    std::vector<std::pair<int32_t, bool>> candidates;  // key, named
    {
        std::lock_guard<std::mutex> g(localCopyLock);
        if (faceKeys) {
            for (NSUInteger key : *faceKeys) {
                auto it = cacheMap.find(int32_t(key));
                if (it != cacheMap.end())
                    candidates.emplace_back(it->second->face_key, it->second->isNamed());
            }
        } else {
            for (const auto &p : cache)
                candidates.emplace_back(p->face_key, p->isNamed());
        }
    }
    auto out = NSMutableIndexSet::indexSet();
    for (auto [key, isNamed] : candidates) {
        bool passes = (named == 1 && isNamed) || (named == 0 && !isNamed);
        if (passes && mDetectedFaceCache && mDetectedFaceCache->haveUnignoredPeopleWithFaceKey(key, excludeClipped))
            out->addIndex(NSUInteger(uint32_t(key)));
    }
    return out;
}

void KRPersonCache::getNeighborsOfFaceKey(int32_t faceKey, int sortOrder, int32_t *prevFaceKey, int32_t *nextFaceKey)
{
    if (prevFaceKey)
        *prevFaceKey = -1;
    if (nextFaceKey)
        *nextFaceKey = -1;
    std::lock_guard<std::mutex> g(localCopyLock);
    auto less = [sortOrder](const Ref<KRPerson> &a, const Ref<KRPerson> &b) {
        switch (sortOrder) {
        case 1: return a->nameSortAsc(*b) < 0;
        case 2: return a->nameSortDesc(*b) < 0;
        default: return a->manualSort(*b) < 0;
        }
    };
    if (sortOrder >= 1 && sortOrder <= 3)
        std::stable_sort(cache.begin(), cache.end(), less);
    auto it = std::find_if(cache.begin(), cache.end(), [&](const Ref<KRPerson> &p) { return p->face_key == faceKey; });
    if (it == cache.end())
        return;
    for (auto b = it; b != cache.begin();)
        if ((*--b)->isNamed()) {
            if (prevFaceKey)
                *prevFaceKey = (*b)->face_key;
            break;
        }
    for (auto f = it + 1; f != cache.end(); ++f)
        if ((*f)->isNamed()) {
            if (nextFaceKey)
                *nextFaceKey = (*f)->face_key;
            break;
        }
}

std::vector<Ref<KRPerson>> KRPersonCache::allPeople()
{
    std::lock_guard<std::mutex> g(localCopyLock);
    return cache;
}

// -- FaceInfo --

FaceInfo::FaceInfo() : memberFaces(NSMutableArray::array()), selectedMembers(NSMutableIndexSet::indexSet()) {}

id FaceInfo::copyWithZone(void *) const
{
    auto copy = makeRef<FaceInfo>();
    copy->faceKey = faceKey;
    copy->keyImageKey = keyImageKey;
    copy->keyFaceIndex = keyFaceIndex;
    copy->memberFaceCount = memberFaceCount;
    copy->name = name;
    // Own changeable copies; without them the copy keeps its new empty ones.
    if (memberFaces)
        copy->memberFaces = memberFaces->mutableCopy();
    if (selectedMembers)
        copy->selectedMembers = kr_cast<NSMutableIndexSet>(selectedMembers->mutableCopy());
    if (faceKeySet)
        copy->faceKeySet = kr_cast<NSMutableIndexSet>(faceKeySet->mutableCopy());
    return copy;
}

Ref<NSString> FaceInfo::description() const
{
    return NSString::stringWithFormat("%@ faceKey:%i imageKey:%i faceIndex:%i members:%i name:%@"_ns,
                                      NSObject::description().get(), int(faceKey), int(keyImageKey),
                                      int(keyFaceIndex), int(memberFaceCount), name ? name.get() : "-"_ns.get());
}

namespace {

// The positions of `positions` that name a member of `info`.
Ref<NSMutableIndexSet> memberPositions(const FaceInfo &info, const Ref<NSIndexSet> &positions)
{
    auto out = NSMutableIndexSet::indexSet();
    const NSUInteger count = info.memberFaces ? info.memberFaces->count() : 0;
    if (positions && count)
        for (NSUInteger i : *positions) {
            if (i >= count)
                break;  // ascending
            out->addIndex(i);
        }
    return out;
}

} // namespace

NSUInteger FaceInfo::selectedCount() const { return memberPositions(*this, selectedMembers)->count(); }

void FaceInfo::selectMember(NSUInteger position)
{
    if (memberFaces && position < memberFaces->count())
        selectedMembers->addIndex(position);
}

void FaceInfo::deselectMember(NSUInteger position) { selectedMembers->removeIndex(position); }

void FaceInfo::selectMembers(const Ref<NSIndexSet> &positions)
{
    selectedMembers->addIndexes(memberPositions(*this, positions));
}

void FaceInfo::deselectMembers(const Ref<NSIndexSet> &positions)
{
    if (positions)
        selectedMembers->removeIndexes(positions);
}

bool FaceInfo::isMemberSelected(NSUInteger position) const
{
    return memberFaces && position < memberFaces->count() && selectedMembers->containsIndex(position);
}

void FaceInfo::selectAllMembers()
{
    selectedMembers->removeAllIndexes();
    if (memberFaces && memberFaces->count())
        selectedMembers->addIndexesInRange(NSMakeRange(0, memberFaces->count()));
}

void FaceInfo::deselectAllMembers() { selectedMembers->removeAllIndexes(); }

void FaceInfo::removeSelectedMembers()
{
    if (!memberFaces)
        memberFaces = NSMutableArray::array();
    memberFaces->removeObjectsAtIndexes(memberPositions(*this, selectedMembers));
    selectedMembers->removeAllIndexes();
    memberFaceCount = uint32_t(memberFaces->count());
    if (!faceKeySet)
        selectAllMembers();
}

namespace {

NSComparisonResult compareNames(const Ref<NSString> &a, const Ref<NSString> &b)
{
    return orEmpty(a)->compare(orEmpty(b), NSCaseInsensitiveSearch | NSNumericSearch);
}

bool hasName(const Ref<NSString> &s) { return s && s->length() > 0; }

} // namespace

NSComparisonResult FaceInfo::sortName(const FaceInfo &other) const
{
    if (!hasName(name) && !hasName(other.name))
        return NSComparisonResult(threeWay(faceKey, other.faceKey));
    return compareNames(name, other.name);
}

NSComparisonResult FaceInfo::sortMemberCountDescending(const FaceInfo &other) const
{
    int byCount = threeWay(other.memberFaceCount, memberFaceCount);
    return byCount ? NSComparisonResult(byCount) : sortName(other);
}

NSComparisonResult FaceInfo::modelSortNameAscending(const FaceInfo &other) const
{
    bool mine = hasName(name), theirs = hasName(other.name);
    if (mine != theirs)
        return mine ? NSOrderedAscending : NSOrderedDescending;
    if (mine) {
        NSComparisonResult byName = compareNames(name, other.name);
        if (byName != NSOrderedSame)
            return byName;
    }
    int byCount = threeWay(int32_t(other.memberFaceCount), int32_t(memberFaceCount));
    return NSComparisonResult(byCount ? byCount : threeWay(faceKey, other.faceKey));
}

NSComparisonResult FaceInfo::modelSortNameDescending(const FaceInfo &other) const
{
    return NSComparisonResult(-int(modelSortNameAscending(other)));
}

NSComparisonResult FaceInfo::modelSortManual(const FaceInfo &other) const
{
    int byOrder = threeWay(int32_t(manualOrder), int32_t(other.manualOrder));
    return NSComparisonResult(byOrder ? byOrder : threeWay(int32_t(faceKey), int32_t(other.faceKey)));
}

namespace {
std::mutex gFaceRectLock;  // the whole-rect copies of the tooltip records
}  // namespace

CGRect KRPersonToolTipContent::faceRect() const
{
    std::lock_guard<std::mutex> lock(gFaceRectLock);
    return _faceRect;
}

void KRPersonToolTipContent::setFaceRect(CGRect rect)
{
    std::lock_guard<std::mutex> lock(gFaceRectLock);
    _faceRect = rect;
}

NSComparisonResult KRPersonToolTipContent::sortByFaceRect(const KRPersonToolTipContent &other) const
{
    const CGRect mine = faceRect(), theirs = other.faceRect();
    // A centre that is not a number (a damaged rect) goes after every other,
    // so that the order stays one order for the sort.
    auto centreX = [](CGRect r) {
        const double x = CGRectGetMidX(r);
        return std::isfinite(x) ? x : std::numeric_limits<double>::infinity();
    };
    auto centreY = [](CGRect r) {
        const double y = CGRectGetMidY(r);
        return std::isfinite(y) ? y : -std::numeric_limits<double>::infinity();
    };
    const double x = centreX(mine), y = centreY(mine);
    const double otherX = centreX(theirs), otherY = centreY(theirs);
    if (x != otherX)
        return NSComparisonResult(threeWay(x, otherX));
    return NSComparisonResult(threeWay(otherY, y));
}
