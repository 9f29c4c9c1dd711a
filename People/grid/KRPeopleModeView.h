// KRPeopleModeView: what the people mode's controller forwards to the main
// view it shows (the people grid or the face-upgrade progress view): the
// main area's view protocol, the selection, the size slider and the counts
// of the status line.
#pragma once

#include "platform/Foundation/NSObject.h"

class Album;
class KRPhotoInfo;
class KRSelectionList;
class NSMenuItem;

class KRPeopleModeView {
public:
    virtual ~KRPeopleModeView() = default;
    virtual void viewWillBeInstalled() = 0;
    virtual void viewWillBeRemoved() = 0;
    virtual void viewWasInstalled() = 0;
    virtual void viewWasRemoved() = 0;
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
    virtual bool hasSelection() const = 0;
    // A new list (the caller deletes it).
    virtual KRSelectionList *retrieveSelection() = 0;
    virtual void installSelection(const KRSelectionList *list) = 0;
    virtual float sizeIncrement() const = 0;
    virtual void setSizeIncrement(float percent) = 0;
    virtual void getPeopleCount(int *count, int *selectionCount) const = 0;
    virtual bool validateFlip() const { return false; }
    virtual bool flipIsActive() const { return false; }
    virtual void toggleFlip() {}
    virtual void selectAll() {}
    virtual void selectNone() {}
    virtual void paste(const id &) {}
    // The window's current album is about to change.
    virtual void currentAlbumWillSwitch(Album *) {}
    virtual void showMagnifierForPhotoInfo(KRPhotoInfo *) {}
    virtual void makePhotoEventKey(const id &) {}
};
