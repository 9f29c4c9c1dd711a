// What a page element asks of the page that holds it. The print project's
// page implements this; elements keep a plain pointer to it (a page owns its
// elements, never the other way round).
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <vector>

class KRPageElement;
class NSColor;

// The background of a page design as a group element takes it for its fill.
struct KRPageBackgroundFill {
    Ref<NSColor> color, textureColor;
    Ref<NSString> imageName;
    NSSize tileSize{0, 0};
    int blendMode = -1, textureColorBlendMode = -1;
};

class KRPageElementPage {
public:
    virtual ~KRPageElementPage() = default;

    // Coordinates are kept as stored (no rounding to whole points).
    virtual bool precisionAlignmentEnabled() const = 0;
    // A live edit is under way: setters do not mark the project.
    virtual bool isChanging() const = 0;
    // markAsModified of the project that holds the page.
    virtual void markProjectAsModified() = 0;
    // Posts "BookPageContentsChanged" for the page.
    virtual void notifyContentsChanged() = 0;

    // Theme name of the project's template and the page's design, for messages.
    virtual Ref<NSString> templateThemeName() const = 0;
    virtual Ref<NSString> pageDesign() const = 0;
    // The path of a resource of the project's theme (the active theme when the
    // project has none); nil when the theme has no such file.
    virtual Ref<NSString> pathForThemeResource(const Ref<NSString> &name) const = 0;

    // A knob drag makes the page a user-customised page once.
    virtual bool hasBeenAltered() const = 0;
    virtual void makeUserCustomizedPage() = 0;

    virtual NSSize pageSize() const = 0;
    // Binding: the x offset of a right-hand book page, the y offset of a
    // calendar page laid above; (0, 0) elsewhere.
    virtual NSPoint bindingOffset() const = 0;
    virtual bool isCutSheetProduct() const = 0;

    // Linked elements stand on the page as elements of their own, except on
    // transient pages and in prototype projects.
    virtual bool acceptsLinkedElements() const = 0;
    virtual void addElement(const Ref<KRPageElement> &element, bool notify) = 0;
    // An element of the page (or a linked element of one) by name; nil when none.
    virtual KRPageElement *elementNamed(const Ref<NSString> &name) const = 0;
    // The page drops the hole element it remembers (after a variant changed an element).
    virtual void clearHoleElementCache() = 0;
    // The page is the last page of its book.
    virtual bool isLastPage() const = 0;

    // Of the project's template: a text style by name (nil when the theme has
    // none), and a background texture as a layer of the given size for the
    // context (null when the texture cannot be made).
    virtual id textStyleWithName(const Ref<NSString> &name) const = 0;
    // A picture resource of the theme at a size ((0, 0): its own), low
    // resolution or not, owned by the caller; null when the theme has none.
    virtual CGImageRef copyImageResource(const Ref<NSString> &name, NSSize size, bool lowRes) = 0;
    // Precise tiling (cut sheets, templates that ask for it) fills textures through layers.
    virtual bool usesPreciseTiling() const = 0;
    // A resource path made relative to the theme search folders.
    virtual Ref<NSString> relativeResourcePath(const Ref<NSString> &path) const = 0;
    // The project shows the maker's branding on this page; it is a book; its
    // branding is centred on the page.
    virtual bool includesBrandingOnPage() const = 0;
    virtual bool isBookProduct() const = 0;
    virtual bool shouldAdjustBrandingAlignment() const = 0;
    // The path of one of the program's own resources (name and type), nil when none.
    virtual Ref<NSString> pathForApplicationResource(const Ref<NSString> &name, const Ref<NSString> &type) const = 0;
    // Where an element stands in the page's element list.
    virtual int indexOfElement(const KRPageElement *element) const = 0;
    // The hole element of the book's current drop target, or null.
    virtual KRPageElement *dropTargetHoleElement() const = 0;
    virtual CGLayerRef layerForBackgroundTexture(const Ref<NSString> &name, NSSize size, CGFloat scale,
                                                 NSSize tileSize, CGContextRef context) = 0;

    // Draws elements as the page draws its own: each at its place on the page
    // moved by the rectangle's origin (bleed, alpha, scale, selection,
    // resolution code and horizontal flip as for the page).
    virtual void drawElements(const std::vector<Ref<KRPageElement>> &elements, CGContextRef context, NSRect rect,
                              const id &view, bool bleed, CGFloat alpha, CGFloat scale, bool drawSelection,
                              int resolution, bool flipX);

