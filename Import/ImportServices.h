// What the photo model asks of the import subsystem: the properties of a
// photo still on a device, and duplicating photos in their library.
#pragma once
#include "model/KRModelServices.h"

class ImportServices : public KRImportServices {
public:
    Ref<NSDictionary> cameraItemProperties(const id &cameraObject) override;
    void duplicatePhotos(KRPhotoList *photos, KRLibraryStore *db, AlbumInterface *album) override;
};

// Installs the import subsystem's services into the photo model.
void ImportInstallServices();
