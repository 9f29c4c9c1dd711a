// The shared magnifier (one photo enlarged over a mode's browser) as the
// mode controllers use it, and what it asks of the controller whose photos it
// shows. The magnifier lives in a layer above; the program installs it, and
// while none is installed no mode shows one.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

class AlbumInterface;
class KRMagnifierHost;
class KRPhotoInfo;
class KRPhotoList;
class KRToolbarView;
class NSEvent;
class NSView;
class NSWindow;

// The magnifier's delegate: the controller that opened it. The magnifier
// never decides what a click or key means for the library; it hands such
// actions on through these messages. A delegate that goes away while the
// magnifier still names it is forgotten by the magnifier.
class KRMagnifierControllerDelegate {
public:
    KRMagnifierControllerDelegate() = default;
    KRMagnifierControllerDelegate(const KRMagnifierControllerDelegate &) = delete;
    KRMagnifierControllerDelegate &operator=(const KRMagnifierControllerDelegate &) = delete;
    virtual ~KRMagnifierControllerDelegate();

    // The album being browsed (the current album of the delegate's
    // owner); null: none.
    virtual AlbumInterface *browsedAlbum() { return nullptr; }
    // Selects the photo in the browser; the screen rectangle of its
    // thumbnail, or the zero rect when it cannot tell.
    virtual NSRect selectPhoto(KRPhotoInfo *photo) { return NSZeroRect; }
    virtual void magnifierIsClosing() {}
    virtual void addToShelf(KRPhotoInfo *photo) {}
    virtual void removeFromShelf(KRPhotoInfo *photo) {}
    virtual bool shelfContainsPhoto(KRPhotoInfo *photo) { return false; }
    virtual void clearShelf(const id &sender) {}
    // The photo (as its object proxy) becomes its event's key photo.
    virtual void makePhotoEventKeyPhoto(const id &photo) {}
    virtual void editPhoto(KRPhotoInfo *photo) {}
    virtual void showDetails(KRPhotoInfo *photo) {}
    virtual void passEventToToolbar(NSEvent *event, KRPhotoInfo *photo) {}
    virtual void passEventToSourceList(NSEvent *event, KRPhotoInfo *photo) {}
    virtual void startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event) {}
    virtual void deleteCurrentPhoto(KRPhotoInfo *photo) {}

private:
    friend class KRMagnifierHost;
    KRMagnifierHost *mMagnifier = nullptr;  // the magnifier that names this delegate
};

class KRMagnifierHost {
public:
    KRMagnifierHost() = default;
    KRMagnifierHost(const KRMagnifierHost &) = delete;
    KRMagnifierHost &operator=(const KRMagnifierHost &) = delete;
    virtual ~KRMagnifierHost();
    // The installed magnifier; null while there is none.
    static KRMagnifierHost *magnifier();
    static void setShared(KRMagnifierHost *magnifier);

    virtual bool isActive() = 0;
    virtual KRPhotoInfo *currentPhoto() = 0;
    // The controller whose photos it shows (not retained); it is told when
    // the magnifier closes. Null: none.
    void setDelegate(KRMagnifierControllerDelegate *delegate);
    KRMagnifierControllerDelegate *delegate() const { return mDelegate; }
    virtual void showPhotoAtIndex(long index, KRPhotoList *list, NSRect frame, NSWindow *parentWindow,
                                  NSRect startFrame, NSView *toolbarView, NSView *sourceView) = 0;
    virtual void setShowsDetails(bool flag) = 0;
    virtual void setExceptionList(KRPhotoList *list) = 0;
    virtual void animateOn() = 0;
    virtual void animateToEdit() = 0;
    virtual void dismiss() = 0;
    virtual void redraw() = 0;
    // The people view over the photo shown.
    virtual void startPeopleMode(const id &sender) = 0;

    // ---- people mode
    // The define-people overlay over the photo shown; with the flag set,
    // leaving people mode also closes the magnifier.
    virtual void startPeopleMode(bool peopleDoneLeavesMagnify) {}
    virtual void showNextPhoto() {}
    virtual void showPreviousPhoto() {}
    virtual void showPhoto(KRPhotoInfo *photo) {}
    // The magnified photo's rectangle, handed to the overlay again.
    virtual void updatePeopleViewPhotoFrame() {}
    virtual int visibleCount() { return 0; }
    virtual bool isImageMissing() const { return false; }
    virtual void passEventToSourceList(NSEvent *event) {}
    // ---- end people mode

protected:
    // Told when the delegate changes or goes away.
    virtual void delegateChanged() {}

private:
    friend class KRMagnifierControllerDelegate;
    KRMagnifierControllerDelegate *mDelegate = nullptr;
};
