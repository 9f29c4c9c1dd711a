// The photo browser as the device import view uses it: the browser shows
// the device's photos and keeps their selection. It lives in a layer above
// the import; its owner hands it in (nil while there is none).
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

class Album;
class ImportArchiveController;
class KRPhotoInfo;
class KRSelectionList;
class NSMenuItem;
class NSScrollView;
class NSView;

class ImportPhotoViewer {
public:
    virtual ~ImportPhotoViewer() = default;
    // The library window whose current album the browser shows.
    virtual void setArchiveController(ImportArchiveController *controller) = 0;
    virtual void setup() = 0;
    virtual void viewWasInstalled() = 0;
    virtual void viewWasRemoved() = 0;
    // The text shown while the album loads; nil hides it.
    virtual void setLoadingString(const Ref<NSString> &text) = 0;
    virtual void setHideImportPhotos(bool hide, bool rebuild) = 0;
    virtual void rebuildView(bool flag) = 0;

    // -- The selection
    virtual void clearSelection() = 0;
    virtual bool hasSelection() = 0;
    virtual KRSelectionList *retrieveSelection() = 0;  // a new list; the caller deletes it
    virtual void installSelection(KRSelectionList *selection) = 0;  // not taken over
    virtual void currentAlbumWillSwitch(Album *album) = 0;

    // -- Commands and the size slider
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
    virtual void cut(const id &sender) = 0;
    virtual void copy(const id &sender) = 0;
    virtual void paste(const id &sender) = 0;
    virtual double sizeCutover() = 0;
    virtual double sizeIncrement() = 0;
    virtual void setSizeIncrement(double increment) = 0;

    // -- Where photos are shown
    // The photo's frame in the browser's coordinates; empty when not shown.
    virtual NSRect rectForPhotoInfo(KRPhotoInfo *photo) = 0;
    // The first selected photo's frame on the screen; empty without one.
    virtual NSRect globalRectForSelectedPhoto() = 0;
    virtual NSScrollView *enclosingScrollView() = 0;
    virtual void _showMagnifierForPhotoInfo(KRPhotoInfo *photo) = 0;

    // -- The shelf, events and the headers
    virtual void addSelectedPhotosToShelf(const id &sender) = 0;
    virtual void removeSelectedPhotosFromShelf(const id &sender) = 0;
    virtual void makePhotoEventKey(const id &sender) = 0;
    virtual void _backToEventView() = 0;
    virtual NSView *detailHeaderView() = 0;
    virtual NSView *nimboHeaderView() = 0;
    virtual NSView *peopleDetailHeaderView() = 0;
    virtual void updateFixedHeaderView() = 0;
};
