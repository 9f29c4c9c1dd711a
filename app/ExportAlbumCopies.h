// The album layer's part of a library document's copy for export: its
// library album, its keyword list, the photos of chosen albums and static
// copies of those albums.
#pragma once

#include "DB/DBServices.h"

class ExportAlbumCopies : public DBExportAlbums {
public:
    void installLibraryAlbum(DBDocument *copy, DBDocument *source) override;
    void copyKeywords(DBDocument *copy, DBDocument *source) override;
    std::vector<uint32_t> uniquePhotoKeys(const std::vector<DBAlbum *> &albums) override;
    bool isLibraryAlbum(DBAlbum *album) override;
    void addAlbumCopy(DBDocument *copy, DBAlbum *album) override;
};
