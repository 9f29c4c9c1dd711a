// PhotoViewer status drawing: the damaged-thumbnail warning that the first
// drawing pass asks for, and the marker file that requests it. The marker
// lies directly in the library folder and is reached through that folder's
// descriptor only.
#include "Browser/grid/PhotoViewer.h"

#include "DB/ImageDB.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "images/ThumbnailManager.h"
#include "Album/Album.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/EtchedText.h"
#include "platform/Graphics/NSFont.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kMarkerName = "AskThumbRebuild";
constexpr const char *kMarkerTempName = ".AskThumbRebuild.new";

kr::fs::FileDescriptor openLibraryFolder(ImageDB *db) {
    if (!db || !db->root()) return kr::fs::FileDescriptor();
    return kr::fs::openFolder(db->root()->fileSystemRepresentation());
}

bool markerExists(int folder) {
    struct stat st;
    return fstatat(folder, kMarkerName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

void PhotoViewer::missingThumbnailWarning() {
    ImageDB *db = mgCurrentDB.get();
    if (mNeedMissingThumbnailWarning == -1) {
        kr::fs::FileDescriptor folder = openLibraryFolder(db);
        // The marker is a request, read once: it goes as soon as it is seen.
        if (folder && markerExists(folder.get()) && unlinkat(folder.get(), kMarkerName, 0) == 0)
            mNeedMissingThumbnailWarning = 1;
        else
            mNeedMissingThumbnailWarning = 0;
    }
    if (mNeedMissingThumbnailWarning != 1) return;
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    NSWindow *w = window();
    const bool canAsk = !(w && w->attachedSheet()) && db && !db->isTemporary() && !db->isMounted();
    if (!canAsk) {
        if (manager && manager->isRunningRebuild()) mNeedMissingThumbnailWarning = 0;
        return;
    }
    if (mHaveDoneMissingThumbnailWarning) return;
    mHaveDoneMissingThumbnailWarning = true;
    const NSInteger answer = NSRunAlertPanel(StringUtil::localizedString("GenericWarnTitle"_ns),
                                             StringUtil::localizedString("ThumbnailCacheDamagedMessage"_ns),
                                             StringUtil::localizedString("OK"_ns),
                                             StringUtil::localizedString("RebuildNow"_ns), nullptr);
    if (answer == NSAlertAlternateReturn && manager) manager->checkThumbCaches2(true);
}

void PhotoViewer::missingThumbnailWarningMark() {
    if (mHaveWrittenMissingThumbnailWarning || mNeedMissingThumbnailWarning != 0) return;
    ImageDB *db = mgCurrentDB.get();
    kr::fs::FileDescriptor folder = openLibraryFolder(db);
    if (!folder || markerExists(folder.get())) return;
    // Its content is its own path, written aside and then moved in place.
    const std::string content = std::string(db->root()->fileSystemRepresentation()) + "/" + kMarkerName;
    const int fd = openat(folder.get(), kMarkerTempName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    ::close(fd);
    if (written && kr::fs::renameNoReplaceAt(folder.get(), kMarkerTempName, folder.get(), kMarkerName))
        mHaveWrittenMissingThumbnailWarning = true;
    else
        unlinkat(folder.get(), kMarkerTempName, 0);
}

// ---- Date header rows

namespace {

void fillRoundedRect(CGContextRef ctx, NSRect r, CGFloat radius) {
    CGMutablePathRef path = KRCreateRoundedRectPath(r, radius);
    CGContextAddPath(ctx, path);
    CGContextFillPath(ctx);
    CGPathRelease(path);
}

bool isViewFirstResponder(PhotoViewer *view) {
    NSWindow *w = view->window();
    return w && w->firstResponder() == view;
}

Ref<NSString> dateHeaderText(PhotoViewer *view, uint16_t kind, int32_t year, int32_t month, int32_t day) {
    if (kind & kViewStructYear) return CalendarInfoYearString(year, nullptr);
    if (kind & kViewStructMonth) return CalendarInfoMonthYearString(month, year, nullptr);
    if (!view->mLongDateFormatter) return nullptr;
    struct tm t = {};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_isdst = -1;
    const time_t seconds = mktime(&t);  // 00:00:00 in the default time zone
    if (seconds == time_t(-1)) return nullptr;
    return view->mLongDateFormatter->stringFromDate(
        NSDate::dateWithTimeIntervalSinceReferenceDate(double(seconds) - 978307200.0));
}

NSImage *disclosureFor(PhotoViewer *view, const ViewStruct *cell) {
    const bool selected = cell->state & kViewStateSelected, pressed = cell->state & kViewStateTrianglePressed,
               open = cell->state & kViewStateOpen;
    if (selected) {
        if (pressed) return (open ? view->msDisclosureWhiteOpenN : view->msDisclosureWhiteClosedN).get();
        return (open ? view->msDisclosureWhiteOpenH : view->msDisclosureWhiteClosedH).get();
    }
    if (pressed) return (open ? view->msDisclosureOpenN : view->msDisclosureClosedN).get();
    return (open ? view->msDisclosureOpenH : view->msDisclosureClosedH).get();
}

}  // namespace

void KRDrawDateHeaderRow(ViewStruct *cell, PhotoViewer *view) {
    if (!cell || !view || !view->msGContext) return;
    CGContextRef ctx = view->msGContext;
    const NSRect r = cell->imageRect;
    const CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width;
    const int32_t year = int32_t(cell->key / 1024), month = int32_t((cell->key / 64) % 16),
                  day = int32_t(cell->key % 64);
    NSColor *fill = (cell->kind & kViewStructYear)    ? view->msYearBackgroundColor.get()
                    : (cell->kind & kViewStructMonth) ? view->msMonthBackgroundColor.get()
                                                      : view->msDayBackgroundColor.get();
    if (fill) {
        fill->setFill();
        CGContextFillRect(ctx, r);
    }
    const bool selected = cell->state & kViewStateSelected;
    CGFloat bubbleGrey = 1;
    if (selected) {
        if (isViewFirstResponder(view)) CGContextSetRGBFillColor(ctx, 0.25390625, 0.55078125, 0.8984375, 1);
        else CGContextSetRGBFillColor(ctx, 0.678, 0.733, 0.82, 1);
        fillRoundedRect(ctx, r, 5);
    } else {
        const CGFloat g = view->msBackgroundColor ? view->msBackgroundColor->greenComponent() : 0;
        bubbleGrey = g > 0.5 ? g - 0.3 : g + 0.3;
        if (y != 0) {
            CGContextSetGrayFillColor(ctx, bubbleGrey, 1);
            CGContextFillRect(ctx, CGRectMake(x + 6, y, w - 12, 1));
        }
    }
    if (cell->state & kViewStateDropTarget) {
        CGContextSaveGState(ctx);
        CGContextSetRGBFillColor(ctx, 0, 0, 1, 0.5);
        CGContextFillRect(ctx, KRFloorRect(r));
        CGContextRestoreGState(ctx);
    }
    const CGFloat calendarWidth = view->msCalImageSmallSize.width;
    const CGFloat indent = (month != 0 ? calendarWidth + 6 : 0) + (day != 0 ? calendarWidth + 6 : 0);
    if (NSImage *triangle = disclosureFor(view, cell))
        triangle->compositeToPoint(NSMakePoint(x + indent + 5, y + 10 + view->msDiclosureHeight),
                                   NSCompositeSourceOver);
    if (view->msCalImageSmall)
        view->msCalImageSmall->compositeToPoint(
            NSMakePoint(x + indent + 5 + view->msDiclosureWidth + 6, y + 10 + view->msDiclosureHeight + 2),
            NSCompositeSourceOver);
    if (Ref<NSString> text = dateHeaderText(view, cell->kind, year, month, day))
        KRStringDrawAtPoint(text, NSMakePoint(x + indent + view->msDiclosureWidth + 18 + calendarWidth, y + 6),
                            selected ? view->msSelectedMainTextRollAttrs : view->msMainTextRollAttrs);
    const Ref<NSDictionary> &countAttrs = selected ? view->msSelectedBubbleTextRollAttrs : view->msBubbleTextRollAttrs;
    Ref<NSString> count = thousandSeparatorFormattedNumber(uint64_t(cell->count));
    const NSSize size = KRStringSizeWithAttributes(count, countAttrs);
    const NSRect t = NSMakeRect(x + w - 12 - size.width, y + 8, size.width, size.height);
    const NSRect bubble = NSInsetRect(t, -7, -2);
    if (selected) CGContextSetGrayFillColor(ctx, 1, 1);
    else CGContextSetGrayFillColor(ctx, bubbleGrey, 1);
    fillRoundedRect(ctx, bubble, bubble.size.height / 2);
    KRStringDrawAtPoint(count, t.origin, countAttrs);
}

// ---- Event header rows

namespace {

constexpr CGFloat kKeyPhotoSide = 32;

Ref<NSDictionary> headerFontAttributes(CGFloat size) {
    Ref<NSMutableDictionary> attrs = NSMutableDictionary::dictionary();
    Ref<NSFont> font = NSFont::fontWithName("Helvetica Neue Bold"_ns, size);
    if (!font) font = NSFont::boldSystemFontOfSize(size);
    if (font) attrs->setObject(font, NSFontAttributeName);
    auto left = makeRef<NSMutableParagraphStyle>();
    left->setAlignment(NSLeftTextAlignment);
    attrs->setObject(left, NSParagraphStyleAttributeName);
    return attrs;
}

// Text drawn etched at a point with its own size; answers its rectangle.
NSRect drawEtchedAt(const Ref<NSString> &text, const Ref<NSDictionary> &attrs, NSPoint at, NSColor *color,
                    NSColor *shadow) {
    Ref<NSAttributedString> styled = NSAttributedString::attributedStringWithString(text ? text : ""_ns, attrs);
    const NSSize size = styled->size();
    const NSRect r = NSMakeRect(at.x, at.y, size.width, size.height);
    EtchedTextFieldCell::_drawEtchedText(styled, r, color, shadow);
    return r;
}

bool sameDay(PhotoDate a, PhotoDate b) {
    int32_t ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
    PhotoDateGetYearMonthDay(a, &ya, &ma, &da);
    PhotoDateGetYearMonthDay(b, &yb, &mb, &db);
    return ya == yb && ma == mb && da == db;
}

// The key photos rendered from their cached thumbnails lately, by what each
// rendering is made of: the thumbnail's bytes, the rectangle's size, the
// photo's turn and the display's colours. A header drawn again (every scroll
// is followed by the full-quality pass over the headers shown) draws the kept
// image instead of decoding the thumbnail again. Main thread only.
class KeyPhotoRenderings {
public:
    // The rendering of draw type 3 (retained for the caller), null when the
    // photo has no cached thumbnail.
    CGImageRef imageFor(KRPhotoInfo *photo, NSRect placed, ThumbnailManager *manager, PhotoViewer *view) {
        int32_t size = 0;
        const KRDataBlock data = manager ? manager->thumbnailDataForPhoto2(photo, 3, &size, false) : nullptr;
        if (!data || size <= 0 || size_t(size) > data->size()) return nullptr;
        const Key key{data->data(), size_t(size), float(placed.size.width), float(placed.size.height),
                      photo->imageRotation(kKRImageThumbnail), KRColorProfiles::currentMonitorColorSpace()};
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
            if (it->matches(key)) {
                std::rotate(it, it + 1, mEntries.end());  // the newest last
                return CGImageRetain(mEntries.back().image);
            }
        CGImageRef image = KRRenderCellImage(photo, false, 0, placed, 3, data->data(), size, manager, false, false, 3, view);
        if (image) keep(key, image);
        return image;
    }

private:
    struct Key {
        const uint8_t *bytes;
        size_t size;
        float width, height, angle;
        CGColorSpaceRef display;
    };
    struct Entry {
        std::vector<uint8_t> bytes;
        float width, height, angle;
        CGColorSpaceRef display;  // retained, so that its address is not another's while kept
        CGImageRef image;
        bool matches(const Key &k) const {
            return k.size == bytes.size() && k.width == width && k.height == height && k.angle == angle &&
                   k.display == display && std::memcmp(k.bytes, bytes.data(), k.size) == 0;
        }
    };
    void keep(const Key &k, CGImageRef image) {
        if (mEntries.size() == kKept) {
            CGImageRelease(mEntries.front().image);
            CGColorSpaceRelease(mEntries.front().display);
            mEntries.erase(mEntries.begin());
        }
        mEntries.push_back({std::vector<uint8_t>(k.bytes, k.bytes + k.size), k.width, k.height, k.angle,
                            CGColorSpaceRetain(k.display), CGImageRetain(image)});
    }
    static constexpr size_t kKept = 48;  // a few screens of headers
    std::vector<Entry> mEntries;
};

KeyPhotoRenderings &keyPhotoRenderings() {
    static KeyPhotoRenderings *kept = new KeyPhotoRenderings;  // lives as long as the process
    return *kept;
}

// The key photo rendered into the 32-point square, cropped to it.
void drawKeyPhoto(KRPhotoInfo *photo, CGFloat x, CGFloat y, bool remote, PhotoViewer *view) {
    const NSRect square = NSMakeRect(x + 12, y + 14, kKeyPhotoSide, kKeyPhotoSide);
    NSRect fit = KRFitAspectRatioInRect(square, photo->aspectRatio(kKRImageThumbnail, true));
    fit = KRScaleRectToFillRect(fit, square);
    const NSRect placed = NSMakeRect(x + 12 + std::floor((kKeyPhotoSide - fit.size.width) / 2), y + 14,
                                     fit.size.width, fit.size.height);
    ThumbnailManager *manager = (!remote && view->mgCurrentDB) ? view->mgCurrentDB->thumbnailManager() : nullptr;
    CGImageRef image = keyPhotoRenderings().imageFor(photo, placed, manager, view);
    if (!image) image = KRRenderCellImage(photo, false, 0, placed, 4, nullptr, 0, manager, false, false, 3, view);
    if (!image) return;
    CGContextRef ctx = view->msGContext;
    CGContextSaveGState(ctx);
    CGMutablePathRef clip = KRCreateRoundedRectPath(square, 3);
    CGContextAddPath(ctx, clip);
    CGContextClip(ctx);
    CGPathRelease(clip);
    KRDrawImageFlipped(ctx, NSInsetRect(placed, -5, -5), image);
    CGContextRestoreGState(ctx);
    CGImageRelease(image);
}

}  // namespace

// ---- Event header texts and key photo (the grid's rows and the detail header)

Ref<NSString> KREventDateRangeText(NSDateFormatter *formatter, KRRoll *roll) {
    PhotoDate earliest = 0, latest = 0;
    if (!roll) return ""_ns;
    roll->dateRange(&earliest, &latest);
    if (!formatter || !std::isfinite(earliest) || std::fabs(earliest) > 1e7) return ""_ns;
    Ref<NSString> first = formatter->stringFromDate(PhotoDateToCalendarDate(earliest, nullptr));
    if (!first) first = ""_ns;
    if (!std::isfinite(latest) || std::fabs(latest) > 1e7 || sameDay(earliest, latest)) return first;
    Ref<NSString> last = formatter->stringFromDate(PhotoDateToCalendarDate(latest, nullptr));
    return NSString::stringWithFormat("%@ - %@"_ns, first, last ? last : ""_ns);
}

KRPhotoInfo *KREventShownKeyPhoto(KRRoll *roll) {
    if (!roll) return nullptr;
    KRPhotoInfo *key = roll->effectiveKeyPhoto();
    const bool hiddenShown = PreferenceKeys::flagWithKey("ShowUserHidden"_ns, false) || roll->showHiddenPhotos();
    if (!key || !key->isVisible() || (key->isUserHidden() && !hiddenShown)) key = roll->pickKeyPhoto(0);
    return key;
}

int32_t KREventUserHiddenCount(KRRoll *roll) {
    int32_t n = 0;
    if (roll)
        for (KRPhotoInfo *p : roll->photos())
            if (p && p->isUserHidden() && p->isVisible()) ++n;
    return n;
}

void KRDrawEventHeaderRow(NSRect rect, bool open, ViewStruct *cell, bool remote, PhotoViewer *view) {
    if (!cell || !view || !view->msGContext) return;
    ImageDB *db = view->mgCurrentDB.get();
    if (!db) return;
    CGContextRef ctx = view->msGContext;
    const CGFloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width;
    const float alpha = 1.0f;
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(cell->key);
    if (!roll) {
        db->endTransaction();
        return;
    }
    KRPhotoInfo *keyPhoto = KREventShownKeyPhoto(roll);
    const int32_t hidden = KREventUserHiddenCount(roll);
    ArchiveControllerHost *controller = view->mArchiveController;
    const int32_t photoCount = roll->countVisiblePhotos(controller ? controller->showFilmRolls() : false);
    const bool light = view->msBackgroundColor && view->msBackgroundColor->blueComponent() > 0.5;
    const bool pressed = cell->state & kViewStateTrianglePressed;
    const bool firstCell = !view->msPhotos.empty() && cell == view->msPhotos.data();
    if (!firstCell) {
        CGContextSetGrayFillColor(ctx, light ? 0.55f : 0.45f, 1);
        CGContextFillRect(ctx, CGRectMake(x, y, w, 1));
        CGContextSetGrayFillColor(ctx, light ? 0.8f : 0.2f, 1);
        CGContextFillRect(ctx, CGRectMake(x, y + 1, w, 1));
    }
    CGContextSaveGState(ctx);
    CGContextSetShouldSmoothFonts(ctx, false);
    Ref<NSColor> white = NSColor::whiteColor(), black = NSColor::blackColor();
    const CGFloat textX = x + 56 + view->msDiclosureWidth;
    Ref<NSString> format = StringUtil::localizedString(photoCount == 1 ? "EventDetailHeader_SubSingular"_ns
                                                                       : "EventDetailHeader_SubPlural"_ns);
    Ref<NSString> subtitle = NSString::stringWithFormat(format, KREventDateRangeText(view->mMediumDateFormatter.get(), roll),
                                                        thousandSeparatorFormattedNumber(uint64_t(std::max(photoCount, 0))));
    drawEtchedAt(subtitle, headerFontAttributes(12), NSMakePoint(textX, y + 29),
                 NSColor::colorWithCalibratedWhite(light ? 0.35 : 0.65, 1).get(), (light ? white : black).get());
    CGFloat right = x + w;
    if (hidden != 0 && !view->userHiddenVisible()) {
        Ref<NSString> link = StringUtil::localizedCountString(
            roll->showHiddenPhotos() ? "HideHiddenForEvent"_ns : "ShowHiddenForEvent"_ns, uint64_t(hidden));
        Ref<NSDictionary> attrs = headerFontAttributes(13);
        const NSSize size = NSAttributedString::attributedStringWithString(link, attrs)->size();
        right = x + w - size.width - 12;
        const CGFloat grey = pressed ? 0.5 : (light ? 0.35 : 0.65);
        drawEtchedAt(link, attrs, NSMakePoint(right, y + 11), NSColor::colorWithCalibratedWhite(grey, 1).get(),
                     (light ? white : black).get());
    }
    Ref<NSDictionary> titleAttrs = headerFontAttributes(17);
    Ref<NSString> title;
    if (roll->hasDefaultName()) {
        title = StringUtil::localizedString("UntitledEvent"_ns);
    } else {
        Ref<NSString> name = roll->displayName(true, true);
        title = makeRef<Ellipsizer>(titleAttrs)->ellipsizedString(name ? name : ""_ns, float(right - textX - 20), nullptr);
    }
    cell->captionRect = drawEtchedAt(title, titleAttrs, NSMakePoint(textX, y + 6), (light ? black : white).get(),
                                     (light ? white : black).get());
    cell->keywordRect = NSZeroRect;
    CGContextRestoreGState(ctx);
    if (keyPhoto) drawKeyPhoto(keyPhoto, x, y, remote, view);
    db->endTransaction();
    Ref<NSImage> art = NSImage::imageNamed((cell->state & kViewStateSelected) ? "event-headerInlineKeyframe-selected"_ns
                                                                             : "event-headerInlineKeyframe"_ns);
    if (art) {
        art->setFlipped(true);
        const NSSize size = art->size();
        art->drawInRect(NSMakeRect(x + 7, y + 9, size.width, size.height), NSZeroRect, NSCompositeSourceOver, alpha);
    }
    if (alpha == 1.0f) {
        const Ref<NSImage> &triangle = pressed ? (open ? view->msDisclosureOpenN : view->msDisclosureClosedN)
                                               : (open ? view->msDisclosureOpenH : view->msDisclosureClosedH);
        if (triangle)
            triangle->compositeToPoint(NSMakePoint(x + 50, y + 15 + view->msDiclosureHeight), NSCompositeSourceOver);
    }
}

// ---- Place subheaders

void KRDrawPlaceSubheader(ViewStruct *cell, uint32_t index, PhotoViewer *view) {
    if (!cell || !view || !view->msGContext) return;
    const NSRect r = cell->imageRect;
    const CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width;
    if (Ref<NSImage> band = NSImage::imageNamed("subheader-dark"_ns)) {
        band->setFlipped(true);
        band->drawInRect(NSMakeRect(x, y - 2, w, band->size().height), NSZeroRect, NSCompositeSourceOver, 1.0f);
    }
    Ref<NSString> name = ""_ns;
    const uint32_t cells = uint32_t(std::min<size_t>(view->msCellCount, view->msPhotos.size()));
    if (index < cells && index + 1 < cells && view->msPhotos[index + 1].photo &&
        (view->msPhotos[index + 1].kind & kViewStructPhoto)) {
        KRPhotoInfo *photo = view->msPhotos[index + 1].photo;
        Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
        Ref<NSString> place = photo->placeName(true, true, language);
        Ref<NSString> city = photo->cityName(true, true, language);
        name = (place && place->length() > 1) ? place : (city ? city : ""_ns);
    }
    CGContextRef ctx = view->msGContext;
    CGContextSaveGState(ctx);
    CGContextSetShouldSmoothFonts(ctx, false);
    KRStringDrawAtPoint(name, NSMakePoint(x + 12, y - 1), view->msPlaceHeaderTextAttrs);
    Ref<NSString> count = StringUtil::localizedCountString("PlacesCount"_ns, cell->count);
    const NSSize size = KRStringSizeWithAttributes(count, view->msPlaceHeaderCountAttrs);
    KRStringDrawAtPoint(count, NSMakePoint(x + w - 12 - size.width, y), view->msPlaceHeaderCountAttrs);
    CGContextRestoreGState(ctx);
}

// ---- Gradient and split-point dots

void KRGradientEvaluate(void *info, const CGFloat *in, CGFloat *out) {
    const CGFloat *c = static_cast<const CGFloat *>(info);
    const CGFloat t = in[0];
    for (int i = 0; i < 3; ++i) out[i] = c[i] + t * c[3 + i];
    out[3] = 1;
}

void PhotoViewer::drawGradient(NSRect rect, NSColor *startColor, NSColor *endColor, CGContextRef context) {
    if (!context || !startColor || !endColor) return;
    Ref<NSColor> start = startColor->colorUsingColorSpaceName(NSString::stringWithUTF8String("NSCalibratedRGBColorSpace"));
    Ref<NSColor> end = endColor->colorUsingColorSpaceName(NSString::stringWithUTF8String("NSCalibratedRGBColorSpace"));
    if (!start || !end) return;
    CGFloat info[6] = {start->redComponent(), start->greenComponent(), start->blueComponent(),
                       end->redComponent() - start->redComponent(), end->greenComponent() - start->greenComponent(),
                       end->blueComponent() - start->blueComponent()};
    CGContextSaveGState(context);
    CGContextClipToRect(context, rect);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    static const CGFloat domain[2] = {0, 1};
    static const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const CGFunctionCallbacks callbacks = {0, &KRGradientEvaluate, nullptr};
    CGFunctionRef function = CGFunctionCreate(info, 1, domain, 4, range, &callbacks);
    CGShadingRef shading = CGShadingCreateAxial(space, CGPointMake(NSMinX(rect), NSMinY(rect)),
                                                CGPointMake(NSMinX(rect), NSMaxY(rect)), function, false, false);
    CGContextDrawShading(context, shading);
    CGShadingRelease(shading);
    CGFunctionRelease(function);
    CGColorSpaceRelease(space);
    CGContextRestoreGState(context);
}

void PhotoViewer::_drawSplitPointIndicator(NSRect rect) {
    if (!msGContext) return;
    const CGFloat g = msBackgroundColor ? msBackgroundColor->greenComponent() : 0;
    const int32_t n = int32_t(rect.size.height) - 12;
    if (n < 0) return;
    const int32_t dots = n / 18 + 1;
    CGFloat top = rect.origin.y + (n % 18) / 2;
    const CGFloat radius = std::floor(rect.size.width / 2);
    CGMutablePathRef path = CGPathCreateMutable();
    for (int32_t i = 0; i < dots; ++i, top += 18) {
        CGMutablePathRef dot = KRCreateRoundedRectPath(NSMakeRect(rect.origin.x, top, rect.size.width, 12), radius);
        CGPathAddPath(path, nullptr, dot);
        CGPathRelease(dot);
    }
    CGContextSetGrayFillColor(msGContext, g > 0.5 ? 0.25f : 0.75f, 1);
    CGContextAddPath(msGContext, path);
    CGContextFillPath(msGContext);
    CGPathRelease(path);
}
