// The files of a theme: its resources by name (inside the theme's resources
// or a search folder only), its master frames and preview pictures, and the
// template made last.
#include "Book/Theme/KRTemplate.h"

#include "Book/Project/KRBook.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace {
Ref<NSString> ns(const char *s) { return NSString::stringWithUTF8String(s); }

// A name relative to the folders it is looked for in: not empty, not absolute, no "..".
bool isRelativeResourceName(const Ref<NSString> &name) {
    if (!name || name->length() == 0 || name->isAbsolutePath()) return false;
    Ref<NSArray> parts = name->pathComponents();
    for (const id &o : *parts)
        if (auto part = kr_cast<NSString>(o); part && part->isEqualToString(".."_ns)) return false;
    return true;
}

Ref<NSString> existing(const Ref<NSString> &folder, const Ref<NSString> &name) {
    if (!folder) return nullptr;
    Ref<NSString> path = folder->stringByAppendingPathComponent(name);
    std::error_code ec;
    return std::filesystem::exists(path->UTF8String(), ec) ? path : nullptr;
}

std::mutex gActiveLock;
KRTemplate *gActiveTemplate = nullptr;
}  // namespace

KRTemplate::~KRTemplate() {
    std::lock_guard<std::mutex> hold(gActiveLock);
    if (gActiveTemplate == this) gActiveTemplate = nullptr;
}

void KRTemplate::becomeActiveTemplate() {
    std::lock_guard<std::mutex> hold(gActiveLock);
    gActiveTemplate = this;
}

KRTemplate *KRTemplate::activeTemplate() {
    std::lock_guard<std::mutex> hold(gActiveLock);
    return gActiveTemplate;
}

Ref<NSString> KRTemplate::pathForThemeResource(const Ref<NSString> &name) const {
    if (!isRelativeResourceName(name)) return nullptr;
    if (mTheme)
        if (Ref<NSString> path = existing(mTheme->resourcePath(), name)) return path;
    Ref<NSArray> folders = themeBundlePaths();
    for (const id &o : *folders) {
        auto entry = kr_cast<NSDictionary>(o);
        auto folder = entry ? kr_cast<NSString>(entry->objectForKey("ThemeBundlePath"_ns)) : nullptr;
        if (Ref<NSString> path = existing(folder, name)) return path;
    }
    return nullptr;
}

void KRTemplate::loadMasterFrames() {
    auto names = kr_cast<NSArray>(setting("MasterFrames"));
    if (!names) return;
    auto frames = NSMutableArray::array();
    for (const id &o : *names) {
        Ref<NSString> path = pathForThemeResource(kr_cast<NSString>(o));
        auto list = path ? NSArray::arrayWithContentsOfFile(path) : nullptr;
        auto first = list && list->count() > 0 ? kr_cast<NSDictionary>(list->objectAtIndex(0)) : nullptr;
        if (!first) continue;
        auto frame = kr_cast<NSMutableDictionary>(first->mutableCopy());
        for (const char *key : {"X", "Y", "Width", "Height"}) frame->removeObjectForKey(ns(key));
        frames->addObject(frame);
    }
    mMasterFrames = frames;
}

Ref<NSImage> KRTemplate::imageForThemeKey(const Ref<CachedBundle> &bundle, const char *key) {
    Ref<NSString> name = bundle ? bundle->lookUpLocalizedString(ns(key), nullptr) : nullptr;
    if (!isRelativeResourceName(name)) return nullptr;
    Ref<NSString> path = bundle->pathForResource(name, nullptr);
    for (const char *type : {"tiff", "tif", "png", "jpg", "jpeg", "pdf"}) {
        if (path) break;
        path = bundle->pathForResource(name, ns(type));
    }
    return path ? NSImage::imageWithContentsOfFile(path) : nullptr;
}

Ref<NSImage> KRTemplate::previewForKey(const char *key) const { return imageForThemeKey(mTheme, key); }

Ref<NSImage> KRTemplate::themePreview() const { return previewForKey("ThemePreview"); }

Ref<NSImage> KRTemplate::alternateThemePreview() const {
    Ref<NSImage> image = previewForKey("AlternateThemePreview");
    return image ? image : themePreview();
}

Ref<NSImage> KRTemplate::themeTextPreview() const { return previewForKey("ThemeTextPreview"); }
