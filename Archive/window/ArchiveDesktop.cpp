// The desktop command: one chosen photo becomes the desktop picture; several
// (or, with none chosen, the shown album's) are gathered as symbolic links
// in a folder of the library, and a background slide show of them becomes
// the desktop's and the lock screen's picture. The desktop is the one of
// GSettings ("org.gnome.desktop.background", "org.gnome.desktop.screensaver").
//
// The links folder is named by a string table: it is opened as one plain
// component of the library root without following links, and only the
// links in it (and the slide show this command wrote) are removed, so no
// name can make the command delete or escape the library.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Utils/StringUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

KR_METHODS(ArchiveController)
{
    cls.addMethod("showDesktop:", &ArchiveController::showDesktop);
}

namespace {

using OwnedPhotoList = archive_commands::PhotoListPtr;

constexpr const char *kBackgroundSchema = "org.gnome.desktop.background";
constexpr const char *kLockScreenSchema = "org.gnome.desktop.screensaver";
constexpr const char *kSlideShowSuffix = ".xml";

std::string utf8(NSString *text) { return text ? text->UTF8String() : std::string(); }

// The settings of a schema the system has (g_settings_new aborts on one it lacks).
GSettings *settingsFor(const char *schema)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *found = source ? g_settings_schema_source_lookup(source, schema, true) : nullptr;
    if (!found)
        return nullptr;
    g_settings_schema_unref(found);
    return g_settings_new(schema);
}

std::string fileURI(const std::string &path)
{
    GFile *file = g_file_new_for_path(path.c_str());
    gchar *uri = g_file_get_uri(file);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_object_unref(file);
    return out;
}

void setPicture(GSettings *settings, const std::string &uri, bool withDark)
{
    if (!settings)
        return;
    g_settings_set_string(settings, "picture-uri", uri.c_str());
    if (withDark) {
        GSettingsSchema *schema = nullptr;
        g_object_get(settings, "settings-schema", &schema, nullptr);
        if (schema && g_settings_schema_has_key(schema, "picture-uri-dark"))
            g_settings_set_string(settings, "picture-uri-dark", uri.c_str());
        if (schema)
            g_settings_schema_unref(schema);
    }
}

bool plainComponent(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string xmlEscaped(const std::string &text)
{
    std::string out;
    for (char c : text)
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    return out;
}

// The background slide show of the files: each shown for a while, then a
// short cross-fade to the next, round and round.
std::string slideShowXML(const std::vector<std::string> &files)
{
    std::string xml = "<background>\n  <starttime><year>2000</year><month>1</month><day>1</day>"
                      "<hour>0</hour><minute>0</minute><second>0</second></starttime>\n";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string here = xmlEscaped(files[i]), next = xmlEscaped(files[(i + 1) % files.size()]);
        xml += "  <static><duration>1795.0</duration><file>" + here + "</file></static>\n";
        if (files.size() > 1)
            xml += "  <transition><duration>5.0</duration><from>" + here + "</from><to>" + next + "</to></transition>\n";
    }
    return xml + "</background>\n";
}

// The links folder: a plain component of the root, made when missing,
// opened without following a link (-1 when it cannot be).
int openLinksFolder(const std::string &folder)
{
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return -1;
    const std::string root = slash == 0 ? "/" : folder.substr(0, slash), name = folder.substr(slash + 1);
    if (!plainComponent(name))
        return -1;
    const int parent = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
        close(parent);
        return -1;
    }
    const int dir = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    return dir;
}

// Removes the links of the folder and the slide show this command wrote;
// nothing else in it is touched.
void clearLinksFolder(int dir, const std::string &slideShowName)
{
    const int listing = dup(dir);
    DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::vector<std::string> names;
    while (dirent *entry = readdir(d))
        names.emplace_back(entry->d_name);
    closedir(d);
    for (const std::string &name : names) {
        struct stat st;
        if (!plainComponent(name) || fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && name == slideShowName))
            unlinkat(dir, name.c_str(), 0);
    }
}

