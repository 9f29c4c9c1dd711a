#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "FaceDetection/FaceSensing/FaceSensingParts.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

using namespace facesensing;

// Live handles by address: a call with a freed handle or a handle of
// another kind is refused instead of reaching freed or foreign memory.
struct FaceSensingLibrary::Handles {
    std::mutex lock;
    std::unordered_map<const void *, std::unique_ptr<Object>> objects;

    VFACEHandle add(std::unique_ptr<Object> object)
    {
        std::lock_guard<std::mutex> g(lock);
        VFACEHandle handle = object.get();
        objects.emplace(handle, std::move(object));
        return handle;
    }
    template <class T>
    T *find(VFACEHandle handle, Kind kind)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = objects.find(handle);
        return it != objects.end() && it->second->kind == kind ? static_cast<T *>(it->second.get()) : nullptr;
    }
    int32_t remove(VFACEHandle handle, Kind kind)
    {
        std::unique_ptr<Object> doomed;
        std::lock_guard<std::mutex> g(lock);
        auto it = objects.find(handle);
        if (it == objects.end() || it->second->kind != kind)
            return kFaceSensingBadHandle;
        doomed = std::move(it->second);
        objects.erase(it);
        return 0;
    }
};

namespace {

constexpr uint8_t kVersionMajor = 1, kVersionMinor = 0;

int32_t version(uint8_t *major, uint8_t *minor)
{
    if (!major || !minor)
        return kFaceSensingBadArgument;
    *major = kVersionMajor;
    *minor = kVersionMinor;
    return 0;
}

// Runs a stage, turning the toolkit's exceptions into codes.
template <class F>
int32_t guarded(F &&stage)
{
    try {
        return stage();
    } catch (const std::bad_alloc &) {
        return kFaceSensingNoMemory;
    } catch (const cv::Exception &e) {
        return e.code == cv::Error::StsNoMem ? kFaceSensingNoMemory : kFaceSensingFailed;
    } catch (const std::exception &) {
        return kFaceSensingFailed;
    }
}

template <class T, class... A>
VFACEHandle make(FaceSensingLibrary::Handles &handles, A... args)
{
    try {
        return handles.add(std::make_unique<T>(args...));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

VFACEPoint fromPoint(const cv::Point2f &p) { return {int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; }

}  // namespace

int32_t facesensing::wrapBitmap(const uint8_t *bitmap, int32_t width, int32_t height, cv::Mat &out)
{
    if (!bitmap || width <= 0 || height <= 0)
        return kFaceSensingBadArgument;
    if (int64_t(width) * height > kFaceSensingMaxPixels)
        return kFaceSensingImageTooLarge;
    out = cv::Mat(height, width, CV_8UC1, const_cast<uint8_t *>(bitmap), size_t(width));
    return 0;
}

FaceSensingLibrary::FaceSensingLibrary() : mHandles(std::make_unique<Handles>()) {}
FaceSensingLibrary::~FaceSensingLibrary() = default;

int32_t FaceSensingLibrary::VFACE_GetDtVersion(uint8_t *major, uint8_t *minor) { return version(major, minor); }
int32_t FaceSensingLibrary::VFACE_GetPtVersion(uint8_t *major, uint8_t *minor) { return version(major, minor); }
int32_t FaceSensingLibrary::VFACE_GetFrVersion(uint8_t *major, uint8_t *minor) { return version(major, minor); }

VFACEHandle FaceSensingLibrary::VFACE_CreateDetection(int32_t mode)
{
    return mode == 0 ? make<Detection>(*mHandles) : nullptr;
}
VFACEHandle FaceSensingLibrary::VFACE_CreateDtResult() { return make<DtResult>(*mHandles); }
VFACEHandle FaceSensingLibrary::VFACE_CreatePointer() { return make<Pointer>(*mHandles); }
VFACEHandle FaceSensingLibrary::VFACE_CreatePtResult() { return make<PtResult>(*mHandles); }
VFACEHandle FaceSensingLibrary::VFACE_CreateFaceData() { return make<FaceData>(*mHandles); }
int32_t FaceSensingLibrary::VFACE_DeleteFaceData(VFACEHandle h) { return mHandles->remove(h, Kind::FaceData); }
int32_t FaceSensingLibrary::VFACE_DeletePtResult(VFACEHandle h) { return mHandles->remove(h, Kind::PtResult); }
int32_t FaceSensingLibrary::VFACE_DeletePointer(VFACEHandle h) { return mHandles->remove(h, Kind::Pointer); }
int32_t FaceSensingLibrary::VFACE_DeleteDtResult(VFACEHandle h) { return mHandles->remove(h, Kind::DtResult); }
int32_t FaceSensingLibrary::VFACE_DeleteDetection(VFACEHandle h) { return mHandles->remove(h, Kind::Detection); }

namespace {

// Sets one detection setting after its range check.
int32_t setting(Detection *detection, bool valid, int32_t DetectionSettings::*member, int32_t value)
{
    if (!detection)
        return kFaceSensingBadHandle;
    if (!valid)
        return kFaceSensingBadArgument;
    detection->settings.*member = value;
    return 0;
}

}  // namespace

int32_t FaceSensingLibrary::VFACE_SetDtFaceSizeRange(VFACEHandle h, int32_t min, int32_t max)
{
    auto *detection = mHandles->find<Detection>(h, Kind::Detection);
    const bool valid = min >= 1 && max >= min;
    if (int32_t code = setting(detection, valid, &DetectionSettings::minSize, min))
        return code;
    return setting(detection, valid, &DetectionSettings::maxSize, max);
}
int32_t FaceSensingLibrary::VFACE_SetDtDetectDirection(VFACEHandle h, int32_t direction)
{
    return setting(mHandles->find<Detection>(h, Kind::Detection), direction >= 1 && direction <= 15,
                   &DetectionSettings::direction, direction);
}
int32_t FaceSensingLibrary::VFACE_SetDtDetectAngle(VFACEHandle h, int32_t angle)
{
    return setting(mHandles->find<Detection>(h, Kind::Detection), angle == 0 || angle == 1,
                   &DetectionSettings::angle, angle);
}
int32_t FaceSensingLibrary::VFACE_SetDtThreshold(VFACEHandle h, int32_t threshold)
{
    return setting(mHandles->find<Detection>(h, Kind::Detection), threshold >= 0 && threshold <= 1000,
                   &DetectionSettings::threshold, threshold);
}
int32_t FaceSensingLibrary::VFACE_SetDtPose(VFACEHandle h, int32_t pose)
{
    return setting(mHandles->find<Detection>(h, Kind::Detection), pose >= 0 && pose <= 3, &DetectionSettings::pose,
                   pose);
}
int32_t FaceSensingLibrary::VFACE_SetPtMode(VFACEHandle h, int32_t mode)
{
    if (!mHandles->find<Pointer>(h, Kind::Pointer))
        return kFaceSensingBadHandle;
    return mode == 0 ? 0 : kFaceSensingBadArgument;
}

int32_t FaceSensingLibrary::VFACE_Detection(VFACEHandle h, const uint8_t *bitmap, int32_t width, int32_t height,
                                            VFACEHandle r)
{
    auto *detection = mHandles->find<Detection>(h, Kind::Detection);
    auto *result = mHandles->find<DtResult>(r, Kind::DtResult);
    if (!detection || !result)
        return kFaceSensingBadHandle;
    result->faces.clear();
    cv::Mat grey;
    if (int32_t code = wrapBitmap(bitmap, width, height, grey))
        return code;
    return guarded([&] { return detectFaces(detection->cascades, detection->settings, grey, result->faces); });
}

int32_t FaceSensingLibrary::VFACE_GetDtFaceCount(VFACEHandle r, int32_t *count)
{
    auto *result = mHandles->find<DtResult>(r, Kind::DtResult);
    if (!result)
        return kFaceSensingBadHandle;
    if (!count)
        return kFaceSensingBadArgument;
    *count = int32_t(result->faces.size());
    return 0;
}

int32_t FaceSensingLibrary::VFACE_GetDtCorner(VFACEHandle r, int32_t index, VFACEPoint *topLeft,
                                              VFACEPoint *topRight, VFACEPoint *bottomLeft, VFACEPoint *bottomRight,
                                              int32_t *confidence)
{
    auto *result = mHandles->find<DtResult>(r, Kind::DtResult);
    if (!result)
        return kFaceSensingBadHandle;
    if (!topLeft || !topRight || !bottomLeft || !bottomRight || !confidence)
        return kFaceSensingBadArgument;
    if (index < 0 || size_t(index) >= result->faces.size())
        return kFaceSensingBadIndex;
    const Face &face = result->faces[size_t(index)];
    *topLeft = fromPoint(face.corners[0]);
    *topRight = fromPoint(face.corners[1]);
    *bottomLeft = fromPoint(face.corners[2]);
    *bottomRight = fromPoint(face.corners[3]);
    *confidence = face.confidence;
    return 0;
}

int32_t FaceSensingLibrary::VFACE_SetPtPosition(VFACEHandle p, VFACEHandle r, int32_t index)
{
    auto *pointer = mHandles->find<Pointer>(p, Kind::Pointer);
    auto *result = mHandles->find<DtResult>(r, Kind::DtResult);
    if (!pointer || !result)
        return kFaceSensingBadHandle;
    if (index < 0 || size_t(index) >= result->faces.size())
        return kFaceSensingBadIndex;
    pointer->face = result->faces[size_t(index)];
    pointer->positioned = true;
    return 0;
}

int32_t FaceSensingLibrary::VFACE_Pointer(VFACEHandle p, const uint8_t *bitmap, int32_t width, int32_t height,
                                          VFACEHandle r, int32_t *confidence)
{
    auto *pointer = mHandles->find<Pointer>(p, Kind::Pointer);
    auto *result = mHandles->find<PtResult>(r, Kind::PtResult);
    if (!pointer || !result)
        return kFaceSensingBadHandle;
    result->located = false;
    if (!confidence)
        return kFaceSensingBadArgument;
    if (!pointer->positioned)
        return kFaceSensingNotReady;
    cv::Mat grey;
    if (int32_t code = wrapBitmap(bitmap, width, height, grey))
        return code;
    Face face = pointer->face;
    face.confidence = std::clamp(*confidence, 0, 1000);
    return guarded([&] { return locatePoints(grey, face, *result); });
}

int32_t FaceSensingLibrary::VFACE_GetPtPoint(VFACEHandle r, VFACEPoint points[kVFACEPointCount],
                                             int32_t confidences[kVFACEPointCount])
{
    auto *result = mHandles->find<PtResult>(r, Kind::PtResult);
    if (!result)
        return kFaceSensingBadHandle;
    if (!points || !confidences)
        return kFaceSensingBadArgument;
    if (!result->located)
        return kFaceSensingNotReady;
    for (int i = 0; i < kVFACEPointCount; ++i) {
        points[i] = fromPoint(result->points[size_t(i)]);
        confidences[i] = result->confidences[size_t(i)];
    }
    return 0;
}

int32_t FaceSensingLibrary::VFACE_SetFaceData(VFACEHandle f, const uint8_t *bitmap, int32_t width, int32_t height,
                                              VFACEHandle r)
{
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    auto *points = mHandles->find<PtResult>(r, Kind::PtResult);
    if (!data || !points)
        return kFaceSensingBadHandle;
    data->bytes.clear();
    if (!points->located)
        return kFaceSensingNotReady;
    cv::Mat grey;
    if (int32_t code = wrapBitmap(bitmap, width, height, grey))
        return code;
    return guarded([&] { return makeFaceData(grey, points->points[0], points->points[1], data->bytes); });
}

int32_t FaceSensingLibrary::VFACE_GetFaceDataSize(VFACEHandle f, int32_t *size)
{
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    if (!data)
        return kFaceSensingBadHandle;
    if (!size)
        return kFaceSensingBadArgument;
    if (data->bytes.empty())
        return kFaceSensingNotReady;
    *size = int32_t(data->bytes.size());
    return 0;
}

int32_t FaceSensingLibrary::VFACE_GetFaceData(VFACEHandle f, uint8_t *buffer, int32_t bufferSize)
{
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    if (!data)
        return kFaceSensingBadHandle;
    if (data->bytes.empty())
        return kFaceSensingNotReady;
    if (!buffer || bufferSize < 0 || size_t(bufferSize) < data->bytes.size())
        return kFaceSensingBadArgument;
    std::memcpy(buffer, data->bytes.data(), data->bytes.size());
    return 0;
}

int32_t FaceSensingLibrary::VFACE_SetFaceDataBuffer(VFACEHandle f, const uint8_t *bytes, int32_t size)
{
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    if (!data)
        return kFaceSensingBadHandle;
    data->bytes.clear();
    if (!bytes)
        return kFaceSensingBadArgument;
    if (int32_t code = checkFaceData(bytes, size))
        return code;
    return guarded([&] {
        data->bytes.assign(bytes, bytes + size);
        return 0;
    });
}

VFACEHandle FaceSensingLibrary::VFACE_CreateAlbum(int32_t maxUsers, int32_t maxEntries)
{
    if (maxUsers < 1 || maxUsers > kFaceSensingMaxUsers || maxEntries < 1 || maxEntries > kFaceSensingMaxEntries)
        return nullptr;
    return make<Album>(*mHandles, maxUsers, maxEntries);
}
int32_t FaceSensingLibrary::VFACE_DeleteAlbum(VFACEHandle h) { return mHandles->remove(h, Kind::Album); }

int32_t FaceSensingLibrary::VFACE_QueryRegistUserNum(VFACEHandle a, int32_t *users)
{
    auto *album = mHandles->find<Album>(a, Kind::Album);
    if (!album)
        return kFaceSensingBadHandle;
    if (!users)
        return kFaceSensingBadArgument;
    *users = int32_t(album->users.size());
    return 0;
}

int32_t FaceSensingLibrary::VFACE_QueryRegistUserDataNum(VFACEHandle a, int32_t user, int32_t *entries)
{
    auto *album = mHandles->find<Album>(a, Kind::Album);
    if (!album)
        return kFaceSensingBadHandle;
    if (!entries)
        return kFaceSensingBadArgument;
    if (user < 0 || size_t(user) >= album->users.size())
        return kFaceSensingBadIndex;
    *entries = int32_t(album->users[size_t(user)].size());
    return 0;
}

namespace {

// A user index is an existing user or the next one; an entry index an
// existing entry (replaced) or the next one.
int32_t registerEntry(Album &album, const std::vector<uint8_t> &bytes, int32_t user, int32_t entry)
{
    if (user < 0 || size_t(user) > album.users.size() || entry < 0)
        return kFaceSensingBadIndex;
    if (size_t(user) == album.users.size()) {
        if (user >= album.maxUsers)
            return kFaceSensingAlbumFull;
        if (entry != 0)
            return kFaceSensingBadIndex;
        album.users.emplace_back();
    }
    auto &entries = album.users[size_t(user)];
    if (size_t(entry) > entries.size())
        return kFaceSensingBadIndex;
    if (size_t(entry) == entries.size()) {
        if (entry >= album.maxEntries)
            return kFaceSensingAlbumFull;
        entries.push_back({bytes, cellNorms(bytes)});
    } else {
        entries[size_t(entry)] = {bytes, cellNorms(bytes)};
    }
    return 0;
}

}  // namespace

int32_t FaceSensingLibrary::VFACE_RegistAlbum(VFACEHandle a, VFACEHandle f, int32_t user, int32_t entry)
{
    auto *album = mHandles->find<Album>(a, Kind::Album);
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    if (!album || !data)
        return kFaceSensingBadHandle;
    if (data->bytes.empty())
        return kFaceSensingNotReady;
    return guarded([&] { return registerEntry(*album, data->bytes, user, entry); });
}

int32_t FaceSensingLibrary::VFACE_Identify(VFACEHandle a, VFACEHandle f, int32_t maxResults, int32_t *users,
                                           int32_t *scores, int32_t *resultCount)
{
    auto *album = mHandles->find<Album>(a, Kind::Album);
    auto *data = mHandles->find<FaceData>(f, Kind::FaceData);
    if (!album || !data)
        return kFaceSensingBadHandle;
    if (maxResults < 0 || (maxResults > 0 && (!users || !scores)) || !resultCount)
        return kFaceSensingBadArgument;
    if (data->bytes.empty())
        return kFaceSensingNotReady;
    return guarded([&] {
        std::vector<std::pair<int32_t, int32_t>> ranked;  // score, user
        const CellNorms probe = cellNorms(data->bytes);
        for (size_t u = 0; u < album->users.size(); ++u) {
            double best = 0;
            for (const AlbumEntry &entry : album->users[u])
                best = std::max(best, faceDataSimilarity(data->bytes, probe, entry.bytes, entry.norms));
            ranked.emplace_back(FaceSensingScoreOfSimilarity(best), int32_t(u));
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](auto &x, auto &y) { return x.first > y.first; });
        const size_t n = std::min(ranked.size(), size_t(maxResults));
        for (size_t i = 0; i < n; ++i) {
            users[i] = ranked[i].second;
            scores[i] = ranked[i].first;
        }
        *resultCount = int32_t(n);
        return 0;
    });
}

FaceSensingLibrary &FaceSensingShared()
{
    static FaceSensingLibrary library;
    return library;
}

void FaceSensingInstall()
{
    FaceSetVendorLibrary(&FaceSensingShared());
    FaceSetGrayScaler(&FaceSensingGrayScaler());
    FaceSetRecognitionEngineFactory(FaceMakeRecognitionManagerEngine);
}
