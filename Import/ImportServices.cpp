#include "Import/ImportServices.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Import/ICObject.h"
#include "Import/ImportManager.h"

Ref<NSDictionary> ImportServices::cameraItemProperties(const id &cameraObject) {
    auto object = kr_cast<ICObject>(cameraObject);
    return object ? object->getPropertyDictionary(false) : nullptr;
}

void ImportServices::duplicatePhotos(KRPhotoList *photos, KRLibraryStore *db, AlbumInterface *album) {
    ImportManager::sharedImportManager().duplicatePhotos(photos, dynamic_cast<ImageDB *>(db), dynamic_cast<Album *>(album));
}

void ImportInstallServices() {
    static ImportServices services;
    KRImportServices::setShared(&services);
}
