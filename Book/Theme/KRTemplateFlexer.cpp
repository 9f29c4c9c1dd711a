// The theme flexer, a theme designer's test of the fill: every page design
// of the theme is laid out once per combination of its variable holes with
// two test photos, and elements that do not reach the bleed edges are
// reported. Also the element scaling of included themes' pages.
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Theme/KRTemplate.h"

#include "images/QTUtils.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace {

constexpr CGFloat kFlexerBleed = 4.5;

Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

// The process-wide flexer state, read once.
struct FlexerState {
    std::once_flag wildcardsRead;
    bool wildcards = true;
    KRPhotoInfo *portrait = nullptr;   // kept for the process
    KRPhotoInfo *landscape = nullptr;  // kept for the process
};
FlexerState &flexer() {
    static FlexerState state;
    return state;
}

bool flexWildcards() {
    FlexerState &state = flexer();
    std::call_once(state.wildcardsRead, [&] {
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        state.wildcards = !defaults->objectForKey("BookFlexerWildcards"_ns) ||
                          defaults->boolForKey("BookFlexerWildcards"_ns);
        NSLog("ThemeFlexer flexWildcards=%d", state.wildcards ? 1 : 0);
    });
    return state.wildcards;
}

// A photo outside any library made from an image file named by the user default.
KRPhotoInfo *testPhoto(const char *defaultsKey) {
    auto path = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(ns(defaultsKey)));
    if (!path || path->length() == 0) return nullptr;
    const uint32_t format = QTUtils::getImageFormatForExtension(path->pathExtension());
    auto *photo = new KRPhotoInfo(nullptr, nullptr);
    photo->storeImage(kKRImageCurrent, new KRFileImage(KRFileInfo(nullptr, path, format)));
    photo->storeImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(nullptr, path, format)));
    return photo;
}

bool named(const Ref<NSString> &text, const char *name) { return text && text->isEqualToString(ns(name)); }

}  // namespace

NSRect KRTemplate::properBleedRect(NSRect r, NSSize page) {
    // One axis: an element wider than the page spans it with the bleed on both sides;
    // otherwise an edge near the page's edge is moved onto the bleed edge.
    auto axis = [](CGFloat x, CGFloat w, CGFloat W, CGFloat &px, CGFloat &pw) {
        const CGFloat B = kFlexerBleed, right = x + w;
        if (w > W) {
            px = -B;
            pw = W + 2 * B;
            return;
        }
        px = x;
        pw = w;
        if (px < -B) {
            pw -= std::fabs(px + B);
            px = right - pw;
        }
        if (px + pw > W + B) pw -= std::fabs(px + pw - B - W);
        if (px > -B && px < 0) {
            pw += B - std::fabs(px);
            px = right - pw;
        }
        if (px + pw > W && px + pw < W + B) pw += (W + B) - pw - px;
    };
    NSRect proper{};
    axis(r.origin.x, r.size.width, page.width, proper.origin.x, proper.size.width);
    axis(r.origin.y, r.size.height, page.height, proper.origin.y, proper.size.height);
    return proper;
}

Ref<NSString> KRTemplate::bleedReportForPage(KRPage *page) {
    auto lines = NSMutableString::string();
    const NSSize size = page->pageSize();
    int i = 0;
    for (const auto &e : page->elements()) {
        const NSRect r = e->drawingRect(1);
        const NSRect p = properBleedRect(r, size);
        if (std::fabs(p.size.width - r.size.width) >= 2 || std::fabs(p.size.height - r.size.height) >= 2)
            lines->appendFormat(
                "  Element %i: Not sized to bleed edges. Proper dimensions are: X=%f, Y=%f, Width=%f, Height=%f\n", i,
                p.origin.x + p.size.width / 2, p.origin.y + p.size.height / 2, p.size.width, p.size.height);
        ++i;
    }
    return lines;
}

