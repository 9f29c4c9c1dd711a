// The grid component's picture window: the selected cell's tile in a
// borderless window of its own, which the set-event animation flies to the
// source list.
#include "Browser/events/GridComponent.h"
#include "Browser/events/KRRecentEventRectSource.h"

#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/windows/DisappearingWindow.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

namespace {

constexpr int kFloatingWindowLevelKey = 5;
constexpr int kSlideWindowType = 1;
constexpr CGFloat kPictureWindowAlpha = 0.999;
// Pictures beyond this side are not made (a corrupt layout).
constexpr CGFloat kLargestPicture = 1 << 14;

bool usableSize(NSSize size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1 &&
           size.width <= kLargestPicture && size.height <= kLargestPicture;
}

// The picture of the window's size, drawn with the y axis running down.
Ref<NSImage> pictureOfSize(NSSize size, const std::function<void(CGContextRef)> &draw) {
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    if (CGContextRef context = current ? current->graphicsPort() : nullptr) {
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, 0, size.height);
        CGContextScaleCTM(context, 1, -1);
        draw(context);
        CGContextRestoreGState(context);
    }
    image->unlockFocus();
    return image;
}

}  // namespace

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context) {
    CGImageRef thumbnail = photo ? photo->createImageSource(true) : nullptr;
    if (!thumbnail) return;
    const CGFloat w = CGFloat(CGImageGetWidth(thumbnail)), h = CGFloat(CGImageGetHeight(thumbnail));
    NSRect r = photoRect;
    if (w > 0 && h > 0) r = KRScaleRectToFillRect(KRFitAspectRatioInRect(photoRect, w / h), photoRect);
    CGContextSaveGState(context);
    CGContextClipToRect(context, NSRectToCGRect(photoRect));
    // Upright in a context whose y axis runs down.
    CGContextTranslateCTM(context, 0, 2 * r.origin.y + r.size.height);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, NSRectToCGRect(r), thumbnail);
    CGContextRestoreGState(context);
    CGImageRelease(thumbnail);
}

template <class Cell, class Numbers>
Ref<DisappearingWindow> GridComponent<Cell, Numbers>::windowForSelectedEvent() {
    const std::vector<int32_t> selected = selectedIndices();
    NSWindow *shownIn = window();
    if (selected.empty() || selected.back() <= 0 || !shownIn) return nullptr;
    NSRect frame = photoRectFromCellRect(cellRectForIndex(selected.back()));
    frame.origin.x -= this->RENDER_PADDING_LEFT;
    frame.origin.y -= this->RENDER_PADDING_TOP;
    frame.size.width += this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT;
    frame.size.height += this->RENDER_PADDING_TOP + this->RENDER_PADDING_BOTTOM;
    if (!usableSize(frame.size)) return nullptr;
    const NSRect local = NSMakeRect(0, 0, frame.size.width, frame.size.height);
    const NSRect onScreen = shownIn->convertRectToScreen(convertRectToView(frame, nullptr));

    auto picture = makeRef<DisappearingWindow>(onScreen, NSBorderlessWindowMask, NSBackingStoreBuffered, false,
                                               kSlideWindowType);
    picture->setReleasedWhenClosed(false);
    picture->setHasShadow(false);
    picture->setLevel(CGWindowLevelForKey(kFloatingWindowLevelKey) + 1);
    picture->setOpaque(false);
    picture->setAlphaValue(kPictureWindowAlpha);
    auto content = makeRef<TransparentView>(local);
    content->setColor(NSColor::clearColor());
    picture->setContentView(content);
    auto imageView = makeRef<NSImageView>(local);
    content->addSubview(imageView);

    Cell *first = dayForSelectionAtIndex(0);
    KRPhotoInfo *photo = first && first->photos && first->currentIndex != -1
                             ? first->photos->photoAtIndex(first->currentIndex)
                             : nullptr;
    if (photo) {
        const NSRect tile = NSMakeRect(this->RENDER_PADDING_LEFT, this->RENDER_PADDING_TOP,
                                       local.size.width - this->RENDER_PADDING_LEFT - this->RENDER_PADDING_RIGHT,
                                       local.size.height - this->RENDER_PADDING_TOP - this->RENDER_PADDING_BOTTOM);
        imageView->setImage(pictureOfSize(local.size, [&](CGContextRef context) {
            drawPictureForWindow(photo, tile, context);
        }));
    }
    return picture;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::animateSetEvent() {
    Ref<DisappearingWindow> picture = windowForSelectedEvent();
    if (!picture) return;
    ArchiveControllerApplication *app = ArchiveControllerGetApplication();
    ArchiveControllerHost *host = app ? app->archiveController() : nullptr;
    auto *sourceList = dynamic_cast<KRRecentEventRectSource *>(host ? host->albumView() : nullptr);
    const NSRect target = sourceList ? sourceList->recentEventRect() : NSZeroRect;
    picture->orderFront(nullptr);
    picture->flyToFinalRect(target);
    picture->orderOut(nullptr);
    picture->close();
}

#define KR_GRID_DETAIL_MEMBERS(C, N)                                                                        \
    template void GridComponent<C, N>::drawPictureForWindow(KRPhotoInfo *, NSRect, CGContextRef);          \
    template Ref<DisappearingWindow> GridComponent<C, N>::windowForSelectedEvent();                        \
    template void GridComponent<C, N>::animateSetEvent();

KR_GRID_DETAIL_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_DETAIL_MEMBERS(CellData, ContainerGridNumbers)
