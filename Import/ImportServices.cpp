#include "Import/ImportServices.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Import/ICObject.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportManager.h"
#include "Import/ImportPhotoCD.h"

Ref<NSDictionary> ImportServices::cameraItemProperties(const id &cameraObject) {
    auto object = kr_cast<ICObject>(cameraObject);
    return object ? object->getPropertyDictionary(false) : nullptr;
}

void ImportServices::duplicatePhotos(KRPhotoList *photos, KRLibraryStore *db, AlbumInterface *album) {
    ImportManager::sharedImportManager().duplicatePhotos(photos, dynamic_cast<ImageDB *>(db),
                                                         dynamic_cast<Album *>(album));
}

int32_t ImportServices::exportPhotoCDImage(const id &discItem, const Ref<NSString> &path) {
    return ImportPhotoCD::exportToPath(kr_cast<NSString>(discItem), path);
}

void ImportInstallServices() {
    static ImportServices services;
    KRImportServices::setShared(&services);
    ImportRegisterAlbumClasses();
}
