// KRThumbView: a flipped strip of photo thumbnails inside a scroll view, one
// row (horizontal strip) or one column (vertical strip). It is the base of
// the edit mode's film strip and of the print editor's shelf of unplaced
// photos: the base owns the thumb records, the geometry (thumb size, cell
// pitch, frame sizing, visible range, hit test), scrolling, the drawing of
// every thumb with its frames, highlights, shadows, stack outlines and
// badges, the selection marks and keys, the drag source and the reorder
// drop, and forwards the library's change messages. Subclasses fill the
// records, lay them out and override the hooks below.
//
// The view grows along its strip axis only and keeps the cross size its
// owner gives it; all coordinates are the view's own (y grows downwards).
#pragma once

#include "model/KRPhotoList.h"
#include "support/MessageChannel.h"

#include "Browser/KRPhotoPasteboard.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cstdint>
#include <vector>

class Album;
class ImageDB;
class KRPhotoInfo;
class KRViewController;
class NSEvent;
class NSScroller;
class NSScrollView;
class NSNotification;
class ThumbnailManager;

// The drag type of a reorder inside a strip: the dragged thumbs' indices.
inline constexpr NSStringConstant ThumbPBoardType{"Thumb 0x68617270"};

// Mark bits of a thumb record.
enum : uint32_t {
    kThumbSelected = 0x1,
    kThumbSliding = 0x2,
    kThumbSecondarySelected = 0x4,
};

// One shown thumbnail.
struct Thumb {
    void *client = nullptr;  // the subclass's; copied with the record, never read
    KRPhotoInfo *photo = nullptr;
    NSRect frame = NSZeroRect;      // the cell
    NSRect imageRect = NSZeroRect;  // where the picture went (kept by drawing)
    float animStart = 0;            // slide along the strip axis
    float animTarget = 0;
    double animStartTime = 0;
    uint32_t flags = 0;
    int32_t placedCount = 0;  // placements in the current project (check mark)
};

// The strip's records. Every index is checked: out of range gives null or NO.
class ThumbArray {
public:
    long count() const { return long(mThumbs.size()); }
    Thumb *at(long index) { return valid(index) ? &mThumbs[size_t(index)] : nullptr; }
    const Thumb *at(long index) const { return valid(index) ? &mThumbs[size_t(index)] : nullptr; }
    long append(const Thumb &thumb);
    // Before the index; appends when it is not below the count.
    long insert(const Thumb &thumb, long index);
    void remove(long index);
    void removeAll() { mThumbs.clear(); }
    bool isSelected(long index) const { return valid(index) && (mThumbs[size_t(index)].flags & kThumbSelected); }
    bool isSecondarySelected(long index) const {
        return valid(index) && (mThumbs[size_t(index)].flags & kThumbSecondarySelected);
    }

private:
    bool valid(long index) const { return index >= 0 && index < count(); }
    std::vector<Thumb> mThumbs;
};

class KRThumbView;

// The strip's delegate: a mix-in whose defaults are those of a delegate
// that does not answer the message.
class KRThumbViewDelegate {
public:
    virtual ~KRThumbViewDelegate() = default;
    // The selection changed (the base passes no photo).
    virtual void thumbViewSelectionChanged(KRThumbView *view, long photoIndex, KRPhotoInfo *photoInfo) {}
    // Thumbs were moved to the index; YES: the delegate keeps the list (it
    // deletes it with KRPhotoListDelete), NO: the strip deletes it.
    virtual bool thumbViewMovePhotos(KRThumbView *view, KRPhotoList *photos, long toIndex) { return false; }
    virtual void thumbViewFinishedMove(KRThumbView *view) {}
};