    // ---- What text boxes ask. The defaults stand for a page outside a project.
    // The page and its project as the objects their notifications come from
    // (nil: none; a page without a project has no text notifications).
    virtual const NSObject *notifyingPage() const { return dynamic_cast<const NSObject *>(this); }
    virtual const NSObject *notifyingProject() const { return nullptr; }
    virtual bool isTransient() const { return false; }
    // The project is a theme's prototype; the project's theme is a contact sheet.
    virtual bool projectIsPrototype() const { return false; }
    virtual bool themeIsContactSheet() const { return false; }
    virtual NSInteger pageNumber() const { return 0; }
    virtual bool pageLaysToLeft() const { return false; }
    virtual void setHasCheckedForClipping(bool flag) {}
    // The topmost element at a page point (deep: inside containers too); null when none.
    virtual KRPageElement *elementAtPoint(NSPoint point, CGFloat scale, bool deep) const { return nullptr; }
    // ---- What text boxes being edited ask.
    virtual void addToSelection(const Ref<KRPageElement> &element) {}
    virtual void removeFromSelection(const Ref<KRPageElement> &element) {}
    // setHasUserText of the page's project.
    virtual void setProjectHasUserText(bool flag) {}
    // Where the page's elements are drawn from (binding and flap offsets).
    virtual NSPoint totalElementOriginOffset() const { return {0, 0}; }

    // ---- Masked photo frames.
    // A live change of the page's display is under way.
    virtual bool displayIsChanging() const { return false; }
    // The element the project's drop highlight is on (null: none).
    virtual KRPageElement *dropTargetElement() const { return nullptr; }
    // The photo's full-resolution image is taller than wide.
    virtual bool photoIsPortrait(const id &photo) const { return false; }
    // The background of the theme prototype's page of that design; false without one.
    virtual bool backgroundFillOfPageDesign(const Ref<NSString> &design, KRPageBackgroundFill *fill) const {
        return false;
    }

    // ---- Where a page-sized layer starts.
    virtual bool isCalendarProduct() const { return false; }
    virtual bool pageLaysToRight() const { return false; }
    virtual bool pageLaysAbove() const { return false; }
    virtual CGFloat bindingMargin() const { return 0; }
    // The text the project fills in for a box's raw text of the kinds
    // "LocalizedText", "LinkedText", "LinkedIndexText" and "SmartText" other
    // than the page number; nil when it has none.
    virtual Ref<NSString> filledTextForRawText(const Ref<NSString> &kind, const Ref<NSString> &rawText,
                                               const KRPageElement *element) const {
        return nullptr;
    }
    // ---- Calendars. The defaults stand for a page outside a calendar project.
    // The project starts its weeks on Monday (startDayOfWeek 1).
    virtual bool startsWeekOnMonday() const { return false; }
    // The texts the project's calendar data has for a day (birthdays too when
    // asked); nil when the project has no calendar data.
    virtual Ref<NSArray> calendarEventsForDate(PhotoDate date, bool includingBirthdays) const { return nullptr; }
    virtual bool calendarIncludesBirthdays() const { return false; }
    // The project's first calendar month; kPhotoDateMissing when none.
    virtual PhotoDate calendarBaseDate() const { return kPhotoDateMissing; }
    // Every calendar element of the project's pages but the scrap page, in page order.
    virtual std::vector<KRPageElement *> allCalendarElements() const { return {}; }
    // Marks the page as changing for a live edit (setIsChanging:).
    virtual void setIsChanging(bool flag) {}
    // Adds an element at an index of the page's list; removes one.
    virtual void addElementAtIndex(const Ref<KRPageElement> &element, int index, bool notify) {}
    virtual void removeElement(KRPageElement *element, bool notify) {}
    // Adds an element once the page has finished reading its elements.
    virtual void queueAddElement(const Ref<KRPageElement> &element) {}
    // Moves an element of this page to the project's scrap page (no reflow).
    virtual void moveElementToScrapPage(KRPageElement *element, bool notify) {}
    // A photo's caption (nil when it has none).
    virtual Ref<NSString> captionOfPhoto(const id &photo) const { return nullptr; }
    // Every text element of the page, those inside containers included.
    virtual std::vector<KRPageElement *> allTextElements() const { return {}; }
    // ---- Maps. The defaults stand for a page outside a project.
    // The user is panning the page's view (maps reuse their regions meanwhile).
    virtual bool isPanning() const { return false; }
    // The places (KRMapElementMarker) of the page's photos, or of the whole project's; nil when none.
    virtual Ref<NSArray> mapMarkers(bool ofWholeProject) const { return nullptr; }
    // Every map element of the project, in page order.
    virtual std::vector<KRPageElement *> projectMapElements() const { return {}; }
    // Where a photo was taken, read inside a transaction of the project's
    // library: its city name (the event's when it has none, else empty),
    // latitude and longitude; false (nothing written) for no photo.
    virtual bool placeOfPhoto(const id &photo, Ref<NSString> *name, double *latitude, double *longitude) const {
        return false;
    }
};