void KRTemplate::_runThemeFlexerForBook(KRBook *book) {
    auto processed = NSMutableArray::array();
    Ref<NSArray> types = pageTypes();
    if (types)
        for (const id &type : *types) _flexBookPages(visiblePagesForPageType(kr_cast<NSString>(type)), processed, book);
    auto designs = NSMutableArray::array();
    if (mPrototypeBook)
        for (const Ref<KRPage> &page : mPrototypeBook->pages())
            if (page->pageDesign()) designs->addObject(page->pageDesign());
    _flexBookPages(designs, processed, book);
}

void KRTemplate::_flexBookPages(const Ref<NSArray> &items, const Ref<NSMutableArray> &processed, KRBook *book) {
    if (!items || !mPrototypeBook) return;
    const bool wildcards = flexWildcards();
    for (const id &item : *items) {
        Ref<KRPage> page = kr_cast<KRPage>(item);
        if (auto tag = kr_cast<NSString>(item)) page = mPrototypeBook->pageWithPageDesign(tag);
        // A page already laid out (through another list or a chain of alternatives) stops the walk.
        if (!page || processed->indexOfObjectIdenticalTo(page) != NSNotFound) continue;
        processed->addObject(page);
        Ref<NSString> report = bleedReportForPage(page.get());
        if (report->length() > 0) {
            Ref<NSString> rule = ns(std::string(74, '-').c_str());
            NSLog("\n%@\nValidation Errors in Theme %@ for Page Design: %@\n%@\n%@", rule, mThemeName,
                  page->pageDesign(), report, rule);
        }
        const size_t w = page->wildcardHoleElements().size();
        // Each variable hole doubles the layouts; 2^w stays within the bits of the iteration number.
        const int64_t iterations = w > 0 && wildcards ? int64_t(1) << std::min<size_t>(w, 16) : 1;
        for (int64_t n = 0; n < iterations; ++n) {
            Ref<KRPage> copy = KRPage::initWithPage(page.get(), book);
            _placeFlexerImagesInPage(copy.get(), static_cast<int>(n));
            book->addPage(copy);
        }
        if (wildcards) _flexBookPages(page->alternativePageDesigns(), processed, book);
    }
}

void KRTemplate::_placeFlexerImagesInPage(KRPage *page, int iteration) {
    FlexerState &state = flexer();
    if (!state.portrait) {
        state.portrait = testPhoto("PortraitTestImage");
        if (!state.landscape) state.landscape = testPhoto("LandscapeTestImage");
    }
    if (!state.portrait || !state.landscape || !page) return;
    const std::vector<KRPageElement *> wild = page->wildcardHoleElements();
    for (KRPageElement *hole : page->orderedHoleElements()) {
        Ref<NSString> o = hole->orientation();
        KRPhotoInfo *photo = nullptr;
        if (named(o, "Landscape") || named(o, "Square")) photo = state.landscape;
        if (named(o, "Portrait")) photo = state.portrait;
        if (named(o, "VariablePortrait") || named(o, "VariableLandscape")) {
            const auto at = std::find(wild.begin(), wild.end(), hole) - wild.begin();
            photo = at < 31 && (iteration >> at) & 1 ? state.portrait : state.landscape;
        }
        if (photo) hole->fillHole(KRPhotoInfoObject(photo));
    }
}

void KRTemplate::_adjustScaleOfElements(const Ref<NSMutableArray> &elements, float horizontal, float vertical) {
    if (!elements) return;
    for (NSUInteger i = 0; i < elements->count(); ++i) {
        auto dict = kr_cast<NSDictionary>(elements->objectAtIndex(i));
        if (!dict) continue;
        id style = named(kr_cast<NSString>(dict->objectForKey("Class"_ns)), "KRTextElement")
                       ? dict->objectForKey("TextStyle"_ns)
                       : nullptr;
        Ref<KRPageElement> element = KRPageElement::loadElementFromDict(dict, nullptr, mThemeName, nullptr);
        if (!element) continue;  // an unreadable element stays as it was stored
        element->adjustToHorizontalScale(horizontal, vertical);
        auto scaled = NSMutableDictionary::dictionary();
        element->encodeWithDictionary(scaled);
        if (style) scaled->setObject(style, "TextStyle"_ns);
        elements->replaceObjectAtIndex(i, scaled);
    }
}
