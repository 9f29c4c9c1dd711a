// PhotoViewer: the photo grid of the library window. A flipped, opaque view
// that shows the photos of one album as a vector of cells (photo cells and
// full-width header rows for events, dates, places and faces), laid out in
// rows of square thumbnail boxes inside its scroll view.
//
// The cell vector and its records are guarded by msRebuildLock, an ordinary
// (non-recursive) mutex: the album reset holds it while it replaces the
// vector, layout while it places the cells. Nothing that holds it calls
// anything that takes it again. Everything else runs on the main thread.
#pragma once

#include "Browser/KRPhotoPasteboard.h"
#include "Browser/events/GridAnimation.h"
#include "Browser/grid/PhotoViewerReviewSide.h"
#include "Browser/grid/UnsignedLongSet.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "Key/KeyMgr.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/controls/KRAnimation.h"

#include "platform/AppKit/NSAnimation.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "support/MessageChannel.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/layers/CellSwapAnimator.h"
#include "ui/controls/Scrollers.h"

#include <cstdint>
#include <map>
#include <pthread.h>
#include <utility>
#include <vector>

class Album;
class ArchiveControllerHost;
class ImageDB;
class KRPhotoInfo;
class KRRoll;
class NSAttributedString;
class NSNotification;
class NSProgressIndicator;
class NSRecursiveLock;
class NSScrollView;
class NSSlider;
class NSTimer;
class KRStack;
class PVScroller;
class RenderCache;
class ThumbDataArray;
class ThumbnailManager;
struct KRShadowCache;
class StickyHeaderCollection;

// ---- The cell record
// Kinds: exactly one bit is set.
enum : uint16_t {
    kViewStructPhoto = 0x1,
    kViewStructRoll = 0x2,  // an event header row
    kViewStructYear = 0x4,
    kViewStructMonth = 0x8,
    kViewStructDay = 0x10,
    kViewStructPlaces = 0x20,  // a places subheader row
    kViewStructFacesLikeThis = 0x40,
    kViewStructDateHeaderMask = 0x1c,
    kViewStructHeaderMask = 0x7e,  // any kind but a photo
};

// Per-cell state bits.
enum : uint16_t {
    kViewStateSelected = 0x1,
    kViewStateDropTarget = 0x4,  // not carried over as selected by an album reset
    kViewStateAlternate = 0x8,   // every second event is shaded
    kViewStateOpen = 0x10,       // a date header is expanded
    kViewStateDrawing = 0x20,
    kViewStateFlagged = 0x40,
    kViewStateTrianglePressed = 0x80,
    kViewStateHovered = 0x100,
    kViewStatePressed = 0x200,
    kViewStateFacesOpen = 0x400,
};

// A cell index that names no cell.
inline constexpr uint32_t kNoCell = 0xffffffffu;
// The temporary album of a photo list: its selections hand on no events,
// and it never falls back to the events album.
inline constexpr uint32_t kNoEventsAlbumKey = 999024;
// Where a cell that is not shown sits.
inline constexpr CGFloat kOffPage = -10000;

struct ViewStruct {
    uint16_t kind = 0;
    uint16_t state = 0;
    KRPhotoInfo *photo = nullptr;  // one reference held while the record lives
    float aspect = 0;              // width over height as displayed; 0 until known
    float inverseAspect = 0;
    uint32_t ordinal = 0;  // position among the shown cells of its section
    int32_t row = 0;
    NSRect secondImageRect = NSZeroRect;  // the entering copy of an animated cell
    NSRect secondFrameRect = NSZeroRect;
    NSRect imageRect = NSZeroRect;
    NSRect frameRect = NSMakeRect(kOffPage, kOffPage, -100, -100);
    int16_t drawMarker = 0;  // the thumbnail type held in image
    int16_t metaValid = 0;   // the text rects below are up to date
    NSRect captionRect = NSZeroRect;
    NSRect ratingRect = NSZeroRect;
    NSRect keywordRect = NSZeroRect;
    NSRect metaRect = NSZeroRect;
    CGImageRef image = nullptr;  // owned
    // Event key, date key (year * 1024 + month * 64 + day) or faces-like-this index.
    uint32_t key = 0;
    uint32_t keyPhotoIndex = 0;  // event header: the cell of its key photo
    uint32_t count = 0;          // date header: photo cells under it
    uint32_t stackKey = 0;
    uint32_t stackPosition = 0;
    bool stackOpen = false;
    bool stackKeyPhoto = false;
};

// The grid's view-state word (display options are set by the option switches).
enum : uint32_t {
    kPVScrolling = 0x1,
    kPVLiveResize = 0x2,
    kPVLayoutChangesFrame = 0x4,
    kPVShowRolls = 0x8,
    kPVShowKeywords = 0x10,
    kPVShowCaptions = 0x20,
    kPVAlignToGrid = 0x40,
    kPVShowRatings = 0x80,
    kPVDrawFrame = 0x100,
    kPVDrawShadow = 0x200,
    kPVFrameChanged = 0x400,
    kPVDrawCount = 0x800,
    kPVMotionOther = 0x1000,
    kPVBackfillPending = 0x2000,
    kPVShowDates = 0x4000,
    kPVFrameClosedStacks = 0x8000,
    kPVShowHidden = 0x10000,
    kPVShowImported = 0x20000,
    kPVMotionMask = 0x3003,
};

// One run of cells sharing the value the album is sorted or grouped by.
struct MetaTrackingRecord {
    float top = 0;
    float bottom = 0;
    uint32_t eventKey = 0;     // events and event modes
    uint32_t alternation = 0;  // events mode
    uint16_t year = 0, month = 0;
    int16_t rating = -1;
    uint16_t titleLength = 0;
    uint16_t title[8] = {};
    uint32_t keywordKey = 0;
    uint16_t keywordCount = 0;
};

enum class PVZoneMode { none, events, date, rating, title, keyword, event };

// Row band top y -> index of the row's first cell; the last entry maps the
// bottom of the content to the last cell index.
using PVRowBreaks = std::map<float, uint32_t>;
using PVRectList = std::vector<NSRect>;

