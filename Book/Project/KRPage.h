// One page of a print project: its elements in z-order (index 0 is drawn
// first), its guides, its hole list and the orders holes are filled in, the
// tags tying it to the theme's page designs, its background settings and
// its stored dictionary.
//
// Element dictionaries the element factory cannot read stay with the page
// and are written back at their place in "Elements", "PageNumber" or
// "PreservedText", so that a page read
// and written again loses nothing it did not understand.
#pragma once

#include "Book/Elements/KRGroupElement.h"
#include "Book/Elements/KRPageElement.h"
#include "Location/BookMapServices.h"

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class KRBook;

inline constexpr NSStringConstant BookPageContentsChanged{"BookPageContentsChanged"};
inline constexpr NSStringConstant BookScrapContentsChanged{"BookScrapContentsChanged"};
inline constexpr NSStringConstant BookPageElementsChanged{"BookPageElementsChanged"};
inline constexpr NSStringConstant KRPageSelectionChangedNotification{"KRPageSelectionChangedNotification"};

// What the print-map helpers ask of a page, under names of their own where
// the page's own answers of the same names differ in kind.
class KRPageMapSide : public BookMapPage {
public:
    NSObject *elementAtPoint(NSPoint point, CGFloat scale, bool deep) final { return mapElementAtPoint(point, scale, deep); }
    Ref<NSArray> selection() final { return mapSelection(); }

protected:
    virtual NSObject *mapElementAtPoint(NSPoint point, CGFloat scale, bool deep) = 0;
    virtual Ref<NSArray> mapSelection() = 0;
};

// The page's own `elementAtPoint` and `selection` answer in the page's kinds
// and stand beside the map side's answers of the same names on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
class KRPage : public NSObject, public KRPageElementPage, public KRPageMapSide {
    KR_DECLARE_CLASS(KRPage, NSObject)
public:
    using Elements = std::vector<Ref<KRPageElement>>;

    KRPage();
    ~KRPage() override;
    static Ref<KRPage> initWithBook(KRBook *book, const Elements &elements);
    static Ref<KRPage> initWithDictionary(const Ref<NSDictionary> &dict, KRBook *book);
    // A transient working copy of the page for the project (not notified).
    static Ref<KRPage> initWithPage(KRPage *page, KRBook *book);
    // Becomes a working copy of the source for the project: its designs, background
    // settings, elements (linked copies made again by their sources) and page numbers
    // (the source project's defaults when it has none), inside a library transaction.
    void takeContentsFromPage(KRPage *source, KRBook *book, bool notify);
    void restoreValuesFromDictionary(const Ref<NSDictionary> &dict);
    // A page of group elements (a cut sheet of prints) puts in its place a
    // copy of itself whose every group holds copies of the embedded page's
    // elements, the embedded page sized to the first group (turned when its
    // content lies the other way); the copy takes the embedded page's design
    // and the sum of its hole counts. With reflow the following pages give
    // their photos while there is room. A page outside its project changes nothing.
    void replaceEmbeddedPagesWithPage(KRPage *embedded, bool reflow);

