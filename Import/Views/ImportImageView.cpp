#include "Import/Views/ImportImageView.h"

#include "platform/Graphics/KRGeometry.h"

KR_DEFINE_CLASS(ImportImageView, KRImageView)

void ImportImageView::setImportImage(ImportImage *image)
{
    if (KRImageView::image())
        setImage(nullptr);
    if (image == mImportImage.get())
        return;
    mImportImage = Ref<ImportImage>(image);
    setNeedsDisplay(true);
}

NSRect ImportImageView::importImageRect() const
{
    const CGSize size = mImportImage->imageSize();
    const NSRect natural = NSMakeRect(0, 0, size.width, size.height);
    return KRFloorRect(KRCenterRectInRect(KRScaleRectDownToFitRect(natural, bounds()), bounds()));
}

void ImportImageView::drawRect(NSRect rect)
{
    Ref<NSImage> picture = mImportImage ? mImportImage->nsImage() : nullptr;
    if (!picture) {
        KRImageView::drawRect(rect);
        return;
    }
    picture->drawInRect(importImageRect(), NSZeroRect, NSCompositeSourceOver, 1.0);
}