class KRThumbView : public NSView,
                    public NSDraggingDestination,
                    public NSDraggingSource,
                    public NSMenuValidation,
                    public NSPasteboardOwner {
    KR_DECLARE_CLASS(KRThumbView, NSView)
public:
    KRThumbView() : KRThumbView(NSZeroRect) {}
    explicit KRThumbView(NSRect frame);
    ~KRThumbView() override;

    // -- Configuration
    void setVertical(bool flag) { mIsVertical = flag; }
    bool isVertical() const { return mIsVertical; }
    void setRowsOrColumns(int rows) { mRowsOrColumns = rows; }
    int rowsOrColumns() const { return mRowsOrColumns; }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }
    NSObject *delegate() const { return mDelegate.get(); }
    // Kept in the calibrated RGB space; no redisplay.
    void setBackgroundColor(const Ref<NSColor> &color);
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    float thumbGutter() const { return mThumbGutter; }
    Ref<NSImage> shelvedBadge() const { return mShelvedBadge; }
    NSSize shelvedBadgeSize() const { return mShelvedBadgeSize; }
    Ref<NSImage> hiddenBadge() const { return mHiddenBadge; }
    NSSize hiddenBadgeSize() const { return mHiddenBadgeSize; }
    long count() const { return mThumbs ? mThumbs->count() : 0; }
    Thumb *_thumbAtIndex(long index) { return mThumbs ? mThumbs->at(index) : nullptr; }
    ThumbArray *thumbs() { return mThumbs.get(); }
    void clearThumbs();
    // YES: the owner sets the colour (no preference tracking, no shadows).
    void setUsesCustomBackgroundColor(bool flag);
    bool usesCustomBackgroundColor() const { return _useCustom; }
    // The strip axis's scroller becomes a dark full-screen one; answers it.
    NSScroller *useBlackScroller();
    Album *currentAlbum() const { return mCurrentAlbum; }
    KRViewController *viewController() const { return mController; }
    bool variableWidth() const { return mVariableWidth; }
    bool fixedHeight() const { return mFixedHeight; }
    float pitch() const { return mIsVertical ? mHeight : mWidth; }
    float maxPitch() const { return mIsVertical ? mMaxHeight : mMaxWidth; }
    float thumbSize() const { return mThumbSize; }
    float thumbMaxSize() const { return mThumbMaxSize; }
    bool inDrag() const { return mInDrag; }
    long dropTargetIndex() const { return mDropTargetIndex; }
    long selectionAnchor() const { return mSelectionAnchor; }
    double animationDuration() const { return mAnimationDuration; }
    bool animationRunning() const { return mAnimationTimer != nullptr; }
    bool doNotAnimateNextMove() const { return mDoNotAnimateNextMove; }

    // -- Rebuilding and change messages
    virtual void rebuildViewWithController(KRViewController *controller, bool forced);
    void activateMessageReceiver(MessageSender *sender);
    void deactivateMessageReceiver();
    bool messageReceiverEnabled();
    virtual void photoRotated(const id &sender);
    virtual void thumbChanged(const id &sender);
    // The receiver's handler: forwards rotations and new thumbnails to the
    // main thread and waits for them.
    static void KRThumbViewDBMessageHandler(uint32_t message, SupportWord data1, SupportWord data2,
                                            SupportWord data3, void *handlerData);
    void _backgroundColorChanged(NSNotification *notification);
    void UpdatePreferences(NSNotification *notification);

    // -- Geometry
    virtual void setThumbSizeInfo();
    NSRect _calcThumbRect(const Thumb *thumb, float thumbSize, float maxThumbSize, bool variableHeight);
    virtual void layoutThumbs(bool flag);
    void _sizeFrameWidthOrHeight(float end);
    void _calculateSlidesVisibleFrom(long *from, long *to, bool hardWay, bool useSelection, bool whollyVisible,
                                     NSRect subRect);
    virtual long thumbnailHitTest(NSPoint point, bool clip);
    void dirtyThumbFrame(NSRect frame);
    // The linear layout pass: records one after the other from the start.
    void layoutLinearly();

    // -- Scrolling
    bool thumbScrollRectToVisible(NSRect rect);
    void scrollThumbToVisible(long index);
    void scrollSelectedThumbToVisible();
    void scrollAnimator(const id &scroller);
    void animateToPosition(float destination, float start);
    void _serviceATPAnimation();
    void _clearATPAnimationTimer();
    void _cleanUpATPAnimation();
    void resizeWithOldSuperviewSize(NSSize oldSize) override;

    // -- Drawing
    void drawRect(NSRect dirtyRect) override;

    // -- Hooks (base behaviour as noted)
    virtual ImageDB *getImageDB() { return nullptr; }
    virtual KRPhotoInfo *photoInfoForThumb(const Thumb *thumb) { return thumb ? thumb->photo : nullptr; }
    virtual bool squareThumbs() { return false; }
    virtual bool renderStackFraming() { return false; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    virtual bool keyDownIgnoresShiftKey() { return true; }
    virtual void doDeleteKey() {}
    void mouseDown(NSEvent *) override {}
    virtual bool fillPasteboardWithSelectionDeclaresThumbPBoardType() { return false; }
    virtual bool allowDragReorder() { return false; }
    virtual void thumbWillRemove(long index) {}
    virtual void thumbDidInterject(long index) {}

    // -- Selection marks and extent
    virtual bool setSelectionFrom(long from, long to);
    bool setSecondarySelectionFrom(long from, long to);
    bool setSelection(bool selected, bool secondarySelection, long index);
    bool setSelection(bool selected, long index) { return setSelection(selected, false, index); }
    void clearSelection(bool primary, bool secondarySelection, bool notify);
    virtual void clearSelectionAndNotify(bool notify) { clearSelection(true, true, notify); }
    void clearSecondarySelectionAndNotify(bool notify) { clearSelection(false, true, notify); }
    void secondarySelectFrom(long from, long to, long newSelection);
    void addPhotoToSelection(KRPhotoInfo *photo);
    void reduceMultiSelectTo(KRPhotoInfo *photo);
    void selectPhotoInfo(KRPhotoInfo *photo);
    void selectPhotoInfo(KRPhotoInfo *photo, bool secondarySelect);
    void setSelectionForPhotoInfo(KRPhotoInfo *photo);
    void setSelectionToIndices(const long *indices, long count);
    // A new array (the caller delete[]s it) of the primary indices, ascending.
    void selectedIndices(long **indices, long *count);

    // -- Navigation
    void selectNext(bool extend);
    void selectPrevious(bool extend);
    void selectFirstAndForceNotify(bool force);
    void selectLast();
    void selectAll(const id &sender);
    void selectNone(const id &sender);

    // -- Queries
    bool getSelection(long index) const { return mThumbs && mThumbs->isSelected(index); }
    bool getSecondarySelection(long index) const { return mThumbs && mThumbs->isSecondarySelected(index); }
    long getFirstSelection() const { return mSelectionExtentStart; }
    long getLastSelection() const { return mSelectionExtentEnd; }
    bool getNextSelection(bool wanted, long *index) const;
    bool getPreviousSelection(bool wanted, long *index) const;
    bool getNextSecondarySelection(bool wanted, long *index) const;
    bool getPreviousSecondarySelection(bool wanted, long *index) const;
    long countSelected() const;
    long countPrimarySelected() const;
    long countSecondarySelected() const;
    KRPhotoList *selectedPhotos();
    KRPhotoList *allSelectedPhotos();
    KRPhotoList *secondarySelectedPhotos();
    long indexForPhotoInfo(KRPhotoInfo *photo);
    long exhaustiveIndexForPhotoInfo(KRPhotoInfo *photo);

    // -- Events
    void keyDown(NSEvent *event) override;
    void swipeWithEvent(NSEvent *event) override;
    bool validateMenuItem(NSMenuItem *item) override;
    virtual void _notifySelection(long index);

    // -- Drag source and reorder drop
    virtual void _dragSelection(NSEvent *event, long index, bool useSecondary);
    void _fillPasteboardWithSelection(const Ref<NSPasteboard> &pasteboard, bool useSecondary);
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    virtual NSDragOperation _determineDragResult(NSDraggingInfo *info);
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    void _pasteFromPasteboard(const Ref<NSPasteboard> &pasteboard);
    void _animateAHoleAt(long index);
    void _serviceAnimation();
    void _clearAnimationTimer();
    void _cleanUpAnimation();
    // The image a drag of thumb i shows (n photos: a count badge from 2).
    Ref<NSImage> dragImageForThumb(long index, long dragCount);

protected:
    // The running along-axis length of a record in a pass (pitch, or the
    // record's own length with mVariableWidth).
    float alongAxisExtent(const Thumb *thumb);
    float along(NSRect r) const { return mIsVertical ? r.origin.y : r.origin.x; }
    float alongLength(NSRect r) const { return mIsVertical ? r.size.height : r.size.width; }
    float crossLength(NSRect r) const { return mIsVertical ? r.size.width : r.size.height; }
    void setAlong(NSRect &r, float v) const { (mIsVertical ? r.origin.y : r.origin.x) = v; }
    void setAlongLength(NSRect &r, float v) const { (mIsVertical ? r.size.height : r.size.width) = v; }
    void dirtyThumb(long index);
    bool markThumb(long index, uint32_t set, uint32_t clear);
    // A new extent over [a, b] in either order: false for an index outside the
    // strip; else the bounds and whether clearing the old extent's marks
    // outside them changed anything.
    bool beginSelectionExtent(long a, long b, long *lo, long *hi, bool *changed);
    void endSelectionExtent(long lo, long hi);
    void recomputeExtentFromMarks();
    bool markThumbForIndex(long index);
    KRPhotoList *photosWithMarks(uint32_t marks);
    KRThumbViewDelegate *delegateProtocol() const { return dynamic_cast<KRThumbViewDelegate *>(mDelegate.get()); }
    void stepSelection(bool next, bool extend, int times);
    void drawThumbAtIndex(long index, ThumbnailManager *manager, CGContextRef context, KRKeySet *stackKeys);

    KRWeak<NSObject> mDelegate;
    KRViewController *mController = nullptr;
    std::unique_ptr<ThumbArray> mThumbs;
    Album *mCurrentAlbum = nullptr;
    bool mVariableWidth = true;
    bool mFixedHeight = false;
    long mSelectionAnchor = -1;
    long mSelectionExtentStart = -1, mSelectionExtentEnd = -1;
    int mRowsOrColumns = 1;
    bool mInDrag = false;
    Ref<NSTimer> mAnimationTimer;
    bool mAnimationWasStarted = false;
    long mDragFromIndex = -1;
    float mDragHoleWidth = 0, mDragHoleHeight = 0;
    long mDropTargetIndex = -1;
    double mAnimationDuration = 0;
    Ref<NSColor> mBackgroundColor;
    MessageReceiver mMessageReceiver{};
    unsigned char mDrawShadow = 1;
    unsigned char mDrawBorder = 1;
    unsigned char mFrameClosedStacks = 1;
    float mThumbGutter = 10;
    float mWidth = 0, mHeight = 0;
    float mMaxWidth = 0, mMaxHeight = 0;
    float mThumbSize = 0;
    float mThumbMaxSize = 0;
    float mATPAnimStart = 0, mATPAnimDest = 0;
    double mATPAnimationStartTime = 0, mATPAnimationDuration = 0;
    Ref<NSTimer> mATPAnimationTimer;
    KRWeak<NSObject> originalScrollerTarget;
    SEL originalScrollerSelector;
    bool mDoNotAnimateNextMove = false;
    bool mIsVertical = false;
    bool _useCustom = false;
    Ref<NSImage> mShelvedBadge;
    NSSize mShelvedBadgeSize = NSZeroSize;
    Ref<NSImage> mHiddenBadge;
    NSSize mHiddenBadgeSize = NSZeroSize;
    bool mDrawPlaceAtExit = false;
    bool mDontDrawHoles = false;

public:
    void awakeFromNib() override;
    void setDrawPlaceAtExit(bool flag) { mDrawPlaceAtExit = flag; }
    void setDontDrawHoles(bool flag) { mDontDrawHoles = flag; }
};

