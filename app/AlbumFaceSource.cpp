#include "app/AlbumFaceSource.h"

#include "FaceDetection/FaceDetectionInstall.h"

#include <algorithm>
#include <mutex>

namespace {

// The library's face store when it could be opened; a library without one
// answers as a library without faces.
NewFaceDetector *openFaceStore(ImageDB *db)
{
    ImageDBFaceDetector *detector = FaceDetectorOfStore(db);
    NewFaceDetector *faces = detector ? detector->detector() : nullptr;
    return faces && faces->isOpen() ? faces : nullptr;
}

std::optional<KeySet> owned(std::unique_ptr<KeySet> keys) { return std::optional<KeySet>(std::move(*keys)); }

using PersonComparator = NSComparisonResult (FaceInfo::*)(const FaceInfo &) const;

PersonComparator comparatorFor(AlbumPersonOrder order)
{
    switch (order) {
    case AlbumPersonOrder::kNameAscending:
        return &FaceInfo::modelSortNameAscending;
    case AlbumPersonOrder::kNameDescending:
        return &FaceInfo::modelSortNameDescending;
    case AlbumPersonOrder::kManual:
        break;
    }
    return &FaceInfo::modelSortManual;
}

}  // namespace

NSUInteger StoreAlbumFaceSource::uniqueFaceCount(ImageDB *db, bool withUnnamed)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? faces->uniqueFaceCountWithUnnamed(withUnnamed) : 0;
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForNamedFaces(ImageDB *db)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? owned(faces->photoKeysForNamedFaces()) : std::nullopt;
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForUnnamedFaces(ImageDB *db)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? owned(faces->photoKeysForUnnamedFaces()) : std::nullopt;
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysWithCorrelatedFaces(ImageDB *db)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? owned(faces->photoKeysWithCorrelatedFaces()) : std::nullopt;
}

std::optional<KeySet> StoreAlbumFaceSource::photoKeysForFaceKeys(ImageDB *db, const Ref<KeyMgr> &faceKeys)
{
    NewFaceDetector *faces = openFaceStore(db);
    return faces ? owned(faces->photoKeysForFaceKeys(faceKeys)) : std::nullopt;
}

std::vector<Key> StoreAlbumFaceSource::faceKeysForNameCompletions(ImageDB *db, const Ref<NSString> &name,
                                                                  int matchKind)
{
    std::vector<Key> keys;
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces || matchKind < 1 || matchKind > 4)
        return keys;
    const NewFaceDetector::FaceNameInfo typed{name, nullptr, nullptr};
    Ref<NSMutableArray> items = faces->completionsForFaceNameInfo(&typed, false, matchKind);
    for (const auto &item : *items)
        keys.push_back(Key(uint32_t(kr_cast<PersonCompletionItem>(item)->faceKey())));
    return keys;
}

bool StoreAlbumFaceSource::hasFaceInsidePhoto(ImageDB *db, Key photoKey)
{
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces)
        return false;
    const int32_t key = int32_t(photoKey);
    Ref<NSArray> detected = faces->detectedFaceCache()->detectedFacesForPhotoKey(key);
    const Ref<NSMutableIndexSet> indices = faces->detectedFaceCache()->faceIndicesForImageKey(key, false);
    for (NSUInteger index : *indices) {
        const CGRect r = faces->rectForFace(int32_t(index), photoKey, CGRectMake(0, 0, 1, 1), detected);
        if (r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= 1 && r.origin.y + r.size.height <= 1)
            return true;
    }
    return false;
}

std::optional<std::vector<AlbumXMLPerson>> StoreAlbumFaceSource::namedPersons(ImageDB *db, AlbumPersonOrder order)
{
    NewFaceDetector *faces = openFaceStore(db);
    if (!faces)
        return std::nullopt;
    const Ref<NSMutableArray> named = faces->namedFaceInfo();
    std::vector<Ref<FaceInfo>> infos;
    for (const auto &item : *named)
        if (auto info = kr_cast<FaceInfo>(item))
            infos.push_back(info);
    const PersonComparator comparator = comparatorFor(order);
    std::stable_sort(infos.begin(), infos.end(), [comparator](const Ref<FaceInfo> &a, const Ref<FaceInfo> &b) {
        return ((*a).*comparator)(*b) == NSOrderedAscending;
    });
    std::vector<AlbumXMLPerson> persons;
    for (const auto &info : infos)
        persons.push_back({int32_t(info->faceKey), info->name, int32_t(info->keyImageKey), int32_t(info->keyFaceIndex),
                           int32_t(info->memberFaceCount)});
    return persons;
}
