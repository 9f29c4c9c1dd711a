// ImportImageView: a picture view that shows one import image fitted into
// its bounds, never enlarged; without one it draws as its base view.
#pragma once

#include "Import/ImportImage.h"
#include "ui/controls/KRImageView.h"

class ImportImageView : public KRImageView {
    KR_DECLARE_CLASS(ImportImageView, KRImageView)
public:
    ImportImageView() = default;
    explicit ImportImageView(NSRect frame) : KRImageView(frame) {}

    ImportImage *importImage() const { return mImportImage.get(); }
    // Lets go of the base view's picture first, then shows the new image.
    void setImportImage(ImportImage *image);
    // Where the import image is drawn in the bounds.
    NSRect importImageRect() const;
    void drawRect(NSRect rect) override;

private:
    Ref<ImportImage> mImportImage;
};