// Seconds a slide over that distance takes: floor(60 |ln(d / 2 + 1) + 1|) ms.
double KRThumbViewSlideDuration(float distance);

// The drawing routines of every strip (the context is the current one).
struct KRThumbDrawInfo {
    KRPhotoInfo *photo = nullptr;
    NSRect picture = NSZeroRect;  // P
    NSRect box = NSZeroRect;      // B
    bool flipped = true;
    bool highlight = false;
    bool secondary = false;
    bool shadow = false;
    bool border = false;
    long dragCount = 0;
    int32_t placedCount = 0;
    float rotation = 0;  // degrees
    ThumbnailManager *manager = nullptr;
    NSColor *background = nullptr;
    CGContextRef context = nullptr;
    KRThumbView *view = nullptr;
    float backgroundBlue = 0;
    Album *album = nullptr;
    KRKeySet *stackKeys = nullptr;  // null: no stack framing this pass
    long index = 0;
    bool frameClosedStacks = true;
    bool multiRow = false;
};
void KRThumbViewDrawThumb(const KRThumbDrawInfo &info);
// Four fills of the current fill colour around the rect, t wide.
void KRThumbViewFrameRect(CGContextRef context, float lineWidth, NSRect rect, bool antialias);
// The art of a count badge by its digits ("countBadge1&2" ... "countBadge5").
Ref<NSString> KRCountBadgeArtName(long count);
void KRDrawCountBadge(long count, NSRect rect);
void KRThumbViewDrawStackOutline(KRThumbView *view, long first, long last, NSColor *background, CGContextRef context);
// The outline's fill: the background darkened (blue above 0.25) or lightened.
void KRThumbViewStackColor(NSColor *background, float rgba[4]);
