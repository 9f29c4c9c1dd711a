// What the print-map helpers (markers, title, region labels, region loading
// and rendering) use of a print project's map: its element, page, template
// and style, and the map's regions. The print project's page elements
// implement these; the regions' class side is installed with
// BookMapSetRegions.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

#include <cstdint>
#include <optional>
#include <vector>

class BookMapElement;
class KRLibraryStore;
class KRMapElementMarker;
class KRMapRegionLabel;
class NSUndoManager;
class NSView;

// The theme of the page's project.
class BookMapTemplate {
public:
    virtual ~BookMapTemplate() = default;
    // The product code (8 and 14 are the medium books).
    virtual int32_t productTypeCode() const = 0;
    // An image resource of the theme; nil when it has none of that name.
    virtual Ref<NSImage> imageResourceNamed(const Ref<NSString> &name, NSSize size, bool useLowRes) = 0;
};

// The page a map lies on.
class BookMapPage {
public:
    virtual ~BookMapPage() = default;
    virtual bool pageLaysToRight() const = 0;
    virtual bool pageLaysToLeft() const = 0;
    // The element at a point of the page (nullptr when none).
    virtual NSObject *elementAtPoint(NSPoint point, CGFloat scale, bool deep) = 0;
    // The theme of the page's project (nullptr when it has none).
    virtual BookMapTemplate *bookTemplate() = 0;
    // The page's selected elements, in selection order.
    virtual Ref<NSArray> selection() = 0;
};

// A compound element (a photo or map with its overlay and backing).
class BookMapCompoundElement {
public:
    virtual ~BookMapCompoundElement() = default;
    virtual NSObject *primaryElement() = 0;
};

// The font and size a style's text style gives a page.
struct BookMapTextStyle {
    Ref<NSFont> font;
    CGFloat size = 0;
};

// The element style of a map (colours nil when the style has none).
class BookMapStyle {
public:
    virtual ~BookMapStyle() = default;
    virtual CGFloat radius() const = 0;
    virtual Ref<NSColor> fillColor() const = 0;
    virtual Ref<NSColor> strokeColor() const = 0;
    virtual CGFloat strokeWidth() const = 0;
    virtual Ref<NSColor> textColor() const = 0;
    virtual Ref<NSColor> textStrokeColor() const = 0;
    virtual CGFloat textStrokeWidth() const = 0;
    virtual std::optional<BookMapTextStyle> textStyleForPageRef(BookMapPage *page) const = 0;
    virtual CGFloat textBackgroundPadding() const = 0;
    virtual Ref<NSColor> textBackgroundColor() const = 0;
    virtual Ref<NSColor> textBackgroundStrokeColor() const = 0;
    virtual CGFloat textBackgroundStrokeWidth() const = 0;
    virtual CGFloat outerStrokeWidth() const = 0;
    // Paints the path with the style's fill, gradient or texture.
    virtual void drawPath(CGPathRef path, CGRect gradientRect, CGContextRef context, BookMapElement *element,
                          bool includeFoundation, CGFloat scale, CGPoint tileOrigin, bool closedPath, bool lowRes) = 0;
};

// One land region of the maps.
class BookMapRegion {
public:
    virtual ~BookMapRegion() = default;
    virtual int32_t identifier() const = 0;
    // The region's outline at the map's scale (owned by the region).
    virtual CGPathRef scaledPath() = 0;
    virtual bool wasVisited() const = 0;
};

