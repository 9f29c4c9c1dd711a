#include "Browser/views/KRHeaderBar.h"

#include "Browser/KRPhotoPasteboard.h"
#include "Browser/grid/PhotoViewer.h"
#include "DB/ImageDB.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "Key/KeyMgr.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

Ref<KeyMgr> KRHeaderBarKeyPhotoDrag(NSDraggingInfo *info) {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    NSObject *browser = window ? dynamic_cast<NSObject *>(window->photoViewer()) : nullptr;
    if (!info || !browser || info->draggingSource() != browser) return nullptr;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(info->draggingPasteboard().get(), KRKeyMgrPboardType);
    return keys && keys->count() == 1 ? keys : nullptr;
}

void KRHeaderBarDrawKeyPhoto(KRPhotoInfo *photo, NSRect photoFrame, NSRect keySlot, ImageDB *db) {
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    CGContextRef ctx = context ? context->graphicsPort() : nullptr;
    if (!ctx || !photo || NSIsEmptyRect(photoFrame)) return;
    const NSRect fit =
        KRScaleRectToFillRect(KRFitAspectRatioInRect(photoFrame, photo->aspectRatio(kKRImageThumbnail, true)), photoFrame);
    const NSRect placed = NSMakeRect(photoFrame.origin.x + std::floor((photoFrame.size.width - fit.size.width) / 2),
                                     photoFrame.origin.y + std::floor(photoFrame.size.height - fit.size.height),
                                     fit.size.width, fit.size.height);
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    const int high = int(kCGInterpolationHigh);
    CGImageRef image = KRRenderCellImage(photo, false, 0, placed, 3, nullptr, 0, manager, false, false, high, nullptr);
    if (!image) image = KRRenderCellImage(photo, false, 0, placed, 4, nullptr, 0, manager, false, false, high, nullptr);
    if (!image) return;
    CGContextSaveGState(ctx);
    CGMutablePathRef clip = KRCreateRoundedRectPath(keySlot, 5);
    CGContextAddPath(ctx, clip);
    CGContextClip(ctx);
    CGPathRelease(clip);
    // The rendering keeps a margin of 5 on every side.
    CGContextDrawImage(ctx, NSInsetRect(placed, -5, -5), image);
    CGContextRestoreGState(ctx);
    CGImageRelease(image);
}