class PhotoViewer : public NSView,
                    public NSMenuValidation,
                    public NSDraggingDestination,
                    public NSDraggingSource,
                    public NSPasteboardOwner,
                    public PhotoViewerReviewSide,
                    public ImportPhotoViewer,
                    public HUDPhotoBrowser,
                    public CellSwapAnimatorDelegate,
                    private AnimatorClient {
    KR_DECLARE_CLASS(PhotoViewer, NSView)
public:
    PhotoViewer() : PhotoViewer(NSZeroRect) {}
    explicit PhotoViewer(NSRect frame);  // initWithFrame: then initVariables
    ~PhotoViewer() override;              // dealloc

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }

    // ---- Creation and lifecycle
    void initVariables();
    void awakeFromNib() override {}
    void setup() override;
    void viewWillBeInstalled() {}
    void viewWasInstalled() override;
    void viewWillBeRemoved();
    void viewWasRemoved() override;
    void resizeView(NSNotification *notification) {}
    void prepareToTerminateApp(const id &sender);

    // ---- Accessors
    ArchiveControllerHost *archiveController() const { return mArchiveController; }
    // The library window; a window that is not a main library window's
    // controller leaves the grid without one.
    void setArchiveController(ImportArchiveController *controller) override;
    NSView *detailHeaderView() override { return _detailHeaderView.get(); }
    void setDetailHeaderView(const Ref<NSView> &view);
    NSView *nimboHeaderView() override { return _nimboHeaderView.get(); }
    void setNimboHeaderView(const Ref<NSView> &view);
    NSView *peopleDetailHeaderView() override { return _peopleDetailHeaderView.get(); }
    void setPeopleDetailHeaderView(const Ref<NSView> &view) { _peopleDetailHeaderView = view; }
    NSView *placesDetailHeaderView() const { return _placesDetailHeaderView.get(); }
    void setPlacesDetailHeaderView(const Ref<NSView> &view) { _placesDetailHeaderView = view; }
    NSView *instructionDetailHeaderView() const { return _instructionDetailHeaderView.get(); }
    void setInstructionDetailHeaderView(const Ref<NSView> &view) { _instructionDetailHeaderView = view; }
    id detailWindowController() const { return _detailWindowController; }
    void setDetailWindowController(const id &controller) { _detailWindowController = controller; }
    // The own slider, else the window controller's.
    NSSlider *thumbnailSizer() const;
    void setThumbnailSizer(NSSlider *slider) { _thumbnailSizer = slider; }
    ImageDB *db() const { return mgCurrentDB.get(); }
    Album *currentAlbum() const { return mCurrentAlbum.get(); }
    // The album of what the grid offers as its selection: the faces-like-this
    // section's photos while it is shown, else the current album.
    Ref<Album> albumForSelection();
    bool rebuildFromAlbumMessage() const { return _rebuildFromAlbumMessage; }
    void setRebuildFromAlbumMessage(bool flag) { _rebuildFromAlbumMessage = flag; }
    void setNeedsRepaint(bool flag) { mNeedsRepaint = flag; }
    void setNeedsHeaderRefresh(bool flag) { mNeedsHeaderRefresh = flag; }
    void setNeedsRebuild(bool flag);
    void setIgnoreApplicationCurrentAlbum(bool flag) { mIgnoreApplicationCurrentAlbum = flag; }
    // Whether the view is the event detail window's grid.
    virtual bool isDetailView() const { return false; }

    // ---- Rebuild entry points
    // Brings the view to the window's album and resets the cells when needed
    // (nil: always reset); remembered until installation while not installed.
    void rebuildView(NSNotification *notification);
    // The device import view's rebuild: always a reset (as for nil).
    void rebuildView(bool) override { rebuildView(static_cast<NSNotification *>(nullptr)); }
    void _handleDoneWithChanges(const id &sender);
    void handlePhotoInfoRemoved(KRPhotoInfo *photo);
    // The library: moves the library listening end, empties the selection.
    void setDB(ImageDB *db);

    // ---- Lookups (kNoCell for none)
    virtual uint32_t viewerIndexForPhoto(KRPhotoInfo *photo) const;
    virtual void setViewerIndexForPhoto(uint32_t index, KRPhotoInfo *photo);
    uint32_t viewerIndexForRoll(KRRoll *roll) const;
    void setViewerIndexForRoll(uint32_t index, KRRoll *roll);
    uint32_t indexOfPhoto(KRPhotoInfo *photo) const;
    uint32_t indexOfRoll(KRRoll *roll) const;
    uint32_t indexWithImageRecKey(uint32_t photoKey) const;
    NSRect rectForPhotoInfo(KRPhotoInfo *photo) override;
    // The index must be below the cell count; null out pointers are skipped.
    void flagsForPhotoAtIndex(uint32_t index, bool *isPhoto, bool *isRoll, bool *isHeader, bool *isOpen,
                              bool *isVisible);

    // The cells (read under msRebuildLock when other threads may reset them).
    uint32_t cellCount() const { return msCellCount; }
    ViewStruct *cellAtIndex(uint32_t index) { return index < msCellCount ? &msPhotos[index] : nullptr; }
    const PVRowBreaks &rowBreaks() const { return mRowBreaks; }
    const std::vector<MetaTrackingRecord> &zoneTracking() const { return mZoneTracking; }
    UnsignedLongSet *currentSelection() { return mCurrentSelection; }
    uint32_t selectionAnchor() const { return mSelectionAnchor; }
    uint32_t viewState() const { return mgViewState; }

    // ---- Album contents into cells
    void resetAlbum();
    bool _rollsVisible(bool strict);
    // Whether the album shown empty gives way to the events album.
    bool fallsBackToEventsAlbum(Album *album, uint32_t eventCount);
    void showRolls(bool *rollsShown, bool *showInvisible, bool *showingLibrary);
    void currentAlbumWillSwitch(NSNotification *notification);
    void currentAlbumWillSwitch(Album *) override { currentAlbumWillSwitch(static_cast<NSNotification *>(nullptr)); }
    void _checkPhotoListForUpdate(const class KRPhotoList *photos, bool reset);
    void setLoadingString(const Ref<NSString> &text) override;
    static Ref<NSAttributedString> _loadingString();
    NSRect _progressRect();
    void _drawLoadingFeedback();
    void _createAlbumProgress();
    void _removeAlbumProgress();
    void updateAlbumProgress();
    void _albumProgressMsg(const id &message);

    // ---- Grid layout
    void rebuildView() { rebuildViewChangingFrameNow(true); }
    NSRect rebuildViewChangingFrameNow(bool changeNow);
    NSRect smartNarrowRebuildViewWithGridAlign(bool changeNow);
    NSRect rebuildViewWithGridAlignLowIdx(uint32_t low, uint32_t high, bool changeNow);
    NSRect rebuildViewWithoutGridAlign(bool changeNow);
    float calculateTrackingRectangles(uint32_t count, NSRect frame, bool rowBreaksOnly);
    float calcMaxTextHeight();
    void setMetaRectsForViewStruct(ViewStruct *cell);
    void setMetaRectsForImageAtIndex(uint32_t index);
    void setMetaForVisible();
    void setAlignToGrid(bool flag);
    void setFrame(NSRect frame) override;
    void setBounds(NSRect bounds);

    // ---- Thumbnail size and anchoring
    float sliderValueToThumbSize(float fraction);
    float sliderValueFromThumbValue(float size);
    float sliderPositionToThumbSize();
    double sizeIncrement() override;
    void setSizeIncrement(double percent) override { setSizeIncrement(float(percent), false); }
    void setSizeIncrement(float percent, bool forceRebuild);
    float thumbSize() const { return mThumbWidth; }
    double sizeCutover() override { return -1; }
    bool _isImportAlbum() const;
    Ref<NSString> thumbSizePreferenceKey();
    void setThumbSizePreferenceKey(const Ref<NSString> &key);
    uint32_t indexOfImageInCenterOfRect(NSRect rect);
    uint32_t indexOfImageInCenterOfRectOrCurrentSelection(NSRect rect);
    void findAnchorImage(uint32_t *index, float *centerYPercentage);
    void scrollToAnchorImage(uint32_t index, float centerYPercentage);
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void storeLastFloat(float value, Album *album);
    void maxThumbSizeBumped(NSNotification *notification);
    static float maxThumbSize();
    static void setMaxThumbSize(float size);
    uint32_t centerZoomIndex() const { return mCenterZoomIndex; }
    void setCenterZoomIndex(uint32_t index) { mCenterZoomIndex = index; }

    // ---- Selection helpers the reset and the size change use
    void clearSelection() override;
    void selectionChanged();

    // ---- Scrolling helpers
    NSScrollView *enclosingScrollView() const;
    NSScrollView *enclosingScrollView() override { return std::as_const(*this).enclosingScrollView(); }

    // Scrolling: by whole rows, eased animation, decoupled knob, sticky headers.
    void scrollWheel(NSEvent *event) override;
    void hijackVerticalScroller();
    void decoupledScroll(const id &sender);
    void decoupledScrollAnnounce(const id &sender);
    // A knob drag to `value`: the thumbnails of that place are asked for; the
    // view moves there once they are loaded.
    void knobMoved(float value);
    void animateScrollDelta(float delta);
    void animateScrollAbsolute(float y);
    void startScrollAnimateFrom(NSPoint start, NSPoint finish);
    void scrollAnimateHandler(NSTimer *timer);
    void finishScrollAnimate();
    // The last frame's end: the timer goes, a queued target is jumped to.
    void endScrollAnimate();
    bool isScrollAnimating() const { return mScrollAnimateTimer != nullptr; }
    float findRowBreak(int mode, bool below);
    float findRowBreakRelativeTo(NSPoint point, bool below) const;
    void scrollPoint(NSPoint point) override;
    NSRect adjustScroll(NSRect proposedVisibleRect) override;
    void stickHeader(NSPoint point);
    bool isScrolled(NSRect rect);
    // Clears the drop-insertion feedback of a drag.
    void resetOffset();
    // The full-quality backfill once the view stopped moving (nil after a
    // live resize).
    void scrollingStopped(NSTimer *timer);
    FullScreenScroller *myScroller() const { return _myScroller.get(); }
    void setMyScroller(FullScreenScroller *scroller);
    // Milliseconds of an animation over `distance` points with a duration
    // factor (a factor of 0 or less, or not a number, is the default's).
    static double scrollAnimationDuration(float distance, float factor);
    // Share of the distance covered at `t` seconds of an eased animation.
    static double scrollAnimationProgress(double t, double duration, double ramp, double distance,
                                          double rampDistance);

    // ---- Zoom band: the cells around the centre that a size of thumbnails
    // shows in the visible rectangle (signed, clamped to the cells).
    void zoomBandForThumbSize(float size, uint32_t centerIndex, NSRect visible, uint32_t *low, uint32_t *high);

    // ---- Display options (switches used by the reset and layout)
    bool userHiddenVisible() const;
    void setRollsVisible(bool flag, bool rebuild);
    void setCaptionsVisible(bool flag, bool rebuild);
    void loadPreferences(NSNotification *notification);
    void defaultsChanged(NSNotification *notification);
    void resetAttributes();

    // ---- Display options: colours, shadows, scrolling settings, text attributes
    static void initialize();
    static Ref<NSString> publishPendingText();
    static Ref<NSDictionary> publishPendingTextAttributes();
    static NSSize publishPendingTextSize();
    // The first colour of a "BackgroundColors" value in calibrated RGB; nil
    // for anything that is not an archived array starting with a colour.
    static Ref<NSColor> backgroundColorFromDefaultsData(const id &value);
    Ref<NSColor> backgroundColorForCell(const ViewStruct *cell) const;
    // The full-screen scroller's style over the background: light or dark.
    int32_t scrollerStyleForBackground() const;
    void defaultsChangedOnMainThread(Ref<NSNotification> notification);
    Ref<NSDictionary> calendarFormattingLocale();
    void setNSImageInterpolationFromCGInterpolation(int quality);
    void resetKeywordAttributes();
    void resetCaptionAttributes();
    void resetRollAttrributes();
    void resetRankingAttributes();
    bool rollsVisible() const;
    void setDatesVisible(bool flag, bool rebuild);
    void setHiddenPhotosVisible(bool flag, bool rebuild);
    void setHideImportPhotos(bool flag, bool rebuild) override;
    void setKeywordsVisible(bool flag, bool rebuild);
    void setRankingsVisible(bool flag, bool rebuild);
    void setDrawFrame(bool flag, bool display);
    void setDrawShadow(bool flag, bool display);
    void setDrawFrameOnClosedStacks(bool flag, bool display);
    void setDrawCount(bool flag, bool display);
    void setConstrainVisible(bool) {}

    // ---- Thumbnail requests
    static Ref<NSString> _stringForImageType(int32_t type);
    static int32_t _cacheSize();
    void queueRequestForImagesInRect(NSRect rect, bool cacheOnly);
    void imageRequestDone(const id &object);
    float cacheCheckForRect(NSRect rect);
    void prefetchSurroundings();
    void precacheDone(const id &holder);
    void uncachePhotosForStack(KRStack *stack);
    void uncacheStackedPhotosForAlbum(Album *album);
    void uncacheSelectedPhotos();
    void ignoreDPAPNotifications();
    void resumeDPAPNotifications();
    void _dpapItemDataUpdateDidEnd(NSNotification *notification);
    void networkImageLoadedNotification(NSNotification *notification);

    // ---- Render cache
    void createRenderCache();
    void emptyRenderCache();
    void deleteRenderCache();
    RenderCache *renderCache() const { return mRenderCache; }

    // ---- Selection and keyboard navigation
    // clearSelection and selectionChanged are declared with the helpers above.
    void selectAll(const id &sender);
    void selectNone(const id &sender);
    // Adds the cells from one index to the other (either order, both
    // included) that are shown; does not clear, redraw or notify.
    void selectFromIndex(uint32_t from, uint32_t to, bool inDisclosure);
    // Replaces the selection with the photos of the list (not taken over;
    // null clears it).
    void installSelection(class KRSelectionList *list) override;
    // A new list of the selected photos and events (the caller deletes it).
    class KRSelectionList *retrieveSelection() override;
    // A new list of the selected photos in cell order (the caller deletes it).
    class KRPhotoList *selectedPhotos();
    bool hasSelection() override;
    uint32_t _selectionCount();
    void callUpdateStatus();
    void nextImage() override;
    void previousImage() override;
    KRPhotoInfo *whatIsNextImage();
    KRPhotoInfo *whatIsPrevImage();
    void nextPrevImageWithOptions(bool extend, bool isNext);
    // With `returnOnly` the photo the step would reach, the selection untouched.
    KRPhotoInfo *nextPrevImageWithOptions(bool extend, bool isNext, bool returnOnly);
    void upDownImageWithOptions(bool extend, bool isDown);
    void ensureImageIsVisible(uint32_t index);
    void ensureImageIsVisibleMovingUp(uint32_t index);
    void ensureImageIsVisibleMovingDown(uint32_t index);
    void _scrollSelectionIntoView();
    // The cell of the point's row nearest to it horizontally (kNoCell for none).
    uint32_t imageMostUnderPoint(NSPoint point, bool *leftSide, float *rowTop, float *rowBottom, uint32_t *firstIdx,
                                 uint32_t *lastIdx);
    bool performKeyEquivalent(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    // Steps the selection for an arrow key; false for any other key.
    bool stepSelectionForKey(unichar key, bool extend);
    void keyUp(NSEvent *event) override;
    // Scrolls by thumbnail heights while the button is held, after the
    // pointer's distance from the click.
    void jogShuttle(NSEvent *event);
    bool acceptsFirstResponder() const override { return true; }
    bool needsPanelToBecomeKey() const { return true; }
    bool acceptsFirstMouse(NSEvent *event) override { return false; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void ourWindowResigningKey(NSNotification *notification);
    void _modifiersChanged(NSNotification *notification);
    // The object that stands for a cell outside the grid (nil for none).
    id proxyForCell(const ViewStruct *cell);
    // kNoCell for an object that stands for no cell, 0 for nil.
    uint32_t indexForProxy(const id &proxy);
    ViewStruct *cellForProxy(const id &proxy);
    // Accessibility: a group described as "organize".
    bool accessibilityIsIgnored() const override { return false; }
    id accessibilityAttributeValue(const Ref<NSString> &attribute) override;
    bool accessibilityIsAttributeSettable(const Ref<NSString> &attribute) override;
    id accessibilityAttributeValueForParameter(const Ref<NSString> &attribute, const id &parameter) override;
    void accessibilitySetValue(const id &value, const Ref<NSString> &forAttribute) override;
    // Rectangle lists of the cells to draw again when the selection moves.
    static PVRectList *PhotoViewerNewRectList();
    // The cell's outline grown by 2 points on every side.
    static void PhotoViewerAddCellRect(PVRectList *list, const ViewStruct *cell);
    // The grown outlines of the selected cells of the rows that meet the
    // rectangle widened by 50 points above and below.
    static void PhotoViewerAddSelectedCellRects(PVRectList *list, NSRect rect, PhotoViewer *view);
    static void PhotoViewerDeleteRectList(PVRectList *list);
    // The row holding y: its top, first cell, bottom and the next row's first cell.
    static void PhotoViewerRowAtY(PhotoViewer *view, float y, float *top, uint32_t *firstIndex, float *bottom,
                                  uint32_t *nextIndex);
    static void PhotoViewerRowAtPoint(PhotoViewer *view, NSPoint point, float *top, uint32_t *firstIndex,
                                      float *bottom, uint32_t *nextIndex);
    // Keyboard move helpers: the selection becomes the target (or the range
    // from base to it; kNoCell: the target alone) and the touched cells are
    // drawn at once; the first cell a move into an empty selection takes;
    // the nearest cell of the row above or below; a cell's row.
    void moveSelectionTo(uint32_t target, uint32_t base);
    uint32_t firstNavigableCell(bool fromTop);
    uint32_t nearestCellInAdjacentRow(uint32_t current, bool isDown);
    bool rowOfCell(uint32_t index, float *top, float *bottom);
    // The grid's answer to gaining or losing the focus.
    bool focusChanged();

    // ---- Mouse tracking, hover and gestures
    void mouseDown(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void updateHoverState();
    void updateHoverImageHoverState();
    void updateStackHoverState();
    void resetCursorRects() override;
    // The cell whose frame or text areas hold the point; kNoCell for none.
    uint32_t indexOfPhotoUnderMouse(NSPoint point);
    // Follow the pressed button over a rectangle of a cell, lighting the
    // state bits while the pointer is inside; true when released inside.
    bool trackDisclosureWithIndex(uint32_t index, NSRect rect, NSEvent *event, bool *didTrack);
    bool trackItemRect(NSRect rect, NSEvent *event, bool *didTrack, uint32_t index, uint16_t stateMask);
    // Header clicks; answer whether the click opened or closed the header.
    bool handleMouseEventForRollWithIndex(uint32_t index, bool wasSelected, bool inDisclosure,
                                          unsigned long modifierFlags, bool rebuild, NSInteger clickCount);
    bool handleMouseEventForDateHeaderWithIndex(uint32_t index, bool wasSelected, bool inDisclosure,
                                                unsigned long modifierFlags, bool rebuild, NSInteger clickCount);
    void _doClickOnRollWithIndex(uint32_t index, bool inDisclosure, bool wasSelected, bool wasOpen, bool doAllRolls);
    void _doClickOnDateHeaderWithIndex(uint32_t index, bool inDisclosure, bool wasSelected, bool wasOpen,
                                       bool doAllRolls);
    void beginGestureWithEvent(NSEvent *event) override {}
    void magnifyWithEvent(NSEvent *event) override;
    void rotateWithEvent(NSEvent *event) override;
    void swipeWithEvent(NSEvent *event) override;
    void endGestureWithEvent(NSEvent *event) override;
    // The click's passes (a click runs inside mouseDown).
    struct PVClick;
    void clickFirstPass(PVClick &click);
    bool clickHitCell(PVClick &click, uint32_t index);
    // The person-reset face squares and the hovered stack toggle, before the cells.
    bool clickPrecedesCells(PVClick &click);
    void rebuildAfterHeaderClick(uint32_t index, bool openedAlone);
    void clickTracking(PVClick &click);
    void clickEnd(PVClick &click);
    void updateDragSelection(PVClick &click, NSPoint point);
    void clickOpensPhoto(PVClick &click, uint32_t index);
    // The line scroll of the enclosing scroll view for up and down.
    void setClickLineScroll(float amount);
    // Selects or deselects one cell (its bit, render-cache entry, set membership).
    void markCellSelected(uint32_t index, bool selected);
    // A photo whose selection the range rules allow.
    bool cellSelectableInGroup(uint32_t index, bool strictHidden);

    // ---- Inline editors
    // The title editor over a cell (nil: closes the open one, committing it).
    void updateInlineCaptionEditor(const id &proxy);
    // The grid has no keyword, rating or event comment editor.
    void updateInlineKeywordEditor(const id &) {}
    void updateInlineRatingEditor(const id &) {}
    void updateInlineCommentEditor(const id &) {}
    void inlineEditorAction(const id &sender);
    // record: photo proxy, event holder, text to restore, window state.
    void undoRedoInlineCaptionEdit(const Ref<NSArray> &record);
    bool control_textView_doCommandBySelector(NSControl *control, const id &textView, SEL command);
    bool _control(NSControl *control, const id &textView, SEL command);
    void controlTextDidChange(NSNotification *notification);
    // The next or previous cell that can take an editor; null for none.
    ViewStruct *nextPrevInlineTarget(bool forward);
    void moveSelectionForInlineEditOfItemAtIndex(uint32_t index);
    class KRInlineEditorTextField *inlineEditor() const { return mInlineEditor; }
    // A stored title: cut before the first line break, at most 150 characters
    // (a character is never split).
    static Ref<NSString> inlineTitleFromText(const Ref<NSString> &text);

    // ---- Drag and drop
    // Takes drags of key lists and file lists.
    void registerDropTypes();
    // Starts a drag of the selection from a mouse-down on cell `imageIndex`
    // (a header cell lends the first photo cell of its run); nothing without
    // such a photo.
    void dragSelection(NSEvent *event, NSPoint location, uint32_t imageIndex, bool slideBack);
    void startDragOfPhoto(KRPhotoInfo *photo, NSEvent *event);
    // The image a drag from cell `index` shows: the thumbnail, the stack and
    // count badges (nil without a photo).
    Ref<NSImage> dragImageForCellAtIndex(uint32_t index);
    // Declares and fills the drag or copy types for the current selection.
    void _fillPasteboardWithSelection(NSPasteboard *board, bool addAllStackMembers);
    // The promised TIFF of the first file of the board's file list.
    void pasteboardProvideDataForType(NSPasteboard *board, const Ref<NSString> &type) override;
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    void draggedImageEndedAt(NSImage *image, NSPoint screenPoint, NSDragOperation operation) override;
    // The count badge's size for that many photos (zero for none).
    static NSSize _badgeImageSizeForCount(uint32_t count);
    // The count badge in the top right of `rect` (nothing below 2).
    void _drawBadgeImageForCount(uint32_t count, NSRect rect);
    // The photos dragged, counting a stack once with all its photos.
    uint32_t dragCountOfSelection(uint32_t *stackPhotos);
    bool validateDrag(NSDraggingInfo *info);
    NSDragOperation _determineDragResult(NSDraggingInfo *info);
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *info) override;
    bool isPasteboardJustOneStack(NSPasteboard *board, uint32_t *rollKey, uint32_t *stackKey);
    Ref<KeyMgr> rollsRepresentedOnPasteboard(NSPasteboard *board);
    KeyMgr *dragRollKeys() const { return _dragRollKeys.get(); }
    void setDragRollKeys(const Ref<KeyMgr> &keys) { _dragRollKeys = keys; }
    // The drop position of the last drag update (an insertion before or
    // after mCurrentDragIndex).
    bool currentDragBefore() const { return mCurrentDragBefore; }

    // ---- Cut, copy, paste and manual order
    void cut(const id &sender) override;
    void copy(const id &sender) override;
    void paste(const id &sender) override;
    // The location of the pasteboard's photos given to the selected photos.
    void pasteLocation(const id &sender);
    bool _canCut();
    bool _canCopy();
    bool _canPaste();
    // The paste and drop machinery: key lists into the album at the drop
    // position, files imported, sounds made the album's music.
    void _pasteFromPasteboard(NSPasteboard *board, NSObject *source, bool uniqueOnly);
    void _doCommandPasteImages(const class KRSelectionList *selection, Album *album, KRPhotoInfo *over,
                               KRPhotoInfo *target, bool uniqueOnly);
    void _undoCommandPasteImages(const class KRSelectionList *selection, Album *album, KRPhotoInfo *over,
                                 KRPhotoInfo *target, const class KRPhotoList *originalOrder, int32_t originalSortOrder,
                                 int32_t originalSortDirection, bool uniqueOnly);
    void _doCommandCutImages(const class KRSelectionList *selection, Album *album, const Ref<NSDictionary> &state);
    void _undoCommandCutImages(const class KRSelectionList *selection, Album *album, const class KRPhotoList *sortedArray,
                               const Ref<NSDictionary> &state);
    void _setCutList(const class KRSelectionList *selection);
    static void _undoRedoSetCutList(ImageDB *db, const class KRPhotoList *cutList, const class KRPhotoList *oldCutList,
                                    class NSUndoManager *undoManager);
    // Snapshots of the orders of albums, events and stacks before a change,
    // with their undo registered on the document window's undo manager.
    void prepareOrderChangeUndo(const Ref<KeyMgr> &albums, const Ref<KeyMgr> &rolls, const Ref<KeyMgr> &stacks,
                                bool allManualAlbums, ImageDB *db);
    static void _undoOrderChanges(ImageDB *db, const Ref<NSArray> &rolls, const Ref<NSArray> &stacks,
                                  const Ref<NSArray> &albums, class NSUndoManager *undoManager);
    static void _redoOrderChanges(ImageDB *db, const Ref<NSArray> &rolls, const Ref<NSArray> &stacks,
                                  const Ref<NSArray> &albums, class NSUndoManager *undoManager);
    // Sorts the list the way the current album shows its photos.
    void sortPhotoListLikeAlbum(class KRPhotoList *photos);

    // ---- Stacks in the grid
    // A stack's frame as drawn, with its toggle button (18 x 18 at the first
    // framed image's top-left moved by (-4, -4)) and the frame's first corner.
    struct StackFramingEntry {
        Ref<NSBezierPath> path;
        NSRect toggleRect = NSZeroRect;
        NSRect cornerRect = NSZeroRect;
    };
    void stackPhotosAction(const id &sender);
    void unstackPhotosAction(const id &sender);
    void removePhotosFromStackAction(const id &sender);
    void setStackKeyPhotoAction(const id &sender);
    void openStackAction(const id &sender);
    void closeStackAction(const id &sender);
    void openAllStacksAction(const id &sender);
    void closeAllStacksAction(const id &sender);
    void stackSelectedPhotos();
    // A quarter second after it was shown open, the new stack closes.
    void closeNewStack(const Ref<class NSNumber> &stackKey);
    void unstackSelectedPhotos();
    void removePhotosFromStack(KRPhotoList *photos, KRPhotoInfo *beforePhoto);
    void movePhotos(KRPhotoList *photos, KRStack *stack, KRPhotoInfo *beforePhoto);
    void makeSelectedPhotoStackKey();
    void openSelectedStacks();
    void closeSelectedStacks();
    void toggleOpenStateForStackWithKey(uint32_t stackKey);
    void hitStackToggler();
    bool _canOpenStacks();
    bool _canCloseStacks();
    bool _canUnstackPhotos();
    bool _canSetStackKeyPhoto();
    // Draws the frame of the stack whose run of cells holds the cell.
    void frameStackForImageAtIndex(uint32_t index);
    // The frame path of the run first..last (cached by stack key).
    NSBezierPath *stackFramePathForRun(uint32_t first, uint32_t last);
    void cacheStackFrame(NSBezierPath *path, NSPoint imageTopLeft, NSPoint frameTopLeft, uint32_t stackKey);
    bool didPointHitStackFraming(NSPoint point, uint32_t *stackKey);
    void clearStackFramingCache();
    // The open or close button of the stack under the pointer, after the cells.
    void drawStackToggle();
    // Undo and redo: each registers its counterpart first.
    void _undoStackSelectedPhotos(const Ref<class PLHolder> &photos, const std::vector<uint32_t> &originalRolls,
                                  const std::vector<uint32_t> &originalStacks, uint32_t newStack);
    void _redoStackSelectedPhotos(const Ref<PLHolder> &photos, const std::vector<uint32_t> &originalRolls,
                                  const std::vector<uint32_t> &originalStacks, uint32_t newStack);
    void _undoUnstackSelectedPhotos(const Ref<PLHolder> &members, uint32_t stackKey);
    void _redoUnstackSelectedPhotos(const Ref<PLHolder> &members, uint32_t stackKey);
    void _undoRemovePhotos(const Ref<PLHolder> &photos, uint32_t beforePhoto, const std::vector<uint32_t> &originalStacks);
    void _redoRemovePhotos(const Ref<PLHolder> &photos, uint32_t beforePhoto, const std::vector<uint32_t> &originalStacks);
    void _undoMovePhotos(const Ref<PLHolder> &photos, uint32_t stackKey, uint32_t beforePhoto,
                         const std::vector<uint32_t> &originalRolls, const std::vector<uint32_t> &originalStacks);
    void _redoMovePhotos(const Ref<PLHolder> &photos, uint32_t stackKey, uint32_t beforePhoto,
                         const std::vector<uint32_t> &originalRolls, const std::vector<uint32_t> &originalStacks);
    void _undoMakeSelectedPhotoStackKey(uint32_t photoKey, uint32_t originalKey);
    void _redoMakeSelectedPhotoStackKey(uint32_t photoKey, uint32_t originalKey);
    // The undo manager of the library window (the grid's own window's without one).
    class NSUndoManager *stackUndoManager() const;

    // ---- Event commands in the grid
    // The event key of the first event header beyond the cell whose key
    // differs from the cell's own event (kNoCell when none).
    uint32_t keyOfAdjacentRoll(uint32_t index, bool below);
    // The event key of the first event header beyond the cell (kNoCell when none).
    uint32_t _keyOfAdjacentRoll(uint32_t index, bool below);
    // Merge modes: 0 the first photo of an event (with the one above), 1 a
    // whole last event (up only), 2 a whole first event (down only), 3 a
    // whole middle event, 4 several whole events.
    bool canMergeBasedOnSelection(int32_t *mode);
    void mergeBasedOnSelectionAction(const id &sender);
    // Split modes: 0 one photo past the first of its event, 1 a run of one
    // event short of the whole, 2 any selection leaving an event partly selected.
    bool canSplitBasedOnSelection(int32_t *mode);
    void splitBasedOnSelectionAction(const id &sender);
    void setSplitDifferenceRollDateForRoll(uint32_t rollKey, double startDate, double endDate);
    bool canAutoSplitSelectedEvents();
    void autoSplitSelectedEvents(const id &sender);
    void addFlaggedPhotosToSelectedEvent(const id &sender);
    void _moveCutPhotosToCurrentDetailEvent();
    void toggleRevealConcealForRollWithKey(uint32_t rollKey);
    void undoRedoSplitMergePhotos(const Ref<PLHolder> &photos, const Ref<class KRRollInfoCache> &beginState,
                                  const Ref<KRRollInfoCache> &endState, const Ref<class KeyMgr> &baseFilterKeys,
                                  const Ref<KeyMgr> &addedFilterKeys, const Ref<KeyMgr> &removedFilterKeys,
                                  NSUndoManager *undoManager);
    void _undoRedoMovePhotosToNewEvent(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                       const Ref<KRRollInfoCache> &endState, const Ref<KeyMgr> &addedKeys,
                                       const Ref<KeyMgr> &removedKeys, NSUndoManager *undoManager);
    void undoRedoAddFlaggedPhotosToSelectedEvent(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                                 const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    void undoRedoPasteCutPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager);
    // Whether the current album shows events the commands can change.
    bool isEventCapableAlbum() const;
    // The window's grouping by event (the view's own switch without a window controller).
    bool eventCommandsShowFilmRolls() const;

    // ---- Event open and close animation
    // The one place the cell count changes: the vector grows by empty records
    // or lets the records past the count go, so the two always agree.
    void setCellCount(uint32_t count);
    // A cell's place, kept before and after an event change.
    struct AnimationRects {
        NSRect imageRect = NSZeroRect;
        NSRect frameRect = NSZeroRect;
        uint32_t row = 0;
        uint32_t key = 0;  // photo key of a photo cell, else the cell's key
        uint8_t header = 0;
        float bottomExtra = 0;
    };
    // What the header of a fading event shows once the event is gone.
    struct EventDataCacheRecord {
        uint32_t keyPhotoKey = 0;
        int32_t photoCount = 0;
        int32_t hiddenCount = 0;
        double earliestDate = 0, latestDate = 0;
    };
    using AnimationRectsVector = std::vector<AnimationRects>;
    // A copy of a cell record that holds its own photo and image references.
    struct HeldViewStruct {
        HeldViewStruct() = default;
        explicit HeldViewStruct(const ViewStruct &record);
        HeldViewStruct(const HeldViewStruct &other);
        HeldViewStruct &operator=(const HeldViewStruct &other);
        ~HeldViewStruct();
        ViewStruct cell;
    };
    void prepAnimateEventWithFadeOutKeys(const Ref<KeyMgr> &fadeOutKeys, const Ref<KeyMgr> &fadeInKeys,
                                         const Ref<KeyMgr> &preSlideKeys, const Ref<KeyMgr> &postSlideKeys,
                                         const Ref<KeyMgr> &changingEventKeys);
    void startAnimateEvent();
    void stopEventAnimation();
    void grabRectsInVector(AnimationRectsVector &vector, uint32_t first, uint32_t last);
    void storeRectsFromVector(const AnimationRectsVector &vector, uint32_t first, uint32_t last,
                              const std::map<uint32_t, uint32_t> *indexMap);
    void syncAnimationVectorsByKey(AnimationRectsVector &before, AnimationRectsVector &after, uint32_t first,
                                   uint32_t last, bool addedItems);
    void stepEventAnimation(float progress);
    // A step of the event animation's clock (posted to the main thread by
    // the clock): drawn while the animator is still the grid's.
    void animateAtCurrentValue(NSAnimation *animator);
    void _eventAnimateAtCurrentValue(NSAnimation *animator);
    void animationDidStop(NSAnimation *animation);
    void animationDidEnd(NSAnimation *animation);
    // The clock's client: its steps and its end, on the main thread.
    void applyAnimatorValue(NSAnimation *animator, float value) override;
    void animatorDidFinish(NSAnimation *animator) override;
    void resumeInfo();
    bool isEventAnimationPrepared() const { return _eventToggleAnimator != nullptr; }
    const std::map<uint32_t, EventDataCacheRecord> &eventDataCacheMap() const { return _eaEventDataCacheMap; }
    float eventAnimationFadeAlpha() const { return _eaFadeAlpha; }
    KRAnimation *eventAnimation() const { return _eaAnimation.get(); }
    // Deferred by the layout while the animation holds the cells.
    void setEventAnimationFinalViewFrame(NSRect frame) { _eaFinalViewFrame = frame; }
    // The cell-swap animation of another view over the grid.
    int cellSwapAnimatorCellCount(CellSwapAnimator *animator, bool startState) override;
    void cellSwapAnimatorCellData(CellSwapAnimator *, bool, CellSwapCellInfo *, int) override {}
    void cellSwapAnimatorStarted(CellSwapAnimator *) override {}
    void cellSwapAnimatorShown(CellSwapAnimator *animator) override;
    void cellSwapAnimatorFinished(CellSwapAnimator *animator) override;
    void abortAnimationEngine();
    // The rest of a cell swap whose grid is laid out in its new state, with
    // drawing diverted and screen updates disabled: the anchor photo back at
    // its height, the end captured and the swap started.
    void playCellSwap(CellSwapAnimator *animator, uint32_t anchor, float centerYPercentage);
    CellSwapAnimator *animationEngine() const { return _animationEngine; }
    void setAnimationEngine(CellSwapAnimator *engine) { _animationEngine = engine; }
    bool doingAnimationCover() const { return _doingAnimationCover; }
    void setDoingAnimationCover(bool flag) { _doingAnimationCover = flag; }
    bool capturingAnimationCover() const { return _capturingAnimationCover; }
    void setCapturingAnimationCover(bool flag) { _capturingAnimationCover = flag; }
    uint32_t capturingAnimationCoverIndex() const { return _capturingAnimationCoverIndex; }
    void setCapturingAnimationCoverIndex(uint32_t index) { _capturingAnimationCoverIndex = index; }
    bool capturingAnimationDrawDivert() const { return _capturingAnimationDrawDivert; }
    void setCapturingAnimationDrawDivert(bool flag) { _capturingAnimationDrawDivert = flag; }

    // ---- Faces in the grid
    bool personShowFaceActive() const { return _personShowFaceActive; }
    void setPersonShowFaceActive(bool flag);
    bool personResetModeActive() const { return _personResetModeActive; }
    void setPersonResetModeActive(bool flag);
    KeyMgr *faceKeys() const { return _faceKeys.get(); }
    void setFaceKeys(const Ref<KeyMgr> &keys) { _faceKeys = keys; }
    void extractFaceKeysFromAlbum();
    NSArray *facesLikeThis() const { return _facesLikeThis.get(); }
    void setFacesLikeThis(const Ref<NSArray> &faces) { _facesLikeThis = faces; }
    bool facesLikeThisActive() const { return _facesLikeThisActive; }
    void setFacesLikeThisActive(bool flag) { _facesLikeThisActive = flag; }
    uint32_t facesLikeThisFaceKey() const { return _facesLikeThisFaceKey; }
    void setFacesLikeThisFaceKey(uint32_t key) { _facesLikeThisFaceKey = key; }
    uint32_t facesLikeThisHeaderIndex() const { return _facesLikeThisHeaderIndex; }
    void setFacesLikeThisHeaderIndex(uint32_t index) { _facesLikeThisHeaderIndex = index; }
    int32_t usedFacesLikeThis() const { return _usedFacesLikeThis; }
    void setUsedFacesLikeThis(int32_t count) { _usedFacesLikeThis = count; }
    bool dragSourceHasPreFacesLikeThis() const { return _dragSourceHasPreFacesLikeThis; }
    void noteFacesLikeThisSides(KRPhotoList *dragged);
    NSDragOperation facesLikeThisDragResult(NSPoint p);
    void setDragSourceHasPreFacesLikeThis(bool flag) { _dragSourceHasPreFacesLikeThis = flag; }
    bool dragSourceHasPostFacesLikeThis() const { return _dragSourceHasPostFacesLikeThis; }
    void setDragSourceHasPostFacesLikeThis(bool flag) { _dragSourceHasPostFacesLikeThis = flag; }
    int32_t personResetFaceKey() const { return _personResetFaceKey; }
    void setPersonResetFaceKey(int32_t key) { _personResetFaceKey = key; }
    bool needSimilarFacesProgress() const { return _facesLikeThisProgress; }
    void setNeedSimilarFacesProgress(bool flag);
    void loadSimilarFaces();
    void ensureNoFacesLikeThisOverlap();
    // The face engine's messages (delivered on the main thread).
    void _similarFacesDataAvailable(const Ref<DVMessage> &message);
    void _faceDataChanged(const Ref<DVMessage> &message);
    // Sent by the section header with its cell index (a number).
    void toggleMoreFacesHeaderWithIndex(const id &index);
    void addToCurrentFaceFromPasteboard(NSPasteboard *pasteboard);
    void undoRedoQuickConfirmWithBeginState(const Ref<FaceKeyState> &beginState, const Ref<FaceKeyState> &endState,
                              const Ref<NSArray> &removed, NSUndoManager *undoManager);
    void ignoreOrUnassignSelectedFaces(const id &sender);
    // The image context menu is the context menus' own; they hand it over.
    void prepImageContextMenuForFaceReject(uint32_t index, NSMenu *menu);
    Ref<Album> makeFilterAlbumForFacesLikeThis();
    NSRect personSquareRectForImageAtIndex(int32_t index) override;
    NSRect personSquareRectForFullRect(NSRect frameRect, NSRect imageRect);
    void drawFaceTileForIndex(uint32_t index, bool lowRes);
    // The section header's view over the header cell, made on first use and
    // kept in the sticky headers under the cell index (called by the layout).
    void placeFacesLikeThisHeaderView(uint32_t index);
    // The face a cell of the section stands for: null for any other cell,
    // for a key past the list, and for a face of another photo.
    KRSimilarFace *sectionFaceForCell(uint32_t index);
    // The first person key the album manager gives for the current album.
    uint32_t personOfPage();
    // The album reset's faces-like-this section: the header record (placed at
    // `index`, after `skipped` cells that do not advance the ordinal) and the
    // photos of the section with their list positions; false for no section.
    bool facesLikeThisSection(uint32_t index, uint32_t skipped, ViewStruct *header,
                              std::vector<std::pair<KRPhotoInfo *, uint32_t>> *faces);
    NewFaceDetector *faceStore() const;
    // The person's similar faces again: queued (progress on) or stored.
    void refreshSimilarFaces();
    // The cells rebuilt without scrolling to the selection.
    void resetAlbumKeepingScroll();
    // The smart album evaluates its conditions again.
    void refilterCurrentAlbum();
    void setNeedsDisplayInRect(NSRect rect) override { NSView::setNeedsDisplayInRect(rect); }
    KRLibraryStore *currentLibrary() override;
    int32_t reviewIndexOfPhoto(KRPhotoInfo *photo) override;

    // ---- People review mode
    void togglePeopleReviewMode();
    void clearPeopleReviewMode();
    void finalizePeopleReviewMode();
    bool isPersonConfirmedForPhotoKey(uint32_t photoKey);
    bool isPersonRejectedForPhotoKey(uint32_t photoKey);
    void setPersonConfirmed(bool confirmed, uint32_t photoKey) override;
    void setPersonRejected(bool rejected, uint32_t photoKey) override;
    NSMutableSet *personResetConfirmedPhotoKeys() override { return _personResetConfirmedPhotoKeys.get(); }
    NSMutableSet *personResetRejectedPhotoKeys() override { return _personResetRejectedPhotoKeys.get(); }
    NSMutableDictionary *personResetRenameQueue() override { return _personResetRenameQueue.get(); }
    void setPersonResetRenameQueue(const Ref<NSMutableDictionary> &queue) { _personResetRenameQueue = queue; }
    int32_t confirmModeContextMenuCelllIndex() const { return _confirmModeContextMenuCelllIndex; }
    void setConfirmModeContextMenuCelllIndex(int32_t index) { _confirmModeContextMenuCelllIndex = index; }
    uint32_t personResetHoverIndex() const { return _personResetHoverIndex; }
    bool personResetHoverLatch() const { return _personResetHoverLatch; }
    bool personResetHoverAlt() const { return _personResetHoverAlt; }
    void setPersonResetHoverAlt(bool flag) { _personResetHoverAlt = flag; }
    void updatePersonResetHoverImage();
    // The hover step with the mouse (view coordinates), the option key and
    // whether the program is active given.
    void updatePersonResetHoverAt(NSPoint mouse, bool optionDown, bool active);
    void handlePersonResetEvent(NSEvent *event, uint32_t index, NSRect rect);
    void trackDragSelectForReviewMode(NSEvent *event);
    // One step of a review drag: the marks of `base` again, then those of
    // the cells the rectangle meets.
    void markReviewDrag(NSRect dragRect, NSRect previousRect, bool reject, NSSet *baseConfirmed,
                        NSSet *baseRejected);
    void comfirmModeConfirm(const id &sender);
    void comfirmModeReject(const id &sender);
    // The context menu's tile named in the people views' name menu, over
    // the bottom of its face square.
    void comfirmModeName(const id &sender);
    // Where the name menu of a tile opens: the bottom 19 points of its face
    // square inside the visible rectangle, at least 200 wide about its
    // centre, floored.
    NSRect reviewNameRectForImageAtIndex(int32_t index);
    // The tile context menu (confirm, reject and name), made on first use.
    NSMenu *confirmModeContextMenu();
    // A name committed for the face of a photo: cut at a line break and to
    // 150 characters (never inside one); the row of `completions` chosen
    // (or named so, ignoring case) gives its spelling. Queued, the face
    // rejected for the person under review, one undo step.
    void storePersonResetName(const Ref<NSString> &text, const Ref<NSString> &originalText, uint32_t photoKey,
                              NSArray *completions = nullptr, NSInteger chosen = -1);
    ReviewModeUndoTarget *reviewModeUndoer() const { return _reviewModeUndoer.target.get(); }
    Ref<NSString> personResetString() const { return _personResetString; }
    Ref<NSString> personResetNotString() const { return _personResetNotString; }
    NSUndoManager *reviewUndoManager() const;

    // ---- Hidden, flagged and key photos
    void hideUserHiddenPhotos(const id &sender);
    void showUserHiddenPhotos(const id &sender);
    void _undoRedoShowHidePhotos(const Ref<class PLHolder> &photos, const Ref<class SLHolder> &oldSelection,
                                 const Ref<class SLHolder> &newSelection, class NSUndoManager *undo);
    bool showingUserHidden() const { return userHiddenVisible(); }
    bool _canShowUserHiddenPhotos();
    bool _canHideUserHiddenPhotos();
    void addSelectedPhotosToShelf(const id &sender) override;
    void removeSelectedPhotosFromShelf(const id &sender) override;
    void _undoRedoShelfPhotos(const Ref<class PLHolder> &photos, bool add, class NSUndoManager *undo);
    void clearShelf(const id &sender);
    void addToShelf(KRPhotoInfo *photo);
    void removeFromShelf(KRPhotoInfo *photo);
    void makePhotoEventKey(const id &sender) override;
    void setEventKeyPhotoToSelectedPhoto();
    void setPersonKeyPhotoToSelectedPhoto();
    void _undoRedoMakeKeyPhotoForRoll(const Ref<class RollHolder> &roll, const Ref<class KRPhotoObjCProxy> &oldPhoto,
                                      const Ref<class KRPhotoObjCProxy> &newPhoto, class NSUndoManager *undo);
    void _undoRedoMakeKeyPhotoForAlbum(const Ref<Album> &album, const Ref<NSString> &oldPhotoUID,
                                       const Ref<NSString> &newPhotoUID, class NSUndoManager *undo);
    void _undoRedoSetPersonKeyPhotoForPerson(int32_t faceKey, uint32_t oldKeyImageKey, uint32_t newKeyImageKey,
                                             const Ref<ImageDB> &db, class NSUndoManager *undo);
    // The undo manager of the library document's window (the grid's own
    // window's while the grid has no window controller).
    class NSUndoManager *documentUndoManager() const;
    // The flagged-photos album of the grid's library, or null.
    Album *flaggedAlbum() const;
    // Flags or unflags the selected cells (one undoable command).
    void shelveSelectedPhotos(bool add);

    // ---- Overlay, flip panel and magnifier
    // The scroll overlay over the middle of the grid: opened or relabelled
    // for the visible rectangle of a knob drag (show), else asked to close.
    void updateOverlay(bool show, NSRect rect);
    float maxOverlayKeywordWidth();
    float maxOverlayRollNamedWidth();
    // The close check of the overlay's timer (also the close request).
    void overlayCloser(NSTimer *timer);
    void forceOverlayCloser();
    // The first zone that meets [y, y + h]; null when none does.
    const MetaTrackingRecord *overlayZoneForSpan(float y, float h) const;
    // The overlay's lines for a zone (null: no zone) under a sort order: an
    // empty array for no text, null when the order sets no label.
    Ref<NSArray> overlayLabelForZone(const MetaTrackingRecord *zone, int32_t sortOrder, bool eventGrouping);
    // The info panel.
    void showFlipInfoForPhotoAtIndex(uint32_t index);
    void toggleFlip();
    bool validateFlip();
    bool flipIsActive() const { return _flipInfoIsActive; }
    void closingFlipInfo() override { _flipInfoIsActive = false; }
    // The photo becomes the only selection.
    void updateUIToInfo(KRPhotoInfo *photo);
    // The panel's stepping state: 0 a next photo only, 1 a previous only,
    // 2 neither, 3 both.
    int flipListState();
    // The picture the cell's photo flips from: its thumbnail at the size of
    // the image rect (null for an index without a photo cell).
    Ref<NSImage> flipPictureForCell(uint32_t index);
    // The face index a faces-like-this section cell's key names among the
    // similar faces: -1 outside the section, past the list, or when the
    // entry's photo is not the cell's.
    static int32_t flipFaceIndexForSectionCell(const ViewStruct &cell, uint32_t index, uint32_t headerIndex,
                                               const NSArray *similarFaces);
    // The magnifier.
    void _showMagnifierForPhotoInfo(KRPhotoInfo *photo) override;
    void _showMagnifierForPhoto(ViewStruct *cell);
    float magnifyPaddingAmount();
    NSRect globalRectForSelectedPhoto() override;
    NSWindow *overlayWindow() const;
    void setVezuzUzuzInfo(const Ref<NSObject> &panel) { _vezuzUzuzInfo = panel; }

    // ---- Menu validation, context menus and tooltips
    bool validateMenuItem(NSMenuItem *item) override;
    NSMenu *menuForEvent(NSEvent *event) override;
    void _resetToolTips();
    // The help tag text of a title (user data: the cell index) or keyword
    // line (the index with bit 31 set).
    Ref<NSString> view_stringForToolTip_point_userData(NSView *view, NSInteger tag, NSPoint point, void *userData);
    void editPhoto(KRPhotoInfo *photo);
    void _backToEventView() override;
    void _backToPeopleView();
    void showDetails(const id &) {}
    void _backToPlacesView(const id &) {}

    // ---- Fixed header view
    // Brings the header bars in line with the album and the mode (one screen update).
    void updateFixedHeaderView() override;
    // The same from the main loop, unless the grid is gone by then.
    void updateFixedHeaderViewLater();
    void refreshPeopleDetailSetup();
    void placesStatsChanges(NSNotification *notification) { _placesFilterHeaderNeedsRefresh = true; }
    void setOverrideHeader(bool override, bool quiet);
    bool overridePlacesBrowser() const { return _overridePlacesBrowser; }
    // Opens the published address, only an http or https one.
    static bool _goToNimboAlbum(Album *album);
    // The published album's announcement mail (the album sends it only when
    // this library published it).
    static void _announceNimboAlbum(Album *album);
    // The titles a web album asks for: 1 on, 0 off, -1 the user's setting
    // (also for albums that are not published).
    static int32_t _nimboAlbumTitleState(Album *album);
    void applyNimboAlbumTitleState(Album *album);
    NSView *toolbarView() const { return _toolbarView.get(); }
    void setToolbarView(const Ref<NSView> &view) { _toolbarView = view; }
    NSObject *placesFilterController() const { return _placesFilterController.get(); }

protected:
    // Display options helpers.
    void deriveBackgroundColors();
    void rebuildShadowCaches();
    void freeShadowCaches();
    void makeDateFormatters();
    bool backgroundIsLightForText() const;
    bool changeViewStateBit(uint32_t bit, bool set);
    bool setContentsBit(uint32_t bit, bool set, bool rebuild);
    void setTextLineBit(uint32_t bit, bool flag, bool rebuild, bool resetsToolTips);
    void setDrawingBit(uint32_t bit, bool flag, bool display, bool clearsRenderings);
    // Thumbnail request helpers.
    template <typename Add>
    void walkRequestCells(uint32_t first, uint32_t last, Add &&add);
    void followUpBackgroundRequest();
    void dropBackgroundList();
    PVScroller *requestScroller() const;
    void addZoomBand(ThumbDataArray *list, float size, uint32_t centre, NSRect visible, int32_t type);
    uint32_t prefetchCentre(NSRect visible);

    // Kept under msRebuildLock.
    struct RebuildLock {
        explicit RebuildLock(PhotoViewer *v) : view(v) { pthread_mutex_lock(&view->msRebuildLock); }
        ~RebuildLock() { pthread_mutex_unlock(&view->msRebuildLock); }
        PhotoViewer *view;
    };

    // Releases every record's image and photo reference and empties the vector.
    void releaseCells();
    void moveAlbumReceiver(Album *from, Album *to);
    NSRect offPageRect() const { return NSMakeRect(kOffPage, kOffPage, -100, -100); }
    bool cellShowsPhotoForLayout(const ViewStruct &cell, bool trash, bool library, bool hiddenShown,
                                 bool importedShown, bool rollsLoose, bool parentOpen, bool dateMode,
                                 bool facesHeaderPlaced) const;
    static void aspectForPhoto(KRPhotoInfo *photo, float *aspect, float *inverse);
    // Layout passes (the grid's fixed columns, or flowing rows): the cells of
    // [lo, hi) placed under msRebuildLock; answers the content height.
    NSRect layoutCells(uint32_t lo, uint32_t hi, bool changeNow, bool flowing);
    float placeCells(uint32_t lo, uint32_t hi, bool flowing, float textHeight, float visW, float visH);
    // The zone records of one tracking pass.
    struct ZoneWalk {
        ZoneWalk(PhotoViewer *view, bool off);
        void visit(uint32_t index, ViewStruct &cell);
        void finish(NSRect frame);
        bool pendingHasValue() const;
        PhotoViewer *v;
        bool skip;
        PVZoneMode mode = PVZoneMode::none;
        MetaTrackingRecord pending;
        std::vector<uint32_t> pendingKeys;
        bool hasPending = false;
        uint32_t flag = 1;
        ViewStruct *header = nullptr;
        KRPhotoInfo *keyPhoto = nullptr;
    };

public:
    // ---- Library and album
    Ref<ImageDB> mgCurrentDB;
    Ref<Album> mCurrentAlbum;
    ArchiveControllerHost *mArchiveController = nullptr;  // not retained
    uint32_t mgFavoriteKeywordKey = 0;
    bool mIsSeparateWindow = false;

    // ---- Cells and layout
    std::vector<ViewStruct> msPhotos;
    uint32_t msCellCount = 0;
    pthread_mutex_t msRebuildLock;
    float mThumbWidth = 0, mThumbHeight = 0;
    float mThumbHSpace = 0, mThumbVSpace = 0;
    float mLastMaxTextHeight = 0;
    PVRowBreaks mRowBreaks;
    std::vector<MetaTrackingRecord> mZoneTracking;
    float mUsedFrameHeight = 0;
    float mPageHeight = 0;
    float mRegularLineScroll = 0;
    float mOriginalLineScroll = 0;

    // ---- Selection
    UnsignedLongSet *mCurrentSelection = nullptr;
    UnsignedLongSet *mTemporaryRollSelection = nullptr;
    uint32_t mSelectionAnchor = kNoCell;

    // ---- Drop feedback of a drag
    NSRect mInsertionRect = NSZeroRect;
    uint32_t mCurrentDragIndex = kNoCell;
    bool mInsertionOnStack = false;

    // ---- Thumbnail size and zoom
    uint32_t mCenterZoomIndex = kNoCell;
    uint32_t mCenterZoomLowIndex = kNoCell;
    uint32_t mCenterZoomHighIndex = kNoCell;
    Ref<NSString> _thumbSizePreferenceKey;
    NSSlider *_thumbnailSizer = nullptr;  // not retained

    // ---- Thumbnail loading and drawing
    RenderCache *mRenderCache = nullptr;
    bool mForceHighResDraw = false;
    bool mDrewLowRes = false;

    // ---- Scrolling
    float mLastScrollPosition = 0;
    bool mLastScrollWasWheel = false;
    bool mInThumbScroll = false;
    bool mInLinePageScroll = false;
    KRWeak<NSObject> mOriginalScrollerTarget;
    SEL mOriginalScrollerSelector;
    Ref<FullScreenScroller> _myScroller;
    bool mUseScrollAnimation = true;
    float mAnimationFrameRate = 60;
    float mLineSpeedFactor = 30, mPageSpeedFactor = 60;
    bool mUseScrollOverlay = true;
    NSTimer *mScrollAnimateTimer = nullptr;  // the run loop holds it
    NSPoint mScrollAnimateStart = NSZeroPoint, mScrollAnimateFinish = NSZeroPoint;
    NSPoint mScrollAnimatePreviousFinish = NSZeroPoint, mScrollAnimateLastDraw = NSZeroPoint;
    NSPoint mScrollAnimateFinalFinish = NSZeroPoint;
    double mScrollAnimateStartTime = 0, mScrollAnimateDuration = 0, mRampDuration = 0;
    float mRampDistance = 0, mScrollDistance = 0;
    bool mForceHUD = false;
    bool _haveDeferredScrollPoint = false;
    NSPoint _deferredScrollPoint = NSZeroPoint;
    Ref<NSTimer> mHiResScrollTimer, mHiResEventScrollTimer, mDisplayResultsTimer, mAnimationTimer;

    // ---- Display options and text
    uint32_t mgViewState = 0;
    float msCaptionHeight = 0, msKeywordHeight = 0, msRankHeight = 0, msTextHeight = 0;
    float msStarSize[6] = {};
    float msDiclosureWidth = 0, msRollImageWidth = 0;
    bool mgRollDateOnRight = true;
    bool mReloadOfPrefsNeeded = false;

    // ---- Loading feedback
    Ref<NSAttributedString> mLoadingString;
    Ref<NSProgressIndicator> mLoadingProgress;

    // ---- Stacks
    std::map<uint32_t, StackFramingEntry> mStackFramingCache;
    Ref<NSRecursiveLock> mStackFramingCacheLock;
    uint32_t mHoveringStackKey = 0;

    // ---- Faces
    uint32_t _facesLikeThisHeaderIndex = kNoCell;
    bool _facesLikeThisActive = false;
    uint32_t _facesLikeThisFaceKey = 0;
    bool _personShowFaceActive = false;

    // ---- Header views and windows
    Ref<NSView> _detailHeaderView, _peopleDetailHeaderView, _placesDetailHeaderView, _nimboHeaderView,
        _instructionDetailHeaderView;
    Ref<StickyHeaderCollection> _stickyHeaders;
    id _detailWindowController;  // not retained in the original; a weak role

    // ---- Hover, tooltips, termination
    uint32_t mHoverImageIndex = kNoCell;
    NSRect _lastToolTipConfigureRect = NSZeroRect;
    bool msWereGonnaQuit = false;
    bool mHaveWrittenMissingThumbnailWarning = false;
    bool mHaveDoneMissingThumbnailWarning = false;
    int32_t mNeedMissingThumbnailWarning = -1;
    uint32_t _placesCityCount = 0;

    // ---- Rebuild flags
    bool mNeedsRebuild = false;
    bool mNeedsRepaint = false;
    bool mNeedsHeaderRefresh = false;
    bool _needsRebuilding = false;
    bool _viewInstalled = false;
    bool mResetSelection = false;
    bool mIsFiltered = false;
    bool mSupressSelectionScroll = false;
    int32_t mDefeatKeepSelectionVisible = 0;
    bool mResetAllowedToTopScroll = false;
    bool _rebuildFromAlbumMessage = false;
    bool mIgnoreApplicationCurrentAlbum = false;
    bool mRegisteredForNotifications = false;
    bool _eaAnimating = false;  // an event animation holds the cells

    // ---- Display options: colours, shadows, scrolling settings, text attributes
    Ref<NSColor> msBackgroundColor, mStackBackgroundColor, mStackStrokeColor;
    Ref<NSColor> msYearBackgroundColor, msMonthBackgroundColor, msDayBackgroundColor;
    KRShadowCache *msShadowCache = nullptr;
    KRShadowCache *msStackShadowCache = nullptr;
    Ref<NSDateFormatter> mMediumDateFormatter, mLongDateFormatter;
    Ref<NSDictionary> mCalendarFormattingLocaleX;
    Ref<NSDictionary> msCaptionAttrsLight, msCaptionAttrsDark;
    NSDictionary *msCaptionAttrs = nullptr;  // one of the two above
    Ref<Ellipsizer> msCaptionEllipsizer;
    Ref<NSDictionary> msKeywordAttrsLight, msKeywordAttrsDark;
    NSDictionary *msKeywordAttrs = nullptr;
    Ref<Ellipsizer> msKeywordEllipsizer;
    Ref<NSDictionary> msRankAttrsLight, msRankAttrsDark;
    NSDictionary *msRankAttrs = nullptr;
    Ref<NSDictionary> msPlaceHeaderTextAttrs, msPlaceHeaderCountAttrs;
    Ref<NSDictionary> msMainTextRollAttrs, msAltTextRollAttrs, msSelectedMainTextRollAttrs,
        msSelectedAltTextRollAttrs, msBubbleTextRollAttrs, msSelectedBubbleTextRollAttrs;
    Ref<Ellipsizer> msMainTextRollEllipser, msAltTextRollEllipser, msSelectedMainTextRollEllipser,
        msSelectedAltTextRollEllipser;
    float msRollStroke = 0;
    Ref<NSImage> msDisclosureOpenH, msDisclosureClosedH, msDisclosureOpenN, msDisclosureClosedN;
    Ref<NSImage> msDisclosureWhiteOpenH, msDisclosureWhiteClosedH, msDisclosureWhiteOpenN, msDisclosureWhiteClosedN;
    float msDiclosureHeight = 0;
    // The small event and calendar images of the header rows: no art ships
    // for them, so they stay empty and take no room.
    Ref<NSImage> msRollImageSmall, msCalImageSmall;
    NSSize msCalImageSmallSize = NSZeroSize;
    Ref<NSString> mStar, mBullet;
    Ref<NSString> msStar[6];
    float mStarSize = 0;

    // ---- Drawing
    void drawRect(NSRect rect) override;
    // Fills the rectangle top to bottom from the start to the end colour.
    void drawGradient(NSRect rect, NSColor *startColor, NSColor *endColor, CGContextRef context);
    // A column of pill-shaped dots down the rectangle.
    void _drawSplitPointIndicator(NSRect rect);
    // The drop marker, after the cells.
    void drawInsertionMarker();
    // After a pass in motion or at low resolution: the two one-shot timers
    // of the full-quality redraw (never for a subscribed album).
    void armBackfillTimers();
    float mScrollInterval = 0, mBackfillInterval = 0;  // both stay 0: the next turn of the run loop
    bool mLastDrawWasScroll = false;
    // Once per view: reads the library's "AskThumbRebuild" marker (deleting
    // it) and offers the thumbnail rebuild.
    void missingThumbnailWarning();
    // Leaves the marker for the next opening of the library.
    void missingThumbnailWarningMark();
    void drawCells(NSRect rect, NSRect visible, bool remote, ThumbnailManager *manager, bool *lowRes);
    CGContextRef msGContext = nullptr;  // the context of the current pass
    // The "FaceBoxes" default as the current pass read it once: -1 outside a
    // pass (read at each use then), else 0 or 1.
    int8_t mPassFaceBoxes = -1;
    float _currentAnimationAlpha = 1.0f;
    float msAlpha = 1.0f;  // alpha of the context for the cells
    // Badge art: none is shipped, so nothing is drawn for an empty field;
    // whoever sets a badge sets its size, which places it.
    Ref<NSImage> mHiddenBadge, mShelvedBadge, msFavoriteBadge, msMovieBadge, msPendingBadge, _infoBadge;
    NSSize mHiddenBadgeSize = NSZeroSize, mShelvedBadgeSize = NSZeroSize, msFavoriteBadgeSize = NSZeroSize,
           msPendingBadgeSize = NSZeroSize;

    // ---- Thumbnail requests
    ThumbDataArray *mBackgroundThumbDataArray = nullptr;  // owned
    bool mBackgroundThumbDataArrayValid = false;
    int32_t mBackgroundThumbDataArrayPunt = 0;
    NSRect mCurrentNewVisible = NSZeroRect;
    NSRect mLatestNewVisible = NSZeroRect;
    int32_t mgInterpolation = 2;
    bool mOverlayFromThumb = false;
    Ref<NSObject> mBackgroundRequestHold;  // the grid itself while a request runs

    // ---- Selection and keyboard navigation: state

    // ---- Mouse tracking, hover and gestures: state
    bool mDragSelectActive = false;
    NSPoint mDragStartingPoint = NSZeroPoint;
    NSRect mDragSelectionRect = NSZeroRect;  // floored; zero when none
    bool mDragStartedInternal = false;
    bool mPossibleDoubleClickMagnify = false;
    bool mPossibleDoubleClickReturn = false;
    float mAccumRotate = 0;
    int32_t mRotateInterlock = 0;  // 0 to 4
    bool _inRotateGesture = false, _inMagnifyGesture = false;
    uint32_t _photoToRotateWithGesture = kNoCell;

    // ---- Inline editors: state
    class KRInlineEditorTextField *mInlineEditor = nullptr;  // held by the grid as its subview
    KRPhotoInfo *mInlineEditPhoto = nullptr;                 // one reference
    KRRoll *mInlineEditRoll = nullptr;                       // one reference
    Ref<NSObject> mInlineEditUpdateLock;                     // an NSLock, made on first use
    Ref<NSObject> mInlineEditorDelegate;                     // passes the editor's messages on to the grid
    Ref<NSString> mInlineEditOriginalText;                   // what the editor showed when it opened
    Ref<NSObject> mInlineEditHold;                           // drops the two references when the grid goes

    // ---- Drag and drop: state
    bool mInDrag = false;
    bool mDragIsFromOneStack = false;
    uint32_t mDragSingleStackRollKey = 0, mDragSingleStackStackKey = 0;
    Ref<KeyMgr> _dragRollKeys;
    NSPoint mLastDragPoint = NSMakePoint(-1, -1);
    bool mCurrentDragBefore = false;
    uint32_t mInsertionStackKey = 0;
    bool mDragLastBelowRow = false;  // the last update was below its row's bottom

    // ---- Cut, copy, paste and manual order: state

    // ---- Stacks in the grid: state
    NSRect mHoveringStackRect = NSZeroRect;

    // ---- Event commands in the grid: state
    uint32_t _eventCreatedBySplit = 0xFFFFFFFFu;

    // ---- Event open and close animation: state
    AnimationRectsVector _eaBeginRects, _eaEndRects, _eaFinalRects;
    bool _eaHaveRects = false;  // the three vectors exist (prepared or running)
    NSPoint _eaBeginScrollPoint = NSZeroPoint, _eaEndScrollPoint = NSZeroPoint;
    uint32_t _eaOldFirstIndex = 0, _eaOldLastIndex = 0;
    int32_t _eaBeginIndexRange = -1, _eaEndIndexRange = -1;
    Ref<NSAnimation> _eventToggleAnimator;
    Ref<NSRecursiveLock> _eventAnimatingLock;
    float _eaDuration = 0;
    Ref<KeyMgr> _eaFadeOutKeys, _eaFadeInKeys, _eaPreSlideKeys, _eaPostSlideKeys, _eaChangingKeys;
    bool _eaEmptyChangingKeys = false;
    std::map<uint32_t, HeldViewStruct> _eaCacheMap;
    std::map<uint32_t, EventDataCacheRecord> _eaEventDataCacheMap;
    std::vector<HeldViewStruct> _eaCacheVector;
    float _eaFadeAlpha = 1.0f;
    uint32_t _eaActualCount = 0;
    Ref<KRAnimation> _eaAnimation;
    NSRect _eaFinalViewFrame = NSZeroRect;
    CellSwapAnimator *_animationEngine = nullptr;  // not retained
    Ref<CellSwapAnimator> _reviewCellSwap;  // the swap into review mode's tiles
    bool _doingAnimationCover = false;
    bool _capturingAnimationCover = false;
    uint32_t _capturingAnimationCoverIndex = 0;
    bool _capturingAnimationDrawDivert = false;

    // ---- Faces in the grid: state
    Ref<KeyMgr> _faceKeys = KeyMgr::keyMgr();
    Ref<NSArray> _facesLikeThis;
    int32_t _usedFacesLikeThis = 0;
    bool _dragSourceHasPreFacesLikeThis = false;
    bool _dragSourceHasPostFacesLikeThis = false;
    bool _facesLikeThisProgress = false;
    bool _personResetModeActive = false;
    int32_t _personResetFaceKey = 0;
    // The face engine's messages reach the grid from its creation until it goes.
    struct FaceMessageSubscription {
        explicit FaceMessageSubscription(PhotoViewer *view);
        ~FaceMessageSubscription();
        PhotoViewer *view;
    } _faceMessages{this};
    // The albums' progress summaries reach the grid on the main thread for as long as it lives.
    struct AlbumProgressSubscription {
        explicit AlbumProgressSubscription(PhotoViewer *view);
        ~AlbumProgressSubscription();
        PhotoViewer *view;
    } _albumProgressMessages{this};

    // ---- People review mode: state
    Ref<NSMutableSet> _personResetConfirmedPhotoKeys = NSMutableSet::set();
    Ref<NSMutableSet> _personResetRejectedPhotoKeys = NSMutableSet::set();
    Ref<NSMutableDictionary> _personResetRenameQueue;
    uint32_t _personResetHoverIndex = kNoCell;
    bool _personResetHoverLatch = false;
    bool _personResetHoverAlt = false;
    Ref<NSString> _personResetNotString;
    Ref<NSString> _personResetString;
    int32_t _confirmModeContextMenuCelllIndex = -1;
    Ref<NSMenu> mConfirmModeContextMenu;
    NSRect _reviewDragRect = NSZeroRect;
    // Made on the first entry; it forgets the grid when the grid goes.
    struct ReviewUndoer {
        ~ReviewUndoer() { if (target) target->setViewer(nullptr); }
        Ref<ReviewModeUndoTarget> target;
    } _reviewModeUndoer;

    // ---- Hidden, flagged and key photos: state

    // ---- Overlay, flip panel and magnifier: state
    Ref<NSObject> mOverlay;             // the open overlay window (an OverlayWindow)
    Ref<NSTimer> mOverlayCloseTimer;    // its repeating close check
    Ref<NSObject> _vezuzUzuzInfo;       // the info panel (a KRVezuzUzuz)
    bool _flipInfoIsActive = false;

    // ---- Menu validation, context menus and tooltips: state
    NSMenu *mImageContextMenu = nullptr;  // outlets, not retained
    NSMenu *mNoCellContextMenu = nullptr;
    Ref<NSObject> mToolTipOwner;  // answers the help tags for the grid

    // ---- Fixed header view: state
    Ref<NSView> _toolbarView;
    Ref<NSObject> _placesFilterController;  // a FilterController
    bool _placesFilterHeaderNeedsRefresh = false;
    bool _overridePlacesBrowser = false;
    // Shows a header bar above the scroll view with the height given.
    void showFixedHeader(NSView *header, CGFloat height);

    // ---- The model's listening ends: the library's, and the shown album's
    // with the shelf's. Photos added or removed, events and stacks changed ask
    // for a rebuild, changed photos for a repaint; 'done' applies them.
    MessageReceiver mDBMessageReceiver{};
    MessageReceiver mAlbumMessageReceiver{};
    void initMessageReceivers();
    static void PhotoViewerMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord data3,
                                          void *data);
};

