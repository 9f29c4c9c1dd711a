// The page that stands in for a missing back cover design: the two logos of
// the maker, laid out on a reference page of 720 x 576 points and placed in
// proportion on a page of any size.
#include "Book/Elements/KRArtElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

namespace {

struct BrandingLogo {
    const char *image;
    CGFloat width, height;
    CGFloat xShare;  // of the page width
    CGFloat yShare;  // of the page height
};

constexpr CGFloat kReferenceWidth = 720, kReferenceHeight = 576;
constexpr BrandingLogo kLogos[] = {
    {"Shared/Swatches/logo-zenta-gray.tiff", 44, 53, (kReferenceWidth - 44) / 2 / kReferenceWidth,
     (297.0 - 0.5 * 53) / kReferenceHeight},
    {"Shared/Swatches/logo-makrovane-gray.tiff", 102, 13, (kReferenceWidth - 102) / 2 / kReferenceWidth,
     (46.5 - 0.5 * 13) / kReferenceHeight},
};

}  // namespace

Ref<KRPage> KRTemplate::defaultBrandedPageForSize(NSSize size) {
    KRPage::Elements logos;
    for (const BrandingLogo &logo : kLogos) {
        Ref<KRArtElement> art = KRArtElement::elementWithImageNamed(NSString::stringWithUTF8String(logo.image), nullptr);
        art->setSize({logo.width, logo.height});
        art->setLocation({logo.xShare * size.width, logo.yShare * size.height});
        art->setRotation(0);
        art->setAlpha(1.0);
        art->setZoom(1.0);
        art->setElementIsBranding(true);
        logos.push_back(art);
    }
    Ref<KRPage> page = KRPage::initWithBook(nullptr, logos);
    page->setPageSize(size);
    return page;
}
