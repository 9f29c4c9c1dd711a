// The album facts the on-screen image manager asks for: an album's message
// sender, its library's trash album and whether it is an import album.
#pragma once

#include "images/KROnscreenImageMgr.h"

class OnscreenAlbumHost : public KROnscreenAlbumHost {
public:
    MessageSender *messageSenderOf(AlbumInterface *album) override;
    AlbumInterface *trashAlbumOf(AlbumInterface *album) override;
    bool isImportAlbum(AlbumInterface *album) override;
};
