#include "app/OnscreenAlbumHost.h"

#include "Album/Album.h"
#include "Import/ImportAlbum.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"

MessageSender *OnscreenAlbumHost::messageSenderOf(AlbumInterface *album)
{
    auto *a = dynamic_cast<DBAlbum *>(album);
    return a ? a->messageSender() : nullptr;
}

AlbumInterface *OnscreenAlbumHost::trashAlbumOf(AlbumInterface *album)
{
    auto *store = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    DBDocument *document = store ? store->document() : nullptr;
    auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    return manager ? manager->trashAlbum() : nullptr;
}

bool OnscreenAlbumHost::isImportAlbum(AlbumInterface *album) { return dynamic_cast<ImportAlbum *>(album) != nullptr; }
