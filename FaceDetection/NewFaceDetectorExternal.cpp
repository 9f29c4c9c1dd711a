// Faces tagged at web services and the identities of persons there.
#include "FaceDetection/NewFaceDetector.h"

#include "platform/Foundation/NSNumber.h"

#include <string>

namespace {

const NSStringConstant kServices[] = {{"KRHPublishServiceFacebook"}, {"KRHPublishServiceFlickr"}};

Ref<KRExternalFace> makeExternalFace(uint32_t photo, int32_t index, uint32_t album, int32_t service)
{
    auto face = makeRef<KRExternalFace>();
    face->imageKey = int32_t(photo);
    face->faceIndex = index;
    face->albumKey = int32_t(album);
    face->serviceKey = service;
    return face;
}

} // namespace

int32_t NewFaceDetector::externalServiceKeyForService(const Ref<NSString> &service)
{
    for (int32_t i = 0; i < 2; ++i)
        if (service && service->isEqualToString(kServices[i]))
            return i + 1;
    return 0;
}

Ref<NSString> NewFaceDetector::serviceKeyForExternalService(int32_t serviceKey)
{
    return serviceKey == 1 || serviceKey == 2 ? Ref<NSString>(kServices[serviceKey - 1]) : nullptr;
}

Ref<NSMutableArray> NewFaceDetector::allExternalFacesForPhotoKey(uint32_t photoKey, uint32_t albumKey, int32_t serviceKey)
{
    auto faces = NSMutableArray::array();
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    queryRows("select distinct face_index, publication_uid, service_data from detected_face_external where image_key = "
            "?001 and album_key = ?002 and service_key = ?003 order by face_index asc;",
            {photoKey, albumKey, serviceKey}, [&](sqlite3_stmt *s) {
                auto face = makeExternalFace(photoKey, sqlite3_column_int(s, 0), albumKey, serviceKey);
                face->setPublicationUID(stringFromStatement(s, 1));
                face->setServiceData(blobFromStatement(s, 2));
                faces->addObject(face);
            });
    return faces;
}

Ref<KRExternalFace> NewFaceDetector::externalFaceForPhotoKey(uint32_t photoKey, int32_t faceIndex, uint32_t albumKey,
                                                             int32_t serviceKey)
{
    Ref<KRExternalFace> found;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    queryRows("select distinct publication_uid, service_data from detected_face_external where image_key = ?001 and "
            "album_key = ?002 and face_index = ?003 and service_key = ?004;",
            {photoKey, albumKey, faceIndex, serviceKey}, [&](sqlite3_stmt *s) {
                found = makeExternalFace(photoKey, faceIndex, albumKey, serviceKey);
                auto uid = stringFromStatement(s, 0);
                found->setPublicationUID(uid->length() ? uid : nullptr);
                found->setServiceData(blobFromStatement(s, 1));
            });
    return found;
}

bool NewFaceDetector::externalFaceExists(const Ref<KRExternalFace> &f)
{
    return f && selectInteger("select distinct image_key from detected_face_external where image_key = ?001 and "
                              "album_key = ?002 and face_index = ?003 and service_key = ?004;",
                              {f->imageKey, f->albumKey, f->faceIndex, f->serviceKey}, -1) != -1;
}

void NewFaceDetector::updateExternalFace(const Ref<KRExternalFace> &f)
{
    if (!f)
        return;
    const Ref<NSString> uid = f->publicationUID();
    const Ref<NSData> data = f->serviceData();
    bool hasUID = uid && uid->length(), hasData = data && data->length();
    if (!hasUID && !hasData) {
        removeExternalFace(f);
        return;
    }
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    runStatement(externalFaceExists(f) ? "update detected_face_external set publication_uid = ?005, service_data = "
                                         "?006 where image_key = ?001 and album_key = ?002 and face_index = ?003 and "
                                         "service_key = ?004;"
                                       : "insert into detected_face_external (image_key, album_key, face_index, "
                                         "service_key, publication_uid, service_data) values (?001, ?002, ?003, "
                                         "?004, ?005, ?006);",
                 {f->imageKey, f->albumKey, f->faceIndex, f->serviceKey, uid, data});
    commitTransaction();
}