    // ---- Dictionary coding
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict, bool forArchive);
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict);
    // Whether the last reading stopped at a value it could not read.
    bool wasReadInPart() const { return mReadInPart; }

    // ---- Accessors
    bool sizedForCover() const { return mSizedForCover; }
    NSPoint elementOriginOffset() const { return mElementOriginOffset; }
    void setElementOriginOffset(NSPoint p) { mElementOriginOffset = p; }
    KRBook *parent() const;
    void setParent(KRBook *book);
    void setBindingMargin(CGFloat margin) { mBindingMargin = margin; }
    bool isTransient() const override { return mIsTransient; }
    void setIsTransient(bool flag);
    bool isEndingPage() const { return mIsEndingPage; }
    void setIsEndingPage(bool flag) { mIsEndingPage = flag; }
    bool isRotated() const { return mIsRotated; }
    void setIsRotated(bool flag) { mIsRotated = flag; }
    bool canBeRotated() const { return mCanBeRotated; }
    void setHasBeenAltered(bool flag) { mHasBeenAltered = flag; }
    KRPage *enclosingPage() const { return mEnclosingPage; }
    void setEnclosingPage(KRPage *page) { mEnclosingPage = page; }
    Ref<NSString> originalPageDesign() const { return mOriginalPageDesignTag; }
    void setPageDesign(const Ref<NSString> &tag) { mPageDesignTag = tag; }
    void setPageDesign(const Ref<NSString> &tag, bool notify);
    void setOriginalPageDesign(const Ref<NSString> &tag, bool notify);
    void setPageSize(NSSize size) { mPageSize = size; }
    // The new size (turned to the old orientation while pages may rotate), the
    // content scaled by the theme's method and re-centred by methods 4 and 5;
    // a print whose first photo does not suit its hole turns afterwards.
    // Sizes of no width or height, or not finite, scale nothing.
    void setPageSize(NSSize size, bool scaleContent);
    // Width and height exchanged and every element turned, while pages may rotate.
    void rotatePage();
    // Switches element scaling off (for every page) while set.
    static void disableElementScaling(bool flag);
    // Every element and every element of the background page scales; page numbers do not.
    void adjustElementsToHorizontalScale(CGFloat sx, CGFloat sy);
    Ref<NSArray> alternativePageDesigns() const { return mAlternativePageDesigns; }
    void setAlternativePageDesigns(const Ref<NSArray> &tags) { mAlternativePageDesigns = tags; }
    bool favorAlternativePages() const { return mFavorAlternativePages; }
    Ref<NSString> increasedHoleCountPage() const { return mIncreasedHoleCountPage; }
    void setIncreasedHoleCountPage(const Ref<NSString> &t) { mIncreasedHoleCountPage = t; }
    Ref<NSString> decreasedHoleCountPage() const { return mDecreasedHoleCountPage; }
    void setDecreasedHoleCountPage(const Ref<NSString> &t) { mDecreasedHoleCountPage = t; }
    Ref<NSString> rotationPage() const { return mRotationPage; }
    void setRotationPage(const Ref<NSString> &t) { mRotationPage = t; }
    Ref<NSString> backCoverPage() const { return mBackCoverPage; }
    Ref<NSString> pageType() const { return mPageType; }
    void setPageType(const Ref<NSString> &t) { mPageType = t; }
    Ref<NSString> originalPageType() const { return mOriginalPageType; }
    int totalHoleCount() const { return mTotalHoleCount; }
    void setTotalHoleCount(int n) { mTotalHoleCount = n; }
    int frameOption() const { return mFrameOption; }
    void setFrameOption(int i) { mFrameOption = i; }
    int backgroundOption() const { return mBackgroundOption; }
    void setBackgroundOption(int i) { mBackgroundOption = i; }
    Ref<NSString> pageIconName() const { return mPageIconName; }
    const Elements &pageNumberElements() const { return mPageNumberElements; }
    void setPageNumberElements(const Elements &e) { mPageNumberElements = e; }
    const Elements &preservedPageText() const { return mPreservedPageText; }
    void setDisplayIsChanging(bool flag) { mDisplayIsChanging = flag; }
    bool displayIsChanging() const override { return mDisplayIsChanging; }
    void setEditingText(bool flag) { mEditingText = flag; }
    bool editingText() const { return mEditingText; }
    bool hasCheckedForClipping() const { return mHasCheckedForClipping; }
    void setHasCheckedForClipping(bool flag) override { mHasCheckedForClipping = flag; }
    const Elements &elements() const { return mElements; }
    // Whether the page holds stored elements of kinds this program cannot read.
    bool hasUnreadElements() const { return !mUnreadElements.empty(); }
    const Elements &guideElements() const { return mGuideElements; }
    bool isPanning() const override { return mIsPanning; }
    void setIsChanging(bool flag) override;
    void setIsPanning(bool flag);
    Ref<NSMutableSet> allReferencedAssets() const;
    Ref<NSString> description() const override;
    // ---- Background (KRPageBackground.cpp). Blend modes: -1 none; 0 is taken as -1.
    // Method: 0 tile, 1 tile vertically, 2 tile horizontally, 3 scale.
    int backgroundImageMethod() const { return mBackgroundMethod; }
    void setBackgroundMethod(int method) { mBackgroundMethod = method; }
    NSSize backgroundTileSize() const { return {mBackgroundTileWidth, mBackgroundTileHeight}; }
    void setBackgroundTileSize(NSSize size);
    CGFloat backgroundTileRotation() const { return mBackgroundTileRotation; }
    CGFloat backgroundImageAlpha() const { return mBackgroundImageAlpha; }
    void setBackgroundImageAlpha(CGFloat alpha) { mBackgroundImageAlpha = alpha; }
    int backgroundBlendMode() const { return mBackgroundBlendMode; }
    void setBackgroundBlendMode(int mode) { mBackgroundBlendMode = mode == 0 ? -1 : mode; }
    int backgroundTextureColorBlendMode() const { return mBackgroundTextureColorBlendMode; }
    void setBackgroundTextureColorBlendMode(int mode) { mBackgroundTextureColorBlendMode = mode == 0 ? -1 : mode; }
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    // Both colours invalidate the thumbnail.
    void setBackgroundColor(const Ref<NSColor> &color);
    Ref<NSColor> backgroundTextureColor() const { return mBackgroundTextureColor; }
    void setBackgroundTextureColor(const Ref<NSColor> &color);
    Ref<NSString> backgroundImageName() const { return mBackgroundImageName; }
    // The name is kept as a theme-relative resource path, with the method.
    void setBackgroundImageName(const Ref<NSString> &name, int method);
    Ref<NSString> backgroundThumbnailName() const { return mBackgroundThumbnailName; }
    void setBackgroundThumbnailName(const Ref<NSString> &name) { mBackgroundThumbnailName = name; }
    bool mirrorBackgroundHorizontally() const { return mMirrorBackgroundHorizontal; }
    bool mirrorBackgroundVertically() const { return mMirrorBackgroundVertical; }
    Ref<NSDictionary> backgroundVariants() const { return mBackgroundVariants; }
    bool animationIncludesBackground() const { return mAnimationIncludesBackground; }
    KRPage *backgroundPage() const { return mBackgroundPage.get(); }
    Ref<NSString> backgroundPageDesign() const { return mBackgroundPageDesignTag; }
    // The page drawn behind this one: its design becomes the background design, its
    // icon the page icon background, this page its enclosing page, and the elements
    // take their variants for that design.
    void setBackgroundPage(const Ref<KRPage> &page);
    // The background design without a background page object (built again when
    // asked for); the icon, when given, becomes the page icon background; the
    // elements take their variants for it, and with notify the page's contents
    // change is posted (the project is not marked).
    void setBackgroundPageDesign(const Ref<NSString> &tag, const Ref<NSImage> &icon, bool notify);
    // Builds the background page object from the theme prototype's page of the background design.
    void _initializeBackgroundPage();
    // The background page (built when only its design is known) has an empty photo frame.
    bool hasEmptyPhotoBackground();
    // Elements and page numbers take their variants for the background; the
    // background's variant may name another page icon.
    void applyVariantToElementsForBackground(const Ref<NSString> &tag);
    // The group elements take the background of the theme prototype's page of that
    // design, whose icon becomes the page icon background.
    void setBackgroundForGroupElementsFromPageDesign(const Ref<NSString> &tag);
    // The icon of the page's design, loaded from the theme on first use; nil without one.
    Ref<NSImage> pageIcon();
    Ref<NSImage> pageIconBackground() const { return mPageIconBackground; }
    void setPageIconBackground(const Ref<NSImage> &icon) { mPageIconBackground = icon; }
    void clearPageIconBackground() { mPageIconBackground = nullptr; }
    bool backgroundFillOfPageDesign(const Ref<NSString> &design, KRPageBackgroundFill *fill) const override;

    // ---- Kinds, numbering and sides
    bool isCoverPage() const;
    bool isBackCoverPage() const;
    bool isCalendarPage() const;
    bool isScrapAreaPage() const;
    bool isInsideCoverPage() const;
    bool isFrontFlapPage() const;
    bool isBackFlapPage() const;
    bool isFlapPage() const { return isFrontFlapPage() || isBackFlapPage(); }
    bool isFirstInsidePage() const;
    bool isLastInsidePage() const;
    bool isProductComponentPage() const;
    bool isBlankPage() const;
    bool isUserCustomizedPage() const;
    bool isFullPageLayout() const;
    bool hasText() const;
    NSInteger pageNumber() const override;
    bool pageLaysToLeft() const override;
    bool pageLaysToRight() const override;
    bool pageLaysAbove() const override;
    bool pageLaysBelow() const;
    CGFloat bindingMargin() const override;
    NSRect boundingBoxOfElements(const Elements &elements) const;

    // ---- Adding and removing elements
    void addElement(const Ref<KRPageElement> &element, NSInteger index, bool notify);
    void addElement(const Ref<KRPageElement> &element, bool notify) override;
    void addElements(const Elements &elements, bool notify);
    // An art element of the image file at its pixel size, placed at the point;
    // nil when the file is no readable image.
    KRPageElement *addArtElementForImageNamed(const Ref<NSString> &path, NSPoint location);
    // One art element for each file, all at the point, then one more contents change.
    void addElementsForFiles(const Ref<NSArray> &paths, NSPoint location);
    void queueAddElement(const Ref<KRPageElement> &element) override;
    void addQueuedElements();
    void removeElement(const Ref<KRPageElement> &element, bool notify);
    void removeElements(const Elements &elements);
    void removeAllElements();

    // ---- Finding
    KRPageElement *elementAtIndex(NSUInteger index) const;
    // -1 when the element is not in the list.
    int indexOfElement(const KRPageElement *element) const override;
    KRPageElement *elementNamed(const Ref<NSString> &name) const override;
    NSUInteger indexOfPhotoElement(const id &photo) const;
    KRPageElement *elementForPhotoElement(const id &photo) const;
    // A hole of the page holds a photo of the same key.
    bool usesPhoto(const id &photo);
    KRPageElement *elementAtPoint(NSPoint point, CGFloat scale, bool deep) const override;

    // ---- Z-order
    void moveToFront(const Ref<KRPageElement> &element, bool notify);
    void sendToBack(const Ref<KRPageElement> &element, bool notify);
    void moveElementFromIndex(NSInteger from, NSInteger to);

    // ---- The selection, in the order the elements were chosen (KRPageSelection.cpp).
    // Each change posts KRPageSelectionChangedNotification and drops the page image cache.
    const Elements &selection() const { return mSelectedElements; }
    void addToSelection(const Ref<KRPageElement> &element) override;
    void removeFromSelection(const Ref<KRPageElement> &element) override;
    void clearSelection();
    // Every element that is neither locked nor a text element, in z-order.
    void selectAll();
    // The selection sorted by layer, lowest first.
    Elements orderedSelection() const;
    void moveSelectionToFront();
    void sendSelectionToBack();
    // Geometry of the selected elements; each posts BookPageElementsChanged
    // unless the page is changing (flipping the orientation posts nothing).
    void moveSelectedElementsX(CGFloat dx, CGFloat dy);
    void moveElements(const Elements &elements, CGFloat dx, CGFloat dy);
    void panSelectedElementsX(CGFloat dx, CGFloat dy);
    // The pan of a drag: (start + delta) / scale, or delta / scale for elements
    // that pan by deltas; an element turned by exactly 90 or -90 degrees pans
    // along the other axis.
    void setPanForSelectedElementsWithStartingPoint(NSPoint start, NSPoint delta, CGFloat scale);
    // The first selected element's pan times the scale; zero without a selection.
    NSPoint getPanSelectedElement(CGFloat scale) const;
    // Two selected elements become a compound (the upper inside, backed by the
    // lower), three one with the top as overlay; other counts make nothing.
    void makeCompoundElementFromSelection();
    // Each selected compound gives back its parts, photo and overlay moved by 15 points.
    void splitSelectedCompoundElements();
    Ref<NSArray> alternateElementsForSelectedElement() const;
    // Each leaves its other edit modes, takes the zoom and enters pan-and-zoom mode.
    void zoomSelectedElements(CGFloat zoom);
    void rotateSelectedElements(CGFloat degrees);
    void toggleFitOfSelectedElements();
    void toggleMirrorImageOfSelectedElements();
    void flipOrientationOfSelectedElements();
    // Each selected element gives way, at its place and in the selection, to
    // one made from the dictionary, which takes its photo; the old element's
    // dictionary joins the new one's alternates.
    void changeSelectedElementsToElementWithDictionary(const Ref<NSDictionary> &dict);
    // The selected elements themselves; the page posts nothing.
    void setBlendModeOfSelectedElements(int mode);
    void setAlphaOfSelectedElements(CGFloat alpha);
    // Image settings of the selected elements' photos (their hole elements); the page posts nothing.
    void setExposureOfSelectedElements(float value);
    void setContrastOfSelectedElements(float value);
    void setDefinitionOfSelectedElements(float value);
    void setHighlightsOfSelectedElements(float value);
    void setShadowsOfSelectedElements(float value);
    void setSaturationOfSelectedElements(float value);
    void setVibrancyOfSelectedElements(float value);
    void setTemperatureOfSelectedElements(float value);
    void setTintOfSelectedElements(float value);
    void setNoiseOfSelectedElements(float value);
    void setSharpnessScaleOfSelectedElements(float value);
    void setBlackAndWhiteEnabledForSelectedElements(bool flag);
    void setSepiaEnabledForSelectedElements(bool flag);
    void setAntiqueEnabledForSelectedElements(bool flag);
    void setBoostEnabledForSelectedElements(bool flag);
    void setFadeEnabledForSelectedElements(bool flag);
    void setBloomEnabledForSelectedElements(bool flag);
    void setGloomEnabledForSelectedElements(bool flag);
    void setPosterizeEnabledForSelectedElements(bool flag);
    void removeEffectsFromSelectedElements();
    void resetAdjustmentsOfSelectedElements();
    // ---- Arranging the selected elements (KRPageAlignment.cpp); none posts a
    // notification but the division's adding of its segments.
    // The selection sorted by location x, smallest first, and by location y, largest first.
    Elements xOrderedSelection() const;
    Elements yOrderedSelection() const;
    // The outer elements stay, the others are spaced evenly (more than two selected).
    void distributeSelectedElementsVertically();
    void distributeSelectedElementsHorizontally();
    // Centred on the tallest (widest) selected element.
    void alignSelectedElementsInRow();
    void alignSelectedElementsInColumn();
    // Every selected element moves to the outermost edge of them all.
    void bottomAlignSelectedElements();
    void topAlignSelectedElements();
    void leftAlignSelectedElements();
    void rightAlignSelectedElements();
    // The first selected element's height (width) for every other one.
    void makeSelectedElementsEqualHeight();
    void makeSelectedElementsEqualWidth();
    // Each selected element is cut into count segments with the gap between
    // them, a stack along y (horizontally) or a row along x (vertically); the
    // new segments join the page and the selection.
    void horizontallyDivideSelectedElementsIntoSegments(int count, float gap);
    void verticallyDivideSelectedElementsIntoSegments(int count, float gap);

    // ---- Holes
    const std::vector<KRPageElement *> &holeElements();
    void clearHoleElementCache() override { mHoleElements.reset(); }
    std::vector<KRPageElement *> holeElementsIncludingBackground();
    std::vector<KRPageElement *> orderedHoleElements();
    std::vector<KRPageElement *> wildcardHoleElements() const;
    KRPageElement *nextHole();
    bool hasEmptyHole() const;
    int emptyHoleCount() const;
    void createHoles();
    void createHoleForElement(KRPageElement *element);
    // Empties the elements' photo slots; with toScrap a copy of each hole first
    // goes to the project's scrap page.
    void makeHolesForElements(const Elements &elements, bool toScrap);
    Ref<NSArray> holeOrder() const { return mHoleOrder; }
    bool shouldReverseHoleOrder() const { return mReverseHoleOrder; }
    void setShouldReverseHoleOrder(bool flag) { mReverseHoleOrder = flag; }

    // ---- Queries by kind (z-order)
    bool hasGroupElements() const;
    Elements groupElements() const;
    Elements calendarElements() const;
    // The map elements; a compound element showing a map gives its map in its place.
    Elements allMapElements() const;
    // Of those, the maps of the whole project's places and the page maps (the places of the page's photos).
    Elements bookMapElements() const;
    Elements pageMapElements() const;
    Elements gridElements() const;
    // Every grid of the page takes the rows and columns (neither below 1).
    void adjustGridElementRows(int rows, int columns);
    Elements allPageElements() const;
    Elements vectorElements() const;
    Elements animatedElements() const;
    Elements nonAnimatedElements() const;
    // The text boxes in page order, linked copies only with the flag and none
    // of a fully transparent colour of their own; grids, cells and groups give
    // every text box they hold.
    Elements textElements(bool includeLinked) const;
    // The unlocked text boxes of the special-purpose kind asked for; linked
    // copies with includeLinked, or with includeEditedLinked those holding
    // the user's text.
    Elements editableTextElements(bool includeLinked, bool includeEditedLinked, bool specialPurposeOnly) const;
    Elements editableTextElements(bool includeLinked, bool specialPurposeOnly) const {
        return editableTextElements(includeLinked, false, specialPurposeOnly);
    }

    // ---- Carried over when the page takes another design
    // Each hole showing a photo takes the zoom, centre and turn of the first
    // given element showing the same photo.
    void copyPanAndZoomFromElements(const std::vector<Ref<KRPageElement>> &elements);
    // The given texts go into the page's editable boxes in order, linked ones
    // into its linked boxes; what finds no box (or a box of the other
    // special-purpose kind) is kept as the page's preserved text.
    void copyTextFromTextElements(const Elements &sources, bool copyFormatting, bool copyAlignment);
    void copyTextFromTextElements(const Elements &sources, bool copyFormatting) {
        copyTextFromTextElements(sources, copyFormatting, copyFormatting);
    }
    // The calendar elements take the data of the given ones, by position.
    void copyDataFromCalendarElements(const Elements &others);
    // Each page map among the page's elements starts afresh.
    void resetPageMap();
    // The page's maps are told new regions were loaded.
    void markMapElementsForUpdate();
    // The page's own maps (no linked copies) the user did not alter: reset with the flag, else centred on their markers.
    void recenterMapElements(bool reset);

    // ---- Checks before printing
    // A text box or calendar of the page shows clipped text.
    bool hasClippedText() const;
    bool hasLowQualityImages();
    // A photo whose full-size image no longer has the size its hole recorded is put in afresh.
    void resizedImageCheck();

    // ---- Text of a converted old-format page: the page's text blocks (the
    // info's array under the page's index) go into its text boxes in order,
    // the first of two or more boxes in the title font, the others in the
    // body font ("title_font", "text_font").
    void copyLegacyBookInfo(const Ref<NSDictionary> &info, NSUInteger pageIndex);

    // ---- Drawing (resolution codes: 0 thumbnails, 1 editing, 2 production, 3 printing,
    // 4 slideshow scenes, 5 the vector overlay)
    // Background, elements, selection and page numbers into the context; the
    // rectangle is what is drawn (it grows by each element drawn), the bleed in points.
    void fillPageContext(CGContextRef context, NSRect rect, const id &view, CGFloat bleed, CGFloat alpha,
                         CGFloat scale, bool drawSelection, int resolution);
    void drawElements(const Elements &elements, CGContextRef context, NSRect &rect, const id &view, CGFloat bleed,
                      CGFloat alpha, CGFloat scale, bool drawSelection, int resolution, bool flipX);
    // Cut lines outside the drawn content, level with the edges of every group element shown.
    void _drawCropMarksInContext(CGContextRef context, CGFloat scale);
    // The selected elements' selection, those drawn above their element or those drawn behind it.
    void drawSelectionInContext(CGContextRef context, CGFloat scale, bool aboveElements);
    // Flap pages centre their elements on the flap.
    NSPoint elementFlapTranslation() const;
    NSPoint totalElementOriginOffset() const override;
    bool backgroundDrawingDisabled() const { return mBackgroundDrawingDisabled; }
    void setBackgroundDrawingDisabled(bool flag) { mBackgroundDrawingDisabled = flag; }
    Ref<NSString> suppressedElementsTag() const { return mElementSuppressionTag; }
    void setSuppressedElementsTag(const Ref<NSString> &tag) { mElementSuppressionTag = tag; }
    CGFloat minimumAnimatedSceneDuration() const { return mMinAnimatedSceneDuration; }
    CGFloat animatedSceneDurationFactor() const { return mAnimatedSceneDurationFactor; }
    bool includeBackgroundInAnimation() const { return mAnimationIncludesBackground; }
    // Where the drawn elements reach, as the last drawing found it (left, bottom, right, top).
    NSRect cropExtents() const {
        return {{mLeftCropExtent, mBottomCropExtent},
                {mRightCropExtent - mLeftCropExtent, mTopCropExtent - mBottomCropExtent}};
    }

    // ---- Page image cache: the page as drawn for one view, drawn instead while the display changes
    CGLayerRef pageImageCache() const { return mPageImageCache; }
    // Redraws the cache for the view (nothing for a view of no size).
    void updatePageImageCacheForView(const id &view, CGFloat bleed, CGFloat alpha, CGFloat scale, bool drawSelection,
                                     int resolution);
    void _clearPageImageCache();

    // ---- Text overlay (may run on any thread)
    // Draws the text of the page's text boxes and page numbers into an image
    // that holds the rest of the page: page points times the scale, moved by
    // the offset (image pixels, y up). A theme prototype shows its body text as
    // grey bars. The texts and their layouts are fetched on the main thread.
    void drawTextAtScale(CGFloat scale, NSImage *image, NSPoint offset);

    // ---- Thumbnail (may be asked from any thread)
    // The page's thumbnail: redrawn at the wanted size when marked dirty or when both
    // sides are wanted larger; while a redraw runs, the current one (perhaps none) at
    // once. After a redraw the callback gets the new thumbnail.
    Ref<NSImage> thumbnail(NSRect wanted, KRPage *overridePage, const std::function<void(NSImage *)> &callback);
    void invalidateThumbnail();
    bool thumbnailIsDirty() const;
    // The thumbnail as TIFF data; nil without one.
    Ref<NSData> thumbnailTIFF() const;

    // The page design's consistency with its project and theme: one line per
    // problem appended to the report; every check and every element runs.
    bool validate(const Ref<NSMutableString> &report);

    // ---- Lifecycle
    void unloadCachedObjects();
    // Every element and page-number element prepares for release.
    void prepareForDealloc();
    static void _prepareElementsForDealloc(const Elements &elements);
    // The selection, hole cache, elements and page-number elements go.
    void _releaseElements();
    void releasePageNumberElements() { mPageNumberElements.clear(); }

    // ---- What elements ask of their page
    // The page's own flag, else the theme's.
    bool precisionAlignmentEnabled() const override;
    // ---- Alignment hints and guides (KRPageHints.cpp). Hint lines of the
    // element against the others (0: no line); near edges (3 points) also
    // set the first selected element's snap edges, unless only exact lines are asked.
    KRPageElementEdges alignmentHintsForElement(KRPageElement *element, bool exact);
    // The first guide of that direction within its snap range of the element; none when none is.
    KRPageElement *nearestVerticalGuideToElement(const KRPageElement &element) const;
    KRPageElement *nearestHorizontalGuideToElement(const KRPageElement &element) const;
    // Elements meeting the rectangle: the page keeps no such index, so none.
    Elements elementsIntersectingRect(NSRect) const { return {}; }
    bool isChanging() const override { return mIsChanging; }
    void markProjectAsModified() override;
    void notifyContentsChanged() override { _notify(BookPageContentsChanged); }
    Ref<NSString> templateThemeName() const override;
    Ref<NSString> pageDesign() const override { return mPageDesignTag; }
    Ref<NSString> pathForThemeResource(const Ref<NSString> &name) const override;
    bool hasBeenAltered() const override { return mHasBeenAltered; }
    // The page becomes a design of its own ("KRPage-CustomPage_<number>" of the
    // type "KRPage-CustomPageType"), its former design and type kept as the original.
    void makeUserCustomizedPage() override;
    // A customized page goes back to its original design of the theme.
    void revertToOriginal();
    // Each photo frame is replaced by the master at the frame's place, keeping its
    // photo, pan, zoom, adjustments and shape; frames that ignore masters stay.
    void applyFrameMasterToElements(const Ref<NSMutableDictionary> &master);
    NSSize pageSize() const override;
    NSPoint bindingOffset() const override;
    bool isCutSheetProduct() const override;
    bool acceptsLinkedElements() const override { return !mIsTransient; }
    bool isLastPage() const override;
    id textStyleWithName(const Ref<NSString> &name) const override;
    CGImageRef copyImageResource(const Ref<NSString> &name, NSSize size, bool lowRes) override;
    bool usesPreciseTiling() const override { return false; }
    Ref<NSString> relativeResourcePath(const Ref<NSString> &path) const override;
    bool includesBrandingOnPage() const override;
    bool isBookProduct() const override { return isBook(); }
    bool shouldAdjustBrandingAlignment() const override { return false; }
    Ref<NSString> pathForApplicationResource(const Ref<NSString> &name, const Ref<NSString> &type) const override;
    KRPageElement *dropTargetHoleElement() const override;

    // ---- What text boxes and photo frames ask of the page's project.
    // The project as the object its notifications come from; nil without one.
    const NSObject *notifyingProject() const override;
    bool projectIsPrototype() const override;
    bool themeIsContactSheet() const override;
    bool isCalendarProduct() const override;
    // The project's calendar answers: its first weekday and first month, its
    // calendar elements, and the texts of its calendar data for a day.
    bool startsWeekOnMonday() const override;
    PhotoDate calendarBaseDate() const override;
    std::vector<KRPageElement *> allCalendarElements() const override;
    bool calendarIncludesBirthdays() const override;
    Ref<NSArray> calendarEventsForDate(PhotoDate date, bool includingBirthdays) const override;
    // The text the project fills in for a box's raw text: "LocalizedText" the
    // theme's string for it (the raw text when the theme has none),
    // "LinkedText" the caption of the page's first photo and "LinkedIndexText"
    // that of its photo at the index the raw text counts from 1, both while
    // the project shows captions; nil for other kinds and values.
    Ref<NSString> filledTextForRawText(const Ref<NSString> &kind, const Ref<NSString> &rawText,
                                       const KRPageElement *element) const override;
    KRPageElement *dropTargetElement() const override;
    // The photo's full-size image, turned upright, is taller than wide.
    bool photoIsPortrait(const id &photo) const override;
    CGLayerRef layerForBackgroundTexture(const Ref<NSString> &name, NSSize size, CGFloat scale, NSSize tileSize,
                                         CGContextRef context) override;

    // ---- What maps and text boxes being edited ask of the page
    // The places of the page's photos (ofWholeProject: of the project's); nil when none.
    Ref<NSArray> mapMarkers(bool ofWholeProject) const override;
    // The places of the photos in the page's holes: one marker a place name
    // (a later photo replaces an earlier one), in order of the hole list;
    // nil when the page has no holes.
    Ref<NSArray> mapMarkers();
    std::vector<KRPageElement *> projectMapElements() const override;
    bool placeOfPhoto(const id &photo, Ref<NSString> *name, double *latitude, double *longitude) const override;
    BookMapTemplate *bookTemplate() override;
    void setProjectHasUserText(bool flag) override;
    // Every page that has not looked for clipped text does so now: each text
    // box of a page of some size checks whether its text fits.
    void checkForClipping();

    // Posts the notification for this page when the project reports changes
    // (and marks the project modified); otherwise nothing.
    void _notify(const Ref<NSString> &name);