// ---- Shared helpers
void PhotoViewerUnionItemFrame(const ViewStruct *cell, NSRect *rect);
// A cell outline (its frame rect grown by 2) grown to what a redisplay of the
// cell must cover: the selection ring reaches 6 points out from the image rect.
NSRect PhotoViewerRingReach(NSRect outline);
void PhotoViewerInvalidateRects(const PVRectList &rects, NSView *view);
void PhotoViewerDisplayRects(const PVRectList &rects, NSView *view);
// The rows that meet the rectangle; answers the number of the first one.
int32_t PhotoViewerRowRangeInRect(const PVRowBreaks *breaks, NSRect rect, float *topY, uint32_t *firstIndex,
                                  float *nextY, uint32_t *nextIndex, PhotoViewer *view);
void PhotoViewerCellRangeInRect(const PVRowBreaks *breaks, NSRect rect, uint32_t *first, uint32_t *last,
                                PhotoViewer *view, bool widen);

// ---- Thumbnail types for a size: draw, cache and final type, whether the
// pass is a low-resolution one, and the view's interpolation (null out
// pointers and a null view are skipped).
void KRThumbnailTypesForThumbSize(float size, bool cachedOnly, bool noLowRes, int *drawType, int *cacheType,
                                  int *finalType, bool *lowRes, PhotoViewer *view);

