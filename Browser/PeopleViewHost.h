// What the photo views need of the people views above them: the overlay in
// which the faces of a magnified photo are added, boxed, named and ignored,
// and the menu in which the photo browser's review mode names a face. The
// people views install the host; while none is installed the magnifier has
// no people mode (every answer is nil) and the review names no face.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSGeometry.h"

class ImageDB;
class KRMagnifierHost;
class KRPhotoInfo;
class NSIndexSet;
class PhotoViewer;

// The define-people overlay as the magnifier drives it.
class KRPeopleOverlay {
public:
    KRPeopleOverlay() = default;
    KRPeopleOverlay(const KRPeopleOverlay &) = delete;
    KRPeopleOverlay &operator=(const KRPeopleOverlay &) = delete;
    virtual ~KRPeopleOverlay() = default;

    // Not retained.
    virtual void setMagnifier(KRMagnifierHost *magnifier) = 0;
    virtual void setSourceView(NSView *view) = 0;
    virtual void setPeopleDoneLeavesMagnify(bool flag) = 0;
    virtual void showForParentView(NSView *parent) = 0;
    // Rectangles in the parent view's coordinates.
    virtual void setToolbarRect(NSRect rect) = 0;
    virtual void updateForPhotoKey(KRPhotoInfo *photo, NSRect photoRect) = 0;
    virtual void updatePhotoRect(NSRect photoRect) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

// The people mode's naming view as the events mode fills it: the unnamed
// persons on the photos of some events.
class KRPeopleNamingHost {
public:
    virtual ~KRPeopleNamingHost() = default;
    virtual void populateWithEvents(const Ref<NSIndexSet> &eventKeys, ImageDB *db, const id &returnPoint) = 0;
    // Where the naming view goes back to when it is done; nil when it was
    // not opened from another view.
    virtual id returnPoint() const { return nullptr; }
};

// The people mode's controller as the events mode sees it (the window's
// people view controller answers it).
class KRPeopleModeHost {
public:
    virtual ~KRPeopleModeHost() = default;
    // The controller of its naming view (its peopleNamingController).
    virtual KRPeopleNamingHost *peopleNamingHost() const = 0;
    // 0 the people grid, 1 the naming view.
    virtual void setCurrentMain(int mode) = 0;
    virtual int currentMain() const { return 0; }
};

class PeopleViewHost {
public:
    PeopleViewHost() = default;
    PeopleViewHost(const PeopleViewHost &) = delete;
    PeopleViewHost &operator=(const PeopleViewHost &) = delete;
    virtual ~PeopleViewHost() = default;

    // The installed host; null while there is none.
    static PeopleViewHost *shared();
    static void setShared(PeopleViewHost *host);

    // A new overlay view (it is also a KRPeopleOverlay); nil: no people mode.
    virtual Ref<NSView> makeDefinePeopleView(NSRect frame) { return nullptr; }
    // The overlay side of such a view (null for any other view).
    virtual KRPeopleOverlay *overlayOfView(NSView *view) { return nullptr; }
    // The review mode's name menu over `rect` (the grid's coordinates) for
    // the face of the photo `photoKey`, starting from the name the rename
    // queue holds for it (nil: none). Returns when the user has committed
    // (the grid's storePersonResetName has the text) or left.
    virtual void nameReviewFace(PhotoViewer *grid, uint32_t photoKey, NSRect rect, const Ref<NSString> &previousName) {}
};
