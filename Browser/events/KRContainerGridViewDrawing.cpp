// Painting a container cell: its picture from the render cache (else the
// subclass's cell image), the info button over the hovered cell, the
// reflection under the tile, or the mosaic of its best photos; then the
// subclass's text.
#include "Browser/events/KRContainerGridView.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>

KRPhotoInfo *KRContainerGridView::pictureOfCell(const CellData &cell, int32_t i, bool selected, bool *overview) const {
    const auto at = [&cell](int32_t n) -> KRPhotoInfo * {
        const int32_t shown = cell.photos ? std::min<int32_t>(cell.count, int32_t(cell.photos->count())) : 0;
        return n >= 0 && n < shown ? cell.photos->photoAtIndex(n) : nullptr;
    };
    const bool mosaic = supportsOverviewCell();
    *overview = false;
    if (mosaic && _dragSelection &&
        std::find(_dragSelection->begin(), _dragSelection->end(), cell.key) != _dragSelection->end()) {
        *overview = true;
        return nullptr;
    }
    const bool atOverview = cell.currentIndex == OVERVIEW_DRAW_INDEX;
    if (i == _lastHoverIndex || selected) {
        const bool wantsOverview = atOverview || (i == _lastHoverIndex && _lastHoverOverCountBar);
        *overview = wantsOverview && cell.count > 1 && mosaic;
        return *overview ? nullptr : at(cell.currentIndex);
    }
    return at(cell.keyIndex);
}

void KRContainerGridView::drawCellPass(CellData &cell, int32_t i, NSRect C, bool selected, bool wasSelected,
                                       bool dragged, const GridFrame &frame) {
    bool overview = false;
    KRPhotoInfo *photo = pictureOfCell(cell, i, wasSelected, &overview);
    if (dragged) {
        photo = nullptr;
        overview = supportsOverviewCell();
    }
    const NSRect P = KRFloorRect(photoRectFromCellRect(C));
    const bool hover = i == _lastHoverIndex;
    const bool metaHover = hover || i == _lastHoverMetaIndex;
    if (photo) {
        const bool fill = shouldDrawSquareForPhoto(photo, hover);
        CGImageRef image = drawThumbnailForCellData(&cell, photo, P, photo->imageRotation(kKRImageThumbnail),
                                                    frame.manager, frame.context, fill, frame.lowRes, selected, hover,
                                                    false, false);
        if (metaHover && _infoBadge) {
            const NSPoint at = flipInfoRectForCellRect(C).origin;
            const NSSize size = _infoBadge->size();
            _infoBadge->drawInRect(NSMakeRect(at.x, at.y, size.width, size.height), NSZeroRect, NSCompositeSourceOver, 1);
        }
        if (image && supportsReflection() && frame.reflections && !hover) drawReflection(image, P, selected);
    } else if (overview) {
        CGContextSetInterpolationQuality(frame.context, kCGInterpolationNone);
        drawOverviewCell(&cell, P, frame.manager, frame.context, frame.lowRes, selected, nullptr);
        if (selected && _selectedFrameImage) {
            const NSRect framed = NSMakeRect(P.origin.x - RENDER_PADDING_LEFT, P.origin.y - RENDER_PADDING_TOP,
                                             P.size.width + RENDER_PADDING_LEFT + RENDER_PADDING_RIGHT,
                                             P.size.height + RENDER_PADDING_TOP + RENDER_PADDING_BOTTOM);
            CGContextDrawImage(frame.context, NSRectToCGRect(framed), _selectedFrameImage);
        }
    }
    drawMetaDataForCell(&cell, i, C, metaHover, selected, frame.context);
}
