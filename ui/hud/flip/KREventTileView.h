// KREventTileView: the picture tile on the back of the event panel. It shows
// the event's key photo; moving the mouse across it skims through the photos
// the grid shows of the event, with a hint band at its top, and announces
// the place of each photo shown for the map. A click makes the photo shown
// the event's key photo (the grid does it).
//
// The tile holds the library, the grid and the panel weakly and the event by
// its key: once the event is gone the tile shows nothing and keeps its state
// when the mouse leaves.
//
// FlippedViewFrame: a background of the panel drawing one of its two
// background images scaled into its bounds (despite its name not flipped).
#pragma once

#include "ui/hud/flip/KRViewFlip.h"

#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSImage.h"

#include <memory>

class KREventInfo;
class KRLibraryStore;
class KRPhotoList;
class KRRoll;

class KREventTileView : public KRFlipSkimView {
    KR_DECLARE_CLASS(KREventTileView, KRFlipSkimView)
public:
    KREventTileView() : KREventTileView(NSZeroRect) {}
    explicit KREventTileView(NSRect frame);

    // The event by its key, its library, the grid (told of clicks) and the
    // panel (asked whether its place list is busy).
    void setEventID(uint32_t key, KRLibraryStore *db, NSObject *eventView, KREventInfo *eventInfo);
    // The shown photo at the tile's index; null without one.
    KRPhotoInfo *currentPhoto();
    // The photo shown, rendered at the tile's size (the caller owns it);
    // null without an event or photos.
    CGImageRef currentImage();
    void updateSkim() override;

    long index() const { return mIndex; }
    bool isInside() const { return mInside; }
    NSAttributedString *clickText() const { return _clickText.get(); }

    void drawRect(NSRect dirtyRect) override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override { updateSkim(); }
    void mouseDown(NSEvent *event) override;

private:
    KRRoll *event() const;
    // The event's photos as the grid shows them; null without the event.
    std::unique_ptr<KRPhotoList> shownPhotos() const;
    long keyPhotoIndex() const;
    bool completionIsBusy() const;
    void drawHint(CGContextRef context, NSRect r);

    uint32_t mKey = 0;
    KRWeak<KRLibraryStore> mImageDB;
    long mIndex = 0;
    KRWeak<NSObject> mEventView;
    KRWeak<KREventInfo> mEventInfo;
    // A frame for the tile while unselected; the tile draws no frame, so
    // nothing loads it and it stays null.
    CGImageRef mUnselectedFrameImage = nullptr;
    Ref<NSAttributedString> _clickText;
};

class FlippedViewFrame : public NSView {
    KR_DECLARE_CLASS(FlippedViewFrame, NSView)
public:
    FlippedViewFrame() : FlippedViewFrame(NSZeroRect) {}
    explicit FlippedViewFrame(NSRect frame) : NSView(frame) {}

    // The small image for a view taller than it, else the large one.
    void drawRect(NSRect dirtyRect) override;
    NSImage *smallBG() const { return _smallBG.get(); }
    NSImage *largeBG() const { return _largeBG.get(); }

private:
    Ref<NSImage> _smallBG, _largeBG;  // loaded at the first draw
};
