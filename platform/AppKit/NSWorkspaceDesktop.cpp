// The names and icons of applications: desktop entries (".desktop" files,
// read with GIO), application bundles and plain files.
#include "platform/AppKit/NSWorkspace.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Graphics/NSImage.h"

#include <gio/gdesktopappinfo.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

bool IsDesktopEntry(const std::string &path) {
    static const std::string suffix = ".desktop";
    return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::unique_ptr<GDesktopAppInfo, GObjectUnref> DesktopEntry(const std::string &path) {
    if (!IsDesktopEntry(path)) return nullptr;
    return std::unique_ptr<GDesktopAppInfo, GObjectUnref>(g_desktop_app_info_new_from_filename(path.c_str()));
}

// The data folders icons are looked up in, the user's first.
std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    const char *home = std::getenv("XDG_DATA_HOME");
    folders.push_back(home && *home ? home : kr::fs::joinPath(kr::fs::homeDirectory(), ".local/share"));
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

// An icon name's picture in a context ("apps", "devices"): the largest of
// the themes' sizes, the themes in their order, else the pixmaps folder's.
std::string ThemedIconFile(const std::string &name, const char *context, const std::vector<std::string> &themes) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    static const char *const kSizes[] = {"512x512", "256x256", "128x128", "64x64", "48x48", "32x32", "24x24", "16x16"};
    for (const std::string &folder : DataFolders()) {
        for (const std::string &theme : themes)
            for (const char *size : kSizes) {
                std::string file = kr::fs::joinPath(
                    folder, "icons/" + theme + "/" + size + "/" + context + "/" + name + ".png");
                if (kr::fs::exists(file)) return file;
            }
        std::string pixmap = kr::fs::joinPath(folder, "pixmaps/" + name + ".png");
        if (kr::fs::exists(pixmap)) return pixmap;
    }
    return {};
}

std::string ThemedIconFile(const std::string &name) { return ThemedIconFile(name, "apps", {"hicolor"}); }

std::string DesktopIconFile(GDesktopAppInfo *entry) {
    GIcon *icon = g_app_info_get_icon(G_APP_INFO(entry));
    if (icon && G_IS_FILE_ICON(icon)) {
        char *file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        std::string path = file ? file : "";
        g_free(file);
        return path;
    }
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar *const *name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
            if (std::string file = ThemedIconFile(*name); !file.empty()) return file;
    return {};
}

// "<Name>.app/Contents/Resources/<Name>.png".
std::string BundleIconFile(const Ref<NSString> &path) {
    if (!path->pathExtension()->isEqualToString("app"_ns)) return {};
    std::string name = path->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
    return kr::fs::joinPath(path->UTF8String(), "Contents/Resources/" + name + ".png");
}

}  // namespace

Ref<NSImage> NSWorkspace::iconForFile(const Ref<NSString> &path) const {
    if (!path || path->length() == 0) return nullptr;
    std::string file;
    if (auto entry = DesktopEntry(path->UTF8String())) file = DesktopIconFile(entry.get());
    else file = BundleIconFile(path);
    if (file.empty() || !kr::fs::exists(file)) return nullptr;
    return NSImage::imageWithContentsOfFile(NSString::stringWithUTF8String(file.c_str()));
}

Ref<NSImage> NSWorkspace::iconForDeviceNamed(const Ref<NSString> &name) const {
    if (!name || name->length() == 0) return nullptr;
    std::string file = ThemedIconFile(name->UTF8String(), "devices", {"Adwaita", "hicolor"});
    return file.empty() ? nullptr : NSImage::imageWithContentsOfFile(NSString::stringWithUTF8String(file.c_str()));
}

Ref<NSString> NSWorkspace::displayNameAtPath(const Ref<NSString> &path) const {
    if (!path || path->length() == 0 || !kr::fs::exists(path->UTF8String())) return nullptr;
    if (auto entry = DesktopEntry(path->UTF8String())) {
        const char *name = g_app_info_get_display_name(G_APP_INFO(entry.get()));
        return name && *name ? NSString::stringWithUTF8String(name) : nullptr;
    }
    return path->lastPathComponent();
}
