// PhotoViewer status drawing: the damaged-thumbnail warning that the first
// drawing pass asks for, and the marker file that requests it. The marker
// lies directly in the library folder and is reached through that folder's
// descriptor only.
#include "Browser/grid/PhotoViewer.h"

#include "DB/ImageDB.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/ThumbnailManager.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cerrno>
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
    // No small calendar art ships, so its width is 0.
    const CGFloat calendarWidth = 0;
    const CGFloat indent = (month != 0 ? calendarWidth + 6 : 0) + (day != 0 ? calendarWidth + 6 : 0);
    if (NSImage *triangle = disclosureFor(view, cell))
        triangle->compositeToPoint(NSMakePoint(x + indent + 5, y + 10 + view->msDiclosureHeight),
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
