#include "Import/ImportPhoto.h"

#include <algorithm>

KR_DEFINE_CLASS(ImportRoll, NSObject)

ImportPhoto::ImportPhoto(uint32_t imageFormat) : format(imageFormat) {}

Ref<NSString> ImportPhoto::fileName() const { return sourcePath ? sourcePath->lastPathComponent() : nullptr; }

void ImportPhoto::setUserData(const Ref<ImageUserData> &data) {
    if (data.get() == userData.get()) return;
    userData = data;
    if (!data) return;
    Ref<NSDate> date = data->dateOriginal();
    if (!date) date = data->creationDate();
    if (!date) date = data->dateTime();
    photoDate = date ? PhotoDateFromDate(date) : PhotoDateFromAbsoluteTime(modificationDate, PhotoDateTimeZone());
}

Ref<NSString> ImportSessionFaceFileName(const ImportPhoto &photo, int32_t index) {
    if (!photo.thumbPath) return nullptr;
    auto base = photo.thumbPath->stringByDeletingPathExtension();
    auto name = NSString::stringWithFormat("%@_face%i"_ns, base, index);
    auto extension = photo.thumbPath->pathExtension();
    return extension && extension->length() ? name->stringByAppendingPathExtension(extension) : name;
}

void ImportRoll::removeImportPhoto(ImportPhoto *photo) {
    auto found = std::find(mImportPhotos.begin(), mImportPhotos.end(), photo);
    if (found != mImportPhotos.end()) mImportPhotos.erase(found);
}

ImportPhoto *ImportRoll::importPhotoAtIndex(unsigned long index) const {
    return index < mImportPhotos.size() ? mImportPhotos[index] : nullptr;
}

void ImportRoll::findNaturalRollDate() {
    for (const ImportPhoto *photo : mImportPhotos)
        if (photo->photoDate != kPhotoDateMissing && (mRollDate == kPhotoDateMissing || photo->photoDate < mRollDate))
            mRollDate = photo->photoDate;
    if (mRollDate == kPhotoDateMissing) mRollDate = PhotoDateNow();
}
