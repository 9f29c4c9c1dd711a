// The theme as the print-map helpers see it.
#include "Book/Theme/KRTemplate.h"

#include "Book/Theme/CachedBundle.h"

namespace {

class TemplateMapSide : public BookMapTemplate {
public:
    explicit TemplateMapSide(KRTemplate &theme) : mTheme(theme) {}
    int32_t productTypeCode() const override { return mTheme.productTypeCode(); }
    // The theme bundle's picture of that name (any of the picture types), at
    // the asked size when one is given.
    Ref<NSImage> imageResourceNamed(const Ref<NSString> &name, NSSize size, bool) override {
        Ref<CachedBundle> bundle = mTheme.themeBundle();
        if (!bundle || !name || name->length() == 0) return nullptr;
        Ref<NSString> path = bundle->pathForResource(name, nullptr);
        for (const char *type : {"png", "tiff", "tif", "jpg", "jpeg", "pdf"})
            if (!path) path = bundle->pathForResource(name, NSString::stringWithUTF8String(type));
        Ref<NSImage> image = path ? NSImage::imageWithContentsOfFile(path) : nullptr;
        if (image && size.width > 0 && size.height > 0) image->setSize(size);
        return image;
    }

private:
    KRTemplate &mTheme;
};

}  // namespace

BookMapTemplate *KRTemplate::mapTemplate() {
    if (!mMapTemplate) mMapTemplate = std::make_unique<TemplateMapSide>(*this);
    return mMapTemplate.get();
}
