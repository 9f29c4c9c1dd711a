// The edit mode controller as the on-screen image manager's delegate.
#pragma once

#include "Album/Album.h"
#include "Edit/Views/EditMgr.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRImage.h"

class EditImageDelegate : public KRImageMgrDelegate {
public:
    explicit EditImageDelegate(EditMgr *mgr) : mMgr(mgr) {}
    AlbumInterface *currentAlbum() override { return mMgr->currentAlbum(); }
    bool stillNeed(KRPhotoInfo *photo, NSSize size) override { return mMgr->stillNeed(photo, size); }
    void loadedImage(KRFileImage *image, KRPhotoInfo *photo) override { mMgr->loadedImage(image, photo); }
    void loadedFullResImage(KRFileImage *image, KRPhotoInfo *photo) override {
        mMgr->loadedFullResImage(image, photo);
    }
    void imageRotated(KRFileImage *image, KRPhotoInfo *photo) override { mMgr->imageRotated(image, photo); }
    void infoReverted(KRPhotoInfo *photo) override { mMgr->infoReverted(photo); }
    void infoDeleted(KRPhotoInfo *photo) override { mMgr->infoDeleted(photo); }
    std::optional<bool> shouldLoadRAW(KRPhotoInfo *photo) override { return mMgr->shouldLoadRAW(photo); }

private:
    EditMgr *mMgr;
};
