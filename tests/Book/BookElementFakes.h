// A page that answers what elements ask, with counters for what they tell it,
// and the scratch folder, plistlib and dictionary helpers the element tests share.
#pragma once

#include "tests/fixtures/ProcessScratchFolder.h"
#include "Book/Elements/KRPageElement.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <unistd.h>

struct FakePage : KRPageElementPage {
    bool precise = false;
    bool changing = false;
    bool cutSheet = false;
    bool altered = false;
    bool linkedOnPage = true;
    bool lastPage = false;
    NSSize size{600, 800};
    NSPoint binding{0, 0};
    int modified = 0, contentsChanged = 0, customized = 0, holeCacheCleared = 0;
    std::map<std::string, std::string> resources;  // theme resource name -> path
    std::vector<Ref<KRPageElement>> added;

    bool precisionAlignmentEnabled() const override { return precise; }
    bool isChanging() const override { return changing; }
    void markProjectAsModified() override { ++modified; }
    void notifyContentsChanged() override { ++contentsChanged; }
    Ref<NSString> templateThemeName() const override { return "Test Theme"_ns; }
    Ref<NSString> pageDesign() const override { return "Page-Test"_ns; }
    Ref<NSString> pathForThemeResource(const Ref<NSString> &name) const override {
        auto it = resources.find(name->UTF8String());
        return it == resources.end() ? nullptr : NSString::stringWithUTF8String(it->second.c_str());
    }
    bool hasBeenAltered() const override { return altered; }
    void makeUserCustomizedPage() override {
        ++customized;
        altered = true;
    }
    NSSize pageSize() const override { return size; }
    NSPoint bindingOffset() const override { return binding; }
    bool isCutSheetProduct() const override { return cutSheet; }
    bool acceptsLinkedElements() const override { return linkedOnPage; }
    void addElement(const Ref<KRPageElement> &element, bool) override { added.push_back(element); }
    std::map<std::string, id> textStyles;
    CGLayerRef texture = nullptr;       // handed out for every texture name
    CGImageRef textureImage = nullptr;  // likewise, for pattern fills
    bool preciseTiling = false;
    KRPageElement *dropTarget = nullptr;
    NSSize lastTextureSize{0, 0};
    std::string lastImageName;
    bool lastLowRes = false;
    bool branding = true, book = true, centreBranding = false;
    std::map<std::string, std::string> appResources;  // "name.type" -> path
    CGImageRef copyImageResource(const Ref<NSString> &name, NSSize size, bool lowRes) override {
        lastTextureSize = size;
        lastImageName = name->UTF8String();
        lastLowRes = lowRes;
        return textureImage ? CGImageRetain(textureImage) : nullptr;
    }
    Ref<NSString> relativeResourcePath(const Ref<NSString> &path) const override {
        std::string text = path->UTF8String(), root = "/themes/";
        return NSString::stringWithUTF8String(text.rfind(root, 0) == 0 ? text.substr(root.size()).c_str() : text.c_str());
    }
    bool includesBrandingOnPage() const override { return branding; }
    bool isBookProduct() const override { return book; }
    bool shouldAdjustBrandingAlignment() const override { return centreBranding; }
    Ref<NSString> pathForApplicationResource(const Ref<NSString> &name, const Ref<NSString> &type) const override {
        auto it = appResources.find(std::string(name->UTF8String()) + "." + type->UTF8String());
        return it == appResources.end() ? nullptr : NSString::stringWithUTF8String(it->second.c_str());
    }
    int indexOfElement(const KRPageElement *element) const override {
        for (size_t i = 0; i < added.size(); ++i)
            if (added[i].get() == element) return int(i);
        return -1;
    }
    bool usesPreciseTiling() const override { return preciseTiling; }
    KRPageElement *dropTargetHoleElement() const override { return dropTarget; }
    id textStyleWithName(const Ref<NSString> &name) const override {
        auto it = textStyles.find(name->UTF8String());
        return it == textStyles.end() ? nullptr : it->second;
    }
    CGLayerRef layerForBackgroundTexture(const Ref<NSString> &, NSSize, CGFloat, NSSize, CGContextRef) override {
        return texture;
    }
    void clearHoleElementCache() override { ++holeCacheCleared; }
    bool isLastPage() const override { return lastPage; }
    KRPageElement *elementNamed(const Ref<NSString> &name) const override {
        for (const auto &e : added)
            if (e->elementName() && e->elementName()->isEqualToString(name)) return e.get();
        return nullptr;
    }
};

namespace book_test {

// Stored-dictionary values and dictionaries built from key-value lists.
inline id num(double v) { return NSNumber::numberWithDouble(v); }
inline Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }
inline Ref<NSMutableDictionary> dict(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, ns(key));
    return d;
}

inline std::string scratchFolder() {
    static const kr_test::ProcessScratchFolder folder("book-test");
    std::filesystem::create_directories(folder.path());
    return folder.path();
}

inline std::string commandOutput(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// python3's plistlib, the outside reader and writer of the stored
// dictionaries (tests/Book/data/element_plist.py: "dump FILE", "write FILE JSON").
inline std::string plistlib(const std::string &args) {
    return commandOutput("LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_SOURCE_DIR "/tests/Book/data/element_plist.py' " + args);
}

// What plistlib reads from the dictionary written as `name` into the folder,
// as sorted JSON without the last line end.
inline std::string plistlibReading(const Ref<NSDictionary> &dict, const std::string &folder, const std::string &name) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(dict->writeToFile(NSString::stringWithUTF8String(path.c_str()), true));
    std::string out = plistlib("dump '" + path + "'");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A dictionary plistlib wrote into the folder from JSON, read by our codec.
inline Ref<NSDictionary> plistlibFixture(const std::string &json, const std::string &folder) {
    std::string path = folder + "/fixture.plist";
    std::ofstream(folder + "/fixture.json") << json;
    plistlib("write '" + path + "' \"$(cat '" + folder + "/fixture.json')\"");
    auto dict = NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(path.c_str()));
    EXPECT_TRUE(dict) << json;
    return dict;
}

}  // namespace book_test