bool existsIn(int dir, const std::string &name)
{
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A name not yet in the folder: the name, else "stem-1.ext", "stem-2.ext"...
std::string freeName(int dir, const std::string &name)
{
    if (!existsIn(dir, name))
        return name;
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (unsigned n = 1; n < 100000; ++n)
        if (std::string candidate = stem + "-" + std::to_string(n) + ext; !existsIn(dir, candidate))
            return candidate;
    return std::string();
}

std::string lastComponent(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ArchiveController::showDesktop(const id &)
{
    GSettings *background = settingsFor(kBackgroundSchema);
    const bool allowed = background && g_settings_is_writable(background, "picture-uri");
    if (background)
        g_object_unref(background);
    if (!allowed) {
        NSBeep();
        return;
    }
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen ? chosen->newFilteredPhotoList(1, true, false, true, false) : nullptr);
    if (chosen)
        KRSelectionListDelete(chosen);
    Album *album = currentAlbum();
    ImageDB *db = library();
    if (!album || !db || !photos)
        return;
    if (photos->count() == 1) {
        db->beginTransaction();
        Ref<NSString> path = photos->photoAtIndex(0)->imagePath(kKRPathResolve);
        db->endTransaction();
        if (path && path->length() > 0)
            _setDesktopPath(path, false);
        return;
    }
    photos.reset();
    Ref<NSString> root = db->root();
    Ref<NSString> name = StringUtil::localizedString("KestroSelection"_ns);
    if (!root || !plainComponent(utf8(name.get())))
        return;
    Ref<NSString> folder = root->stringByAppendingPathComponent(name);
    if (!_createLinksFromSelectionInDirectory(folder, nullptr))
        return;
    _setDesktopPath(folder, true);
    _setScreenSaverPreferencesForPath(folder);
    // The desktop's background settings, for the user to look at.
    const std::string panel = utf8(StringUtil::localizedString("ScreenSaverPrefs"_ns).get());
    if (GDesktopAppInfo *app = plainComponent(panel) ? g_desktop_app_info_new(panel.c_str()) : nullptr) {
        g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, nullptr);
        g_object_unref(app);
    }
}

bool ArchiveController::_createLinksFromSelectionInDirectory(const Ref<NSString> &folder, const Ref<NSString> &lastName)
{
    const std::string path = utf8(folder.get());
    const int dir = openLinksFolder(path);
    if (dir < 0)
        return false;
    const std::string slideShow = lastComponent(path) + kSlideShowSuffix;
    clearLinksFolder(dir, slideShow);
    KRSelectionList *chosen = selection();
    OwnedPhotoList photos(chosen ? chosen->newFilteredPhotoList(1, true, false, true, false) : nullptr);
    if (chosen)
        KRSelectionListDelete(chosen);
    std::vector<std::string> links;
    ImageDB *db = library();
    if (db)
        db->beginTransaction();
    for (int32_t i = 0; photos && i < photos->count(); ++i) {
        const std::string target = utf8(photos->photoAtIndex(i)->imagePath(kKRPathResolve).get());
        std::string name = lastComponent(target);
        if (target.empty() || !plainComponent(name))
            continue;
        if (lastName && name == utf8(lastName.get()))
            name += "-changed";
        name = freeName(dir, name);
        if (name.empty() || symlinkat(target.c_str(), dir, name.c_str()) != 0)
            continue;
        links.push_back(path + "/" + name);
    }
    if (db)
        db->endTransaction();
    bool written = false;
    if (!links.empty()) {
        const int out = openat(dir, slideShow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out >= 0) {
            const std::string xml = slideShowXML(links);
            written = write(out, xml.data(), xml.size()) == ssize_t(xml.size());
            close(out);
        }
    }
    close(dir);
    return written;
}

void ArchiveController::_setDesktopPath(const Ref<NSString> &path, bool isFolder)
{
    GSettings *background = settingsFor(kBackgroundSchema);
    if (!background || !path)
        return;
    std::string file = utf8(path.get());
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (isFolder) {
        // A folder shows as the slide show of its links.
        file += "/" + lastComponent(file) + kSlideShowSuffix;
        const NSInteger former = defaults->integerForKey("100"_ns);
        defaults->setObject(NSNumber::numberWithInteger(former != 0 ? former : 1), "100"_ns);
        defaults->setObject(NSString::stringWithUTF8String(lastComponent(utf8(path.get()))), "CollectionString"_ns);
    } else {
        defaults->setObject(NSNumber::numberWithInteger(0), "100"_ns);
        defaults->removeObjectForKey("CollectionString"_ns);
    }
    const std::string uri = fileURI(file);
    gchar *current = g_settings_get_string(background, "picture-uri");
    const bool same = current && uri == current;
    g_free(current);
    std::string linkFolder;
    if (same && !isFolder) {
        // The same picture again: the desktop shows a link to it for a
        // moment first, so that it reads the file anew.
        std::string folderTemplate = std::string(g_get_tmp_dir()) + "/desktop-XXXXXX";
        if (mkdtemp(folderTemplate.data())) {
            linkFolder = folderTemplate;
            const std::string link = linkFolder + "/" + lastComponent(file);
            if (plainComponent(lastComponent(file)) && symlink(file.c_str(), link.c_str()) == 0) {
                setPicture(background, fileURI(link), true);
                g_settings_sync();
                NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.5).get());
            }
        }
    }
    setPicture(background, uri, true);
    g_settings_sync();
    g_object_unref(background);
    if (!linkFolder.empty()) {
        unlink((linkFolder + "/" + lastComponent(file)).c_str());
        rmdir(linkFolder.c_str());
    }
}

void ArchiveController::_setScreenSaverPreferencesForPath(const Ref<NSString> &folder)
{
    GSettings *lockScreen = settingsFor(kLockScreenSchema);
    if (!lockScreen || !folder)
        return;
    const std::string path = utf8(folder.get());
    setPicture(lockScreen, fileURI(path + "/" + lastComponent(path) + kSlideShowSuffix), false);
    g_settings_sync();
    g_object_unref(lockScreen);
}