// ---- Drawing
// Releases the pixels of a rendered cell image (a data provider callback).
void PhotoViewerFreeBitmapData(void *info, const void *data, size_t size);
// Draws the image upright into a rectangle of a flipped context.
void KRDrawImageFlipped(CGContextRef context, CGRect rect, CGImageRef image);
// A new image over thumbnail bytes (not copied: the caller keeps them while
// the image lives): JPEG for pixel count -1, else raw pixels of a square of
// that side; null for missing, short or undecodable data.
CGImageRef KRCreateImageFromThumbnailData(const void *bytes, size_t size, int pixelCount);
// A new rendering of one cell (its shadow, rotated thumbnail and frame) in a
// bitmap 10 pixels larger than the image rect, the photo at (5, 5); null
// when the thumbnail cannot be had. The grid (for its shadow caches) may be
// null when no shadow is drawn.
CGImageRef KRRenderCellImage(KRPhotoInfo *photo, bool selected, uint32_t stackKey, NSRect imageRect, int drawType,
                             const void *data, int32_t size, ThumbnailManager *manager, bool drawFrame,
                             bool drawShadow, int interpolation, PhotoViewer *view);
// The decorations of a drawn cell: with `under` only the interpolation;
// after the thumbnail the movie bar, selection ring, badges and text lines.
void KRDrawCellDecorations(ViewStruct *cell, bool under, PhotoViewer *view, bool faceTile);
// The title, rating and keyword lines under a cell.
void KRDrawCellTextLines(ViewStruct *cell, PhotoViewer *view);
// ---- Headers
// An event's date range in the formatter: its earliest date, or "first -
// last" when they fall on different days (empty without formatter or dates).
Ref<NSString> KREventDateRangeText(NSDateFormatter *formatter, KRRoll *roll);
// The key photo an event header shows: the event's own, else its most
// representative photo when the own one is not shown.
KRPhotoInfo *KREventShownKeyPhoto(KRRoll *roll);
// The event's visible photos hidden by the user.
int32_t KREventUserHiddenCount(KRRoll *roll);
// One event header row (the floored image rect of the cell): separator,
// date and count line, hidden-photos link, title, key photo and triangle.
void KRDrawEventHeaderRow(NSRect rect, bool open, ViewStruct *cell, bool remote, PhotoViewer *view);
// One places subheader: its band, the place of the photo after it, the count.
void KRDrawPlaceSubheader(ViewStruct *cell, uint32_t index, PhotoViewer *view);
// The gradient's evaluation: info holds red, green, blue of the start colour
// then the three differences; out gets red, green, blue and alpha 1.
void KRGradientEvaluate(void *info, const CGFloat *in, CGFloat *out);
// One year, month or day header row: its band, selection bubble, triangle,
// date and the count pill.
void KRDrawDateHeaderRow(ViewStruct *cell, PhotoViewer *view);
// Draws the photo cells of a request list, last entry first; entries
// without data are fetched one by one.
void KRDrawThumbDataArray(ThumbDataArray *array, PhotoViewer *view, int drawType, bool remote);
// Draws one photo cell straight into the pass's context, decorations
// included (data may be null with size 0).
void KRDrawCellDirect(const void *data, int32_t size, ViewStruct *cell, int drawType, bool remote,
                      PhotoViewer *view);
