// Recognition albums: faces registered with the vendor library under users
// grouped by face key, ten faces a user, a thousand users an album.
#include "FaceDetection/FaceRecognitionManager.h"

#include <algorithm>
#include <climits>

KR_DEFINE_CLASS(CorrelationAlbumInfo, NSObject)

namespace {

const NSStringConstant kFace{"Face"};
const NSStringConstant kMatching{"Matching"};
constexpr int32_t kAlbumUsers = 1000, kUserEntries = 10;

// The users a face key owns in one album, in the map's order.
std::vector<uint32_t> usersOfKey(const CorrelationAlbumInfo &album, uint32_t faceKey)
{
    std::vector<uint32_t> users;
    auto [from, to] = album.m_faceKeyToUserIndexMap.equal_range(faceKey);
    for (auto it = from; it != to; ++it)
        users.push_back(it->second);
    return users;
}

} // namespace

CorrelationAlbumInfo::CorrelationAlbumInfo() : m_hAlbum(FaceVendor().VFACE_CreateAlbum(kAlbumUsers, kUserEntries)) {}

CorrelationAlbumInfo::~CorrelationAlbumInfo()
{
    m_userIndexToFaceRecognitionInfoMap.clear();
    if (m_hAlbum)
        FaceVendor().VFACE_DeleteAlbum(m_hAlbum);
}

std::vector<Ref<FaceRecognitionInfo>> CorrelationAlbumInfo::facesOfUser(uint32_t user) const
{
    std::vector<Ref<FaceRecognitionInfo>> faces;
    auto [from, to] = m_userIndexToFaceRecognitionInfoMap.equal_range(user);
    for (auto it = from; it != to; ++it)
        faces.push_back(it->second);
    return faces;
}

Ref<NSString> CorrelationAlbumInfo::description() const
{
    return NSString::stringWithFormat("<%@: %08p>"_ns, className(), static_cast<const void *>(this));
}

VFACEHandle FaceRecognitionManager::loadedFaceData(FaceRecognitionInfo *face, int step, const Ref<NSString> &subcategory)
{
    auto &v = FaceVendor();
    VFACEHandle handle = v.VFACE_CreateFaceData();
    if (!handle) {
        FaceLog(kFace, subcategory, "VFACE_CreateFaceData() failed"_ns);
        return nullptr;
    }
    const NSData *data = face->m_faceData.get();
    const NSUInteger length = data ? data->length() : 0;
    const int32_t code = v.VFACE_SetFaceDataBuffer(handle, data ? data->bytes() : nullptr,
                                                   int32_t(std::min<NSUInteger>(length, INT32_MAX)));
    if (code) {
        FaceLog(kFace, subcategory, "VFACE_SetFaceDataBuffer%d(%08p,%08p,%lu b) failed with %ld"_ns, step, handle,
                data ? static_cast<const void *>(data->bytes()) : nullptr, (unsigned long)length, (long)code);
        v.VFACE_DeleteFaceData(handle);
        return nullptr;
    }
    return handle;
}

// The album and user a new face of `faceKey` goes to: the first user of the
// key with room, else a new user in the first album with room (a new album
// when all are full). NO when an album fails to answer.
bool FaceRecognitionManager::chooseAlbumUser(uint32_t faceKey, CorrelationAlbums &albums, AlbumPlace &place)
{
    auto &v = FaceVendor();
    for (const auto &a : albums)
        for (uint32_t u : usersOfKey(*a, faceKey)) {
            int32_t entries = -1;
            int32_t code = v.VFACE_QueryRegistUserDataNum(a->m_hAlbum, int32_t(u), &entries);
            if (code || entries < 0) {
                FaceLog(kFace, kMatching, "VFACE_QueryRegistUserDataNum(%08p,#%lu) failed with %ld"_ns, a->m_hAlbum,
                        (unsigned long)u, (long)code);
                return false;
            }
            if (entries < kUserEntries) {
                place = {a.get(), int32_t(u), entries, false};
                return true;
            }
        }
    for (const auto &a : albums) {
        int32_t users = -1;
        int32_t code = v.VFACE_QueryRegistUserNum(a->m_hAlbum, &users);
        if (code || users < 0) {
            FaceLog(kFace, kMatching, "VFACE_QueryRegistUserNum(%08p) failed with %ld"_ns, a->m_hAlbum, (long)code);
            return false;
        }
        if (users < kAlbumUsers) {
            place = {a.get(), users, 0, true};
            return true;
        }
    }
    albums.push_back(makeRef<CorrelationAlbumInfo>());
    place = {albums.back().get(), 0, 0, true};
    return true;
}

bool FaceRecognitionManager::_addFace(FaceRecognitionInfo *face, CorrelationAlbums &albums)
{
    if (!face || !face->m_faceData)
        return false;
    if (albums.empty())
        albums.push_back(makeRef<CorrelationAlbumInfo>());
    AlbumPlace place;
    if (!chooseAlbumUser(face->m_faceKey, albums, place))
        return false;
    VFACEHandle handle = loadedFaceData(face, 1, kMatching);
    if (!handle)
        return false;
    CorrelationAlbumInfo &album = *place.album;
    int32_t code = FaceVendor().VFACE_RegistAlbum(album.m_hAlbum, handle, place.user, place.entry);
    FaceVendor().VFACE_DeleteFaceData(handle);
    if (code) {
        FaceLog(kFace, kMatching, "VFACE_RegistAlbum(%08p,%08p,#%lu,#%lu) failed with %ld"_ns, album.m_hAlbum, handle,
                (unsigned long)place.user, (unsigned long)place.entry, (long)code);
        return false;
    }
    if (place.newUser)
        album.m_faceKeyToUserIndexMap.emplace(face->m_faceKey, uint32_t(place.user));
    album.m_userIndexToFaceRecognitionInfoMap.emplace(uint32_t(place.user), Ref<FaceRecognitionInfo>(face));
    return true;
}

NSUInteger FaceRecognitionManager::_changeFaceKey(uint32_t fromKey, uint32_t toKey, CorrelationAlbums &albums)
{
    if (fromKey == toKey)
        return 0;
    NSUInteger moved = 0;
    for (const auto &album : albums) {
        std::vector<uint32_t> users = usersOfKey(*album, fromKey);
        album->m_faceKeyToUserIndexMap.erase(fromKey);
        for (uint32_t u : users) {
            album->m_faceKeyToUserIndexMap.emplace(toKey, u);
            ++moved;
            for (const auto &face : album->facesOfUser(u))
                face->m_faceKey = toKey;
        }
    }
    return moved;
}

FaceSet FaceRecognitionManager::_facesWithFaceKey(uint32_t faceKey, const CorrelationAlbums &albums) const
{
    FaceSet faces;
    for (const auto &album : albums)
        for (uint32_t u : usersOfKey(*album, faceKey))
            for (auto &face : album->facesOfUser(u))
                faces.push_back(std::move(face));
    return faces;
}

NSUInteger FaceRecognitionManager::_numberOfFacesWithFaceKey(uint32_t faceKey, const CorrelationAlbums &albums) const
{
    return _facesWithFaceKey(faceKey, albums).size();
}

bool FaceRecognitionManager::_removeFace(FaceRecognitionInfo *, CorrelationAlbums &) { return false; }