void NewFaceDetector::removeExternalFace(const Ref<KRExternalFace> &f)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    if (externalFaceExists(f))
        runStatement("delete from detected_face_external where image_key = ?001 and album_key = ?002 and face_index = "
                     "?003 and service_key = ?004;",
                     {f->imageKey, f->albumKey, f->faceIndex, f->serviceKey});
    commitTransaction();
}

void NewFaceDetector::removeExternalFacesForAlbum(uint32_t albumKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    accumulateBackupForQueriedImages(
        ("select distinct image_key from detected_face_external where album_key=" + std::to_string(albumKey)).c_str());
    runStatement("delete from detected_face_external where album_key = ?001;", {albumKey});
    commitTransaction();
}

void NewFaceDetector::removeExternalFacesForPhotoKey(uint32_t photoKey, uint32_t albumKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    accumulateBackupForQueriedImages(("select distinct image_key from detected_face_external where album_key=" +
                                      std::to_string(albumKey) + " and image_key=" + std::to_string(photoKey))
                                         .c_str());
    runStatement("delete from detected_face_external where album_key = ?001 and image_key = ?002;", {albumKey, photoKey});
    commitTransaction();
}

void NewFaceDetector::updateExternalFaceIndexForPhotoKey(uint32_t photoKey, int32_t from, int32_t to)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    runStatement("update detected_face_external set face_index = ?003 where image_key = ?001 and face_index = ?002;",
                 {photoKey, from, to});
    commitTransaction();
}

int32_t NewFaceDetector::faceKeyForExternalReference(const Ref<NSString> &reference, int32_t serviceKey)
{
    return int32_t(selectInteger("select face_key from face_external where service_key = ?002 and reference = ?001;",
                                 {reference, serviceKey}, 0));
}

Ref<NSString> NewFaceDetector::externalReferenceForFaceKey(int32_t faceKey, int32_t serviceKey)
{
    Ref<NSString> reference;
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    queryRows("select reference from face_external where face_key = ?001 and service_key = ?002;",
            {faceKey, serviceKey}, [&](sqlite3_stmt *s) {
                if (!reference)
                    reference = stringFromStatement(s, 0);
            });
    return reference;
}

void NewFaceDetector::changeFaceKeyTo(int32_t faceKey, const Ref<NSString> &reference, int32_t serviceKey)
{
    std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
    beginTransaction();
    runStatement(externalReferenceForFaceKey(faceKey, serviceKey)
                     ? "update face_external set face_key = ?001 where reference = ?003 and service_key = ?002;"
                     : "insert into face_external (face_key, service_key, reference) values (?001, ?002, ?003);",
                 {faceKey, serviceKey, reference});
    commitTransaction();
}

void NewFaceDetector::updateExternalReference(const Ref<NSString> &reference, int32_t serviceKey, int32_t faceKey)
{
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        beginTransaction();
        if (!reference)
            runStatement("delete from face_external where face_key = ?001 and service_key = ?002;", {faceKey, serviceKey});
        else
            runStatement(externalReferenceForFaceKey(faceKey, serviceKey)
                             ? "update face_external set reference = ?003 where face_key = ?001 and service_key = ?002;"
                             : "insert into face_external (face_key, service_key, reference) values (?001, ?002, ?003);",
                         {faceKey, serviceKey, reference});
        commitTransaction();
    }
    notifyChangedImages(nullptr, NSIndexSet::indexSetWithIndex(NSUInteger(uint32_t(faceKey))));
}

void NewFaceDetector::updateOwnerServiceKey(int32_t serviceKey, uint32_t photoKey, int32_t faceIndex)
{
    {
        std::lock_guard<std::recursive_mutex> g(mDbAccessLock);
        mDetectedFaceCache->modifyFace(int32_t(photoKey), faceIndex,
                                       [&](DetectedFaceValues &f) { f.owner_service_key = serviceKey; });
        beginTransaction();
        runStatement("update detected_face set owner_service_key = ?001 where image_key = ?002 and face_index = ?003;",
                     {serviceKey, photoKey, faceIndex});
        commitTransaction();
    }
    notifyChangedImages(NSIndexSet::indexSetWithIndex(photoKey), nullptr);
}