// The map element of a page.
class BookMapElement {
public:
    virtual ~BookMapElement() = default;
    virtual BookMapPage *parent() = 0;
    virtual NSRect drawingRect(CGFloat scale) = 0;
    virtual bool isPageMap() const = 0;
    // Markers.
    virtual bool markerTextIsHidden() const = 0;
    // The markers (KRMapElementMarker) drawn so far in the current pass.
    virtual Ref<NSArray> drawnMarkers() = 0;
    // Title.
    virtual Ref<NSString> title() const = 0;
    virtual NSPoint titleInset() const = 0;
    virtual Ref<NSString> titleAlignment() const = 0;
    virtual CGFloat titleChisel() const = 0;
    virtual CGFloat titleRadius() const = 0;
    virtual Ref<NSString> titleBannerImage() const = 0;
    virtual NSSize titleBannerImageSize() const = 0;
    // Region labels: the override for a region (1 up, 2 down) or nil; the suppression of region text.
    virtual Ref<NSNumber> overrideForRegion(BookMapRegion *region) = 0;
    virtual bool regionTextIsSuppressed() const = 0;
    virtual void setRegionTextIsSuppressed(bool suppressed) = 0;
    // Rendering.
    virtual NSLocking &renderingLock() = 0;
    virtual void compositeIntoContext(CGContextRef context, CGFloat distanceScale, CGFloat scale, CGRect fillRect,
                                      int32_t resolution, bool lowRes) = 0;
    virtual void setRenderingComplete(bool complete) = 0;
    virtual void clearElementCache(bool clear) = 0;
    // Editing: the places (KRMapElementMarker, in order), title and lines.
    virtual Ref<NSMutableArray> markers() = 0;
    virtual void addMarker(const Ref<KRMapElementMarker> &marker) = 0;
    virtual void removeMarker(KRMapElementMarker *marker) = 0;
    virtual void moveMarkerFrom(NSInteger from, NSInteger to) = 0;
    virtual void setTitle(const Ref<NSString> &title) = 0;
    virtual bool connectMarkers() const = 0;
    virtual void setConnectMarkers(bool connect) = 0;
    // The centre (x longitude, y latitude) and the kilometres across.
    virtual NSPoint centerCoordinates() const = 0;
    virtual CGFloat distanceScale() const = 0;
    virtual void clearVisibleMarkerCache() = 0;
    virtual void recalculateTransposedLongitudes() = 0;
    virtual void centerMapOnMarkers() = 0;
    virtual void setLoadNewRegions(bool load) = 0;
};

// What the map's HUD asks of the print project editor. The editor's NSObject
// side also answers the zoom slider's "beginAdjustElementZoom:",
// "adjustElementZoom:" and "endAdjustElementZoom:", and may answer
// "HUDWillClose:".
class BookMapEditor {
public:
    virtual ~BookMapEditor() = default;
    virtual BookMapPage *currentPage() = 0;
    virtual NSRect screenRectForElement(BookMapElement *element) = 0;
    // Records the page's state for undo under the (localized) action name.
    virtual void registerUndoForPage(BookMapPage *page, const Ref<NSString> &actionName) = 0;
    virtual NSUndoManager *undoManager() = 0;
    // The book view's view of the page (nullptr when it shows none).
    virtual NSView *pageViewForPage(BookMapPage *page) = 0;
    // The library whose place records the project's places use.
    virtual KRLibraryStore *library() = 0;
};

// The class side of the regions: the registered regions and their labels.
class BookMapRegions {
public:
    virtual ~BookMapRegions() = default;
    virtual BookMapRegion *regionWithIdentifier(int32_t identifier) { return nullptr; }
    // Makes a region from an outline (x longitude, y latitude) and registers it under the identifier.
    virtual void addRegion(int32_t identifier, const Ref<NSString> &name, int32_t type, std::vector<NSPoint> data,
                           NSRect bounds) {}
    virtual bool labelsLoaded() { return false; }
    virtual void addLabel(const Ref<KRMapRegionLabel> &label) {}
    virtual BookMapRegion *regionContainingLatitude(double latitude, double longitude, bool fuzzy) { return nullptr; }
    virtual void setRegionsBeingLoaded(bool loading) {}
};
void BookMapSetRegions(BookMapRegions *regions);
// The installed regions (a set with none while no print project is there).
BookMapRegions &BookMapRegionTable();

// An object's NSObject side, for identity, retaining and notifications (nil when it has none).
template <class T>
Ref<NSObject> BookMapObject(T *object) {
    return Ref<NSObject>(dynamic_cast<NSObject *>(object));
}