protected:
    NSObject *mapElementAtPoint(NSPoint point, CGFloat scale, bool deep) override;
    Ref<NSArray> mapSelection() override;

private:
    friend struct KRPageCoding;
    NSInteger index() const;
    NSInteger pageCount() const;
    bool isBook() const;
    bool isHardcover() const;
    bool isHoleCapable(const KRPageElement &e) const { return e.hasEmptyHole() || e.canCreateHole(); }
    void insertElement(const Ref<KRPageElement> &element, NSUInteger index);
    void removeFromLists(const KRPageElement *element);
    NSUInteger _indexOfFirstForegroundElement() const;
    struct UnreadElement;
    // Elements of stored dictionaries for this page; those the factory cannot read go to `unread`.
    Elements loadElementDictionaries(const Ref<NSArray> &list, std::vector<UnreadElement> &unread);
    void takeBackgroundFrom(const KRPage &source);
    void preserveText(const Ref<KRPageElement> &source);
    bool shouldRotateForPhoto(NSSize size);
    void moveElementsToCentre(NSSize area);
    void takePageNumbersFrom(const KRPage &source);
    void _drawInContext(CGContextRef context, NSRect rect, const id &view, CGFloat bleed, CGFloat alpha,
                        CGFloat scale, bool drawSelection, int resolution);
    // The theme's rendering of the background image over the area, at the image alpha.
    void drawBackgroundImage(CGContextRef context, NSRect area, bool lowRes);
    void drawPagePositionPaths(CGContextRef context, NSRect rect, CGFloat scale);
    void drawBackground(CGContextRef context, NSRect rect, NSRect area, const id &view, CGFloat bleed, CGFloat alpha,
                        CGFloat scale, int resolution);
    void drawElement(KRPageElement &e, CGContextRef context, NSRect frame, CGFloat bleed, const id &view,
                     CGFloat alpha, CGFloat scale, bool drawSelection, int resolution);
    void _rebuildThumbnailWithOverridePage(KRPage *page);
    void divideSelectedElements(int count, float gap, bool alongY);
    // The thumbnail read from stored TIFF data; none when it does not read.
    void takeThumbnailTIFF(const Ref<NSData> &data);
    void drawPageImageCache(CGContextRef context, const id &view, CGFloat bleed, CGFloat alpha, CGFloat scale);
    void drawPageNumbers(CGContextRef context, NSRect &rect, const id &view, CGFloat bleed, CGFloat alpha,
                         CGFloat scale, bool drawSelection, int resolution);
    // A dictionary the factory did not read, and its place in its stored list.
    struct UnreadElement {
        NSUInteger position;
        Ref<NSDictionary> dict;
    };

    bool mSizedForCover = false;
    NSPoint mElementOriginOffset{0, 0};
    // Not owned: a page the project no longer holds (a transient one, or one
    // a view still shows) finds no project once the project is gone.
    KRWeak<KRBook> mParent;
    NSSize mPageSize{0, 0};
    CGFloat mBindingMargin = 0;
    Ref<NSString> mPageDesignTag, mOriginalPageDesignTag, mBackgroundPageDesignTag;
    Ref<KRPage> mBackgroundPage;
    Ref<NSString> mElementSuppressionTag;
    Ref<NSArray> mAlternativePageDesigns;
    bool mFavorAlternativePages = false;
    Ref<NSString> mIncreasedHoleCountPage, mDecreasedHoleCountPage, mRotationPage, mBackCoverPage;
    Elements mElements;
    std::optional<std::vector<KRPageElement *>> mHoleElements;
    Elements mGuideElements;
    std::vector<UnreadElement> mUnreadElements, mUnreadPageNumbers, mUnreadPreservedText;
    Ref<NSString> mPageType, mOriginalPageType;
    int mTotalHoleCount = 0;
    bool mReverseHoleOrder = false;
    Ref<NSArray> mHoleOrder;
    Elements mSelectedElements;
    Ref<NSString> mBackgroundImageName;
    CGFloat mBackgroundImageAlpha = 1;
    bool mMirrorBackgroundHorizontal = false, mMirrorBackgroundVertical = false;
    Ref<NSString> mPageIconName;
    Ref<NSImage> mPageIcon;            // loaded on demand from mPageIconName
    Ref<NSImage> mPageIconBackground;  // the background design's icon
    Ref<NSString> mBackgroundThumbnailName;
    CGFloat mBackgroundTileWidth = 0, mBackgroundTileHeight = 0, mBackgroundTileRotation = 0;
    int mBackgroundMethod = 0;
    Ref<NSColor> mBackgroundColor, mBackgroundTextureColor;
    int mBackgroundTextureColorBlendMode = -1, mBackgroundBlendMode = -1;
    bool mIsChanging = false, mIsPanning = false, mDisplayIsChanging = false, mEditingText = false;
    bool mIsTransient = false;
    bool mReadInPart = false;
    bool mIsEndingPage = false;
    bool mIsRotated = false;
    bool mCanBeRotated = true;
    int mFrameOption = 0;
    int mBackgroundOption = -1;
    Ref<NSDictionary> mBackgroundVariants;
    bool mPrecisionAlignment = false;
    Elements mPageNumberElements;
    bool mHasPageNumberList = false;
    Elements mPreservedPageText;
    bool thumbIsDirty = false;
    KRPage *mEnclosingPage = nullptr;
    Elements mQueuedElementAddArray;
    bool mHasCheckedForClipping = false;
    bool mHasBeenAltered = false;
    CGFloat mMinAnimatedSceneDuration = 0, mAnimatedSceneDurationFactor = 1;
    bool mAnimationIncludesBackground = true;
    bool mBackgroundDrawingDisabled = false;
    CGLayerRef mPageImageCache = nullptr;
    // The thumbnail and its flags, under the lock; each redraw makes a new image.
    mutable std::mutex mThumbGenLock;
    Ref<NSImage> mThumbnail;
    NSSize mThumbnailSize{0, 0};
    bool mIsGeneratingThumb = false;
    CGFloat mLeftCropExtent = 0, mRightCropExtent = 0, mTopCropExtent = 0, mBottomCropExtent = 0;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

