// The element factory over outside dictionaries: the input is a property list
// (any format); each kind name is tried with the same keys, and whatever is
// made is written back and read again.
#include "Book/Elements/KRPageElement.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>

namespace {

struct FuzzPage : KRPageElementPage {
    bool precisionAlignmentEnabled() const override { return false; }
    bool isChanging() const override { return false; }
    void markProjectAsModified() override {}
    void notifyContentsChanged() override {}
    Ref<NSString> templateThemeName() const override { return "Fuzz"_ns; }
    Ref<NSString> pageDesign() const override { return "Page"_ns; }
    Ref<NSString> pathForThemeResource(const Ref<NSString> &) const override { return nullptr; }
    bool hasBeenAltered() const override { return true; }
    void makeUserCustomizedPage() override {}
    NSSize pageSize() const override { return {600, 800}; }
    NSPoint bindingOffset() const override { return {0, 0}; }
    bool isCutSheetProduct() const override { return true; }
    bool acceptsLinkedElements() const override { return false; }
    void addElement(const Ref<KRPageElement> &, bool) override {}
    KRPageElement *elementNamed(const Ref<NSString> &) const override { return nullptr; }
    void clearHoleElementCache() override {}
    bool isLastPage() const override { return false; }
    id textStyleWithName(const Ref<NSString> &) const override { return nullptr; }
    CGImageRef copyImageResource(const Ref<NSString> &, NSSize, bool) override { return nullptr; }
    Ref<NSString> relativeResourcePath(const Ref<NSString> &path) const override { return path; }
    bool includesBrandingOnPage() const override { return true; }
    bool isBookProduct() const override { return true; }
    bool shouldAdjustBrandingAlignment() const override { return true; }
    Ref<NSString> pathForApplicationResource(const Ref<NSString> &, const Ref<NSString> &) const override {
        return nullptr;
    }
    int indexOfElement(const KRPageElement *) const override { return 0; }
    bool usesPreciseTiling() const override { return false; }
    KRPageElement *dropTargetHoleElement() const override { return nullptr; }
    CGLayerRef layerForBackgroundTexture(const Ref<NSString> &, NSSize, CGFloat, NSSize, CGContextRef) override {
        return nullptr;
    }
};

const char *const kKinds[] = {"KRPageElement", "KRArtElement", "KRTextElement", "KRGroupElement",
                              "KRMatteElement", "KRPageGuideElement", "KRCompoundElement", "KRGridElement",
                              "KRGridElementContainer", "KRDrawingElement", "KRVectorElement", "KRVectorTextElement",
                              "KRCalendarElement", "KRCalendarElementCell", "KRCalendarPreviewElement",
                              "KRContactSheetElementCell", "KRMapElement", "KRSegmentedArtElement", "KRImageElement"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    id plist;
    try {
        plist = NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable, nullptr, nullptr);
    } catch (...) {
        return 0;
    }
    auto dict = kr_cast<NSDictionary>(plist);
    if (!dict) return 0;
    static FuzzPage page;
    for (const char *kind : kKinds) {
        auto keyed = dict->mutableCopy();
        keyed->setObject(NSString::stringWithUTF8String(kind), "Class"_ns);
        auto element = KRPageElement::loadElementFromDict(keyed, &page, nullptr, nullptr);
        if (!element) continue;
        auto out = NSMutableDictionary::dictionary();
        element->encodeWithDictionary(out);
        auto again = KRPageElement::loadElementFromDict(out, &page, nullptr, nullptr);
        if (!again) __builtin_trap();  // what we write we must read
        element->copyElement();
    }
    return 0;
}
