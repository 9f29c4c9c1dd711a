// KRPeopleDetailHeaderView: the bar over the photo browser while it shows
// the photos of a person album: a back button to the people grid, the
// person's face and name in the middle, and arrows to the previous and next
// named person. A photo dropped from the photo browser becomes the person's
// key photo, with undo. The review style shows one instruction line instead.
#pragma once

#include "Album/Album.h"
#include "Key/KeyMgr.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/CoreGraphics.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <cstdint>

class ImageDB;
class KRPeopleView;
class KRPhotoInfo;
class NewFaceDetector;
class NSImage;
class NSPasteboard;
class NSUndoManager;
class PhotoViewer;

class NSColor;

// The person's face in the photo drawn at `size` on a clear canvas 5 larger
// on every side (a new image, the caller's; null when no canvas can be made).
CGImageRef KRPeopleHeaderFaceTile(NewFaceDetector *faces, KRPhotoInfo *photo, int32_t faceKey, NSSize size,
                                  CGInterpolationQuality quality);

struct HeaderDisplayData {
    KRPhotoInfo *photo = nullptr;
    Ref<NSString> mainString, subString;
    uint8_t unnamed = 0;
};

class KRPeopleDetailHeaderView : public NSView, public NSDraggingDestination {
    KR_DECLARE_CLASS(KRPeopleDetailHeaderView, NSView)
public:
    KRPeopleDetailHeaderView() : KRPeopleDetailHeaderView(NSZeroRect) {}
    explicit KRPeopleDetailHeaderView(NSRect frame);
    ~KRPeopleDetailHeaderView() override;

    bool isFlipped() const override { return false; }
    void setFrame(NSRect frame) override;
    Album *album() const { return _album.get(); }
    void setAlbum(Album *album);
    KeyMgr *faceKeys() const { return _faceKeys.get(); }
    bool reviewModeStyle() const { return _reviewModeStyle; }
    void setReviewModeStyle(bool flag) { _reviewModeStyle = flag; }
    NSString *mainString() const { return _mainString.get(); }
    NSString *subString() const { return _subString.get(); }
    // The photo browser the header sits over (not owned) and the people grid
    // that opens neighbours (not owned; the window's when none is given).
    void setPhotoBrowser(PhotoViewer *browser) { _photoBrowser = browser; }
    void setPeopleGrid(KRPeopleView *grid) { _peopleGrid = grid; }

    void tile();
    void drawRect(NSRect rect) override;
    HeaderDisplayData displayDataForFaceKey(int32_t faceKey) const;
    void findNextPrevFaceKey();
    void mouseDown(NSEvent *event) override;
    void _goBack();
    void _goToNeighbor(int direction);
    void _toggleRevealConceal();

    // Dropping a photo of the photo browser.
    NSDragOperation keyPhotoDragOperation(NSPasteboard *pasteboard, NSObject *source) const;
    bool performKeyPhotoDrop(NSPasteboard *pasteboard, NSObject *source);
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return draggingEntered(info); }
    bool performDragOperation(NSDraggingInfo *info) override;
    void _undoRedoSetPersonKeyPhoto(int32_t person, uint32_t oldKey, uint32_t newKey, ImageDB *db,
                                    NSUndoManager *undo);

    uint32_t singleFaceKey() const { return _singleFaceKey; }
    int32_t nextFaceKey() const { return _nextFaceKey; }
    int32_t prevFaceKey() const { return _prevFaceKey; }
    bool showNextPrev() const { return _showNextPrev; }
    NSRect backRect() const { return _backRect; }
    NSRect nextRect() const { return _nextRect; }
    NSRect prevRect() const { return _prevRect; }
    NSRect maxCenterRect() const { return _maxCenterRect; }

private:
    NewFaceDetector *faceDetector() const;
    bool personResetModeActive() const;
    NSUndoManager *undoManager() const override;
    void chooseSinglePerson();
    void loadArt();
    // The face tile and the name beside the key frame of one person.
    void drawSinglePerson(const HeaderDisplayData &data, NSRect bounds);

    Ref<Album> _album;
    Ref<KeyMgr> _faceKeys;
    uint32_t _singleFaceKey = uint32_t(-1);
    int32_t _nextFaceKey = -1, _prevFaceKey = -1;
    bool _showNextPrev = false;
    bool _hiliteBack = false, _hiliteNext = false, _hilitePrev = false;
    bool _reviewModeStyle = false;
    bool _artLoaded = false;
    Ref<NSImage> _bgArt, _keyframe;
    Ref<KRStretchableImage> _bgReviewArt;
    // The back button's parts and the arrows: normal, pressed, disabled.
    Ref<NSImage> _backLeftN, _backMiddleN, _backRightN, _backLeftP, _backMiddleP, _backRightP;
    Ref<NSImage> _backLeftD, _backMiddleD, _backRightD;
    Ref<NSImage> _nextN, _nextP, _nextD, _prevN, _prevP, _prevD;
    Ref<NSDictionary> _titleAttrs, _dateAttrs, _revealAttrs;
    Ref<Ellipsizer> _titleEllipsizer, _dateEllipsizer;
    Ref<NSColor> _titleColor;
    NSPoint _backLeftPoint{}, _backRightPoint{};
    NSRect _backMiddleRect{}, _backRect{}, _backStrRect{}, _nextRect{}, _prevRect{}, _maxCenterRect{};
    Ref<NSString> _mainString, _subString;
    KRWeak<PhotoViewer> _photoBrowser;
    KRWeak<KRPeopleView> _peopleGrid;
};
