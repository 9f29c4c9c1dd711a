// ArchiveController: the library window's main controller as the library
// document uses it. The program makes it together with the window (the
// layout "ArchiveDocument") and hands it to the document.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <vector>

class DBAlbum;
class DBDocument;
class KRPhotoInfo;

class ArchiveController : public NSObject {
    KR_DECLARE_CLASS(ArchiveController, NSObject)
public:
    ArchiveController() = default;

    // -- Life of the window
    // Installs the first display (the organize view).
    virtual void organizeView() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual bool isActive() const = 0;
    // Lets go of the displays before the window closes.
    virtual void prepareForRelease() = 0;
    // Restores the source list's width ("AlbumViewWidth").
    virtual void loadSplitViewPositions() = 0;
    virtual bool inFullScreen() const = 0;
    virtual void makeCurrentDisplayFirstResponder() = 0;

    // -- The source list of albums (albumView and its controller)
    virtual void setReadyToLoadData(bool ready) = 0;
    virtual void addDocument(DBDocument *document) = 0;
    virtual void rebuildAlbumView() = 0;
    virtual void selectAlbum(DBAlbum *album) = 0;

    // -- The selection of the installed display: the photos chosen.
    virtual std::vector<KRPhotoInfo *> selectedPhotos() = 0;
};
