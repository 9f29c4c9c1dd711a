// What the photo model asks of the import subsystem: the properties of a
// photo still on a device, and duplicating photos in their library.
#pragma once
#include "model/KRModelServices.h"

class ImportServices : public KRImportServices {
public:
    Ref<NSDictionary> cameraItemProperties(const id &cameraObject) override;
    void duplicatePhotos(KRPhotoList *photos, KRLibraryStore *db, AlbumInterface *album) override;
    // The disc item is the path of an image pack on a mounted Photo CD.
    int32_t exportPhotoCDImage(const id &discItem, const Ref<NSString> &path) override;
};

// Installs the import subsystem's services into the photo model.
void ImportInstallServices();
