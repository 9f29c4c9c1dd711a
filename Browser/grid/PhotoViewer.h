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

#include "Browser/grid/UnsignedLongSet.h"
#include "ui/controls/Ellipsizer.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "support/MessageChannel.h"
#include "ui/controls/Scrollers.h"

#include <cstdint>
#include <map>
#include <pthread.h>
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

class PhotoViewer : public NSView {
    KR_DECLARE_CLASS(PhotoViewer, NSView)
public:
    PhotoViewer() : PhotoViewer(NSZeroRect) {}
    explicit PhotoViewer(NSRect frame);  // initWithFrame: then initVariables
    ~PhotoViewer() override;              // dealloc

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }

    // ---- Creation and lifecycle
    void initVariables();
    void awakeFromNib() {}
    void setup();
    void viewWillBeInstalled() {}
    void viewWasInstalled();
    void viewWillBeRemoved();
    void viewWasRemoved();
    void resizeView(NSNotification *notification) {}
    void prepareToTerminateApp(const id &sender);

    // ---- Accessors
    ArchiveControllerHost *archiveController() const { return mArchiveController; }
    void setArchiveController(ArchiveControllerHost *controller) { mArchiveController = controller; }
    NSView *detailHeaderView() const { return _detailHeaderView.get(); }
    void setDetailHeaderView(const Ref<NSView> &view);
    NSView *nimboHeaderView() const { return _nimboHeaderView.get(); }
    void setNimboHeaderView(const Ref<NSView> &view);
    NSView *peopleDetailHeaderView() const { return _peopleDetailHeaderView.get(); }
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
    void _handleDoneWithChanges(const id &sender);
    void handlePhotoInfoRemoved(KRPhotoInfo *photo);
    // The library: moves the library listening end, empties the selection.
    void setDB(ImageDB *db);

    // ---- Lookups (kNoCell for none)
    uint32_t viewerIndexForPhoto(KRPhotoInfo *photo) const;
    void setViewerIndexForPhoto(uint32_t index, KRPhotoInfo *photo);
    uint32_t viewerIndexForRoll(KRRoll *roll) const;
    void setViewerIndexForRoll(uint32_t index, KRRoll *roll);
    uint32_t indexOfPhoto(KRPhotoInfo *photo) const;
    uint32_t indexOfRoll(KRRoll *roll) const;
    uint32_t indexWithImageRecKey(uint32_t photoKey) const;
    NSRect rectForPhotoInfo(KRPhotoInfo *photo);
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
    void showRolls(bool *rollsShown, bool *showInvisible, bool *showingLibrary);
    void currentAlbumWillSwitch(NSNotification *notification);
    void _checkPhotoListForUpdate(const class KRPhotoList *photos, bool reset);
    void setLoadingString(const Ref<NSString> &text);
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
    float sizeIncrement();
    void setSizeIncrement(float percent) { setSizeIncrement(percent, false); }
    void setSizeIncrement(float percent, bool forceRebuild);
    float thumbSize() const { return mThumbWidth; }
    float sizeCutover() const { return -1; }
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
    void clearSelection();
    void selectionChanged();

    // ---- Scrolling helpers
    NSScrollView *enclosingScrollView() const;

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
    void setHideImportPhotos(bool flag, bool rebuild);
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
    void installSelection(class KRSelectionList *list);
    // A new list of the selected photos and events (the caller deletes it).
    class KRSelectionList *retrieveSelection();
    // A new list of the selected photos in cell order (the caller deletes it).
    class KRPhotoList *selectedPhotos();
    bool hasSelection();
    uint32_t _selectionCount();
    void callUpdateStatus();
    void nextImage();
    void previousImage();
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

    // ---- Inline editors

    // ---- Drag and drop

    // ---- Cut, copy, paste and manual order

    // ---- Stacks in the grid

    // ---- Event commands in the grid

    // ---- Event open and close animation

    // ---- Faces in the grid

    // ---- People review mode

    // ---- Hidden, flagged and key photos

    // ---- Overlay, flip panel and magnifier

    // ---- Menu validation, context menus and tooltips

    // ---- Fixed header view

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
    std::map<uint32_t, NSRect> mStackFramingCache;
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
    int32_t mScrollerStyle = 0;  // the full-screen scroller's style for the background (2 light, 1 dark)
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
    Ref<NSString> mStar, mBullet;
    Ref<NSString> msStar[6];
    float mStarSize = 0;

    // ---- Drawing
    void drawRect(NSRect rect) override;
    // Once per view: reads the library's "AskThumbRebuild" marker (deleting
    // it) and offers the thumbnail rebuild.
    void missingThumbnailWarning();
    // Leaves the marker for the next opening of the library.
    void missingThumbnailWarningMark();
    void drawCells(NSRect rect, NSRect visible, bool remote, ThumbnailManager *manager, bool *lowRes);
    CGContextRef msGContext = nullptr;  // the context of the current pass
    float _currentAnimationAlpha = 1.0f;
    float msAlpha = 1.0f;  // alpha of the context for the cells
    // Badge art: none is shipped, so nothing is drawn for an empty field.
    Ref<NSImage> mHiddenBadge, mShelvedBadge, msFavoriteBadge, msMovieBadge, msPendingBadge, _infoBadge;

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

    // ---- Inline editors: state

    // ---- Drag and drop: state

    // ---- Cut, copy, paste and manual order: state

    // ---- Stacks in the grid: state

    // ---- Event commands in the grid: state

    // ---- Event open and close animation: state

    // ---- Faces in the grid: state

    // ---- People review mode: state

    // ---- Hidden, flagged and key photos: state

    // ---- Overlay, flip panel and magnifier: state

    // ---- Menu validation, context menus and tooltips: state

    // ---- Fixed header view: state

    // ---- The model's listening ends (never given a handler)
    MessageReceiver mDBMessageReceiver{};
    MessageReceiver mAlbumMessageReceiver{};
};

// ---- Shared helpers
void PhotoViewerUnionItemFrame(const ViewStruct *cell, NSRect *rect);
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
// when the thumbnail cannot be had.
CGImageRef KRRenderCellImage(KRPhotoInfo *photo, bool selected, uint32_t stackKey, NSRect imageRect, int drawType,
                             const void *data, int32_t size, ThumbnailManager *manager, bool drawFrame,
                             bool drawShadow, int interpolation, PhotoViewer *view);
// The decorations of a drawn cell: with `under` only the interpolation;
// after the thumbnail the movie bar, selection ring, badges and text lines.
void KRDrawCellDecorations(ViewStruct *cell, bool under, PhotoViewer *view, bool faceTile);
// The title, rating and keyword lines under a cell.
void KRDrawCellTextLines(ViewStruct *cell, PhotoViewer *view);
// ---- Headers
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
