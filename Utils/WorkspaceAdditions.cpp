#include "Utils/WorkspaceAdditions.h"

#include "Utils/FilePath.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSFileManager.h"
#include "support/ResourceFile.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char **environ;

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

Ref<NSString> withoutTrailingSlash(const Ref<NSString> &path) {
    if (!path) return nullptr;
    std::string p = str(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return NSSTR(p);
}

Ref<NSString> executableOfBundle(const Ref<NSString> &bundle) {
    Ref<NSString> name = bundle->lastPathComponent()->stringByDeletingPathExtension();
    for (auto candidate : {bundle->stringByAppendingPathComponent("Contents/Linux"_ns)->stringByAppendingPathComponent(name),
                           bundle->stringByAppendingPathComponent(name)})
        if (::access(str(candidate).c_str(), X_OK) == 0) return candidate;
    return nullptr;
}

Ref<NSString> bundleIdentifierAtPath(const Ref<NSString> &bundle) {
    auto info = NSDictionary::dictionaryWithContentsOfFile(bundle->stringByAppendingPathComponent("Contents/Info.plist"_ns));
    return info ? kr_cast<NSString>(info->objectForKey("CFBundleIdentifier"_ns)) : nullptr;
}

// Started in the background; a thread of its own collects its exit.
bool spawnDetached(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::string environmentFolder(const char *variable, const char *underHome) {
    const char *value = std::getenv(variable);
    if (value && *value == '/') return value;
    return kr::fs::joinPath(kr::fs::homeDirectory(), underHome);
}

std::string specialFolder(GUserDirectory directory, const char *fallback) {
    const char *found = g_get_user_special_dir(directory);
    return found ? found : kr::fs::joinPath(kr::fs::homeDirectory(), fallback);
}

std::string folderOfType(uint32_t type) {
    switch (type) {
    case FourCC("desk"): return specialFolder(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case FourCC("docs"): return specialFolder(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case FourCC("pdoc"): return specialFolder(G_USER_DIRECTORY_PICTURES, "Pictures");
    case FourCC("mdoc"): return specialFolder(G_USER_DIRECTORY_MUSIC, "Music");
    case FourCC("moov"): return specialFolder(G_USER_DIRECTORY_VIDEOS, "Videos");
    case FourCC("pref"): return environmentFolder("XDG_CONFIG_HOME", ".config");
    case FourCC("asup"): return environmentFolder("XDG_DATA_HOME", ".local/share");
    case FourCC("cach"): return environmentFolder("XDG_CACHE_HOME", ".cache");
    case FourCC("trsh"): return kr::fs::joinPath(environmentFolder("XDG_DATA_HOME", ".local/share"), "Trash");
    case FourCC("temp"): return str(NSTemporaryDirectory());
    default: return std::string();
    }
}

// ---- internet-location files ----

struct SchemeExtension {
    const char *scheme, *extension;
};
constexpr SchemeExtension kSchemeExtensions[] = {
    {"http", "webloc"}, {"https", "webloc"}, {"mailto", "mailloc"}, {"afp", "afploc"}, {"nsl", "nslloc"},
    {"file", "fileloc"}, {"ftp", "ftploc"},  {"news", "newsloc"},   {"", "inetloc"},
};

Ref<NSData> urlBytes(const Ref<NSURL> &url) {
    auto text = url ? url->absoluteString() : nullptr;
    return text ? text->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
}

Ref<NSURL> urlFromBytes(const std::vector<uint8_t> &bytes) {
    auto text = NSString::stringWithBytes(bytes.data(), bytes.size(), NSUTF8StringEncoding);
    if (!text) text = NSString::stringWithBytes(bytes.data(), bytes.size(), NSMacOSRomanStringEncoding);
    return text ? NSURL::URLWithString(text) : nullptr;
}

// The 'drag' record: which resources the file holds (big-endian, 64 bytes).
std::vector<uint8_t> dragRecord() {
    std::vector<uint8_t> record(64, 0);
    record[3] = 1;
    record[15] = 3;
    const uint32_t types[] = {FourCC("TEXT"), FourCC("url "), FourCC("urln")};
    for (int i = 0; i < 3; ++i) {
        uint8_t *entry = record.data() + 16 + 16 * i;
        for (int b = 0; b < 4; ++b) entry[b] = uint8_t(types[i] >> (24 - 8 * b));
        entry[6] = 0x01;  // id 256
        entry[7] = 0x00;
    }
    return record;
}

// The file's name as a resource name: Mac OS Roman, at most 255 bytes.
std::vector<uint8_t> resourceName(const Ref<NSString> &name) {
    auto roman = name->dataUsingEncoding(NSMacOSRomanStringEncoding, true);
    std::size_t length = roman ? std::min<std::size_t>(roman->length(), 255) : 0;
    std::vector<uint8_t> pascal(length + 1);
    pascal[0] = uint8_t(length);
    if (length) std::memcpy(pascal.data() + 1, roman->bytes(), length);
    return pascal;
}

OSStatus writeLocationResources(const Ref<NSData> &url, const Ref<NSString> &title, const Ref<NSString> &name) {
    std::vector<uint8_t> pascal = resourceName(name), drag = dragRecord();
    auto titleBytes = title->dataUsingEncoding(NSUTF8StringEncoding);
    OSStatus err = WriteResource(drag.data(), uint32_t(drag.size()), FourCC("drag"), 128, pascal.data());
    if (!err) err = WriteResource(url->bytes(), uint32_t(url->length()), FourCC("url "), 256, pascal.data());
    if (!err) err = WriteResource(url->bytes(), uint32_t(url->length()), FourCC("TEXT"), 256, pascal.data());
    if (!err)
        err = WriteResource(titleBytes ? titleBytes->bytes() : nullptr, titleBytes ? uint32_t(titleBytes->length()) : 0,
                            FourCC("urln"), 256, pascal.data());
    return err;
}

}  // namespace

// ---- Applications ------------------------------------------------------------------

bool OpenURLWithApplicationAtPath(const Ref<NSURL> &url, const Ref<NSString> &applicationPath) {
    if (!url || !applicationPath) return false;
    auto executable = executableOfBundle(withoutTrailingSlash(applicationPath));
    return executable && spawnDetached({str(executable), str(url->absoluteString())});
}

bool OpenURLWithApplicationWithBundleIdentifier(const Ref<NSURL> &url, const Ref<NSString> &bundleIdentifier) {
    auto path = PathForApplicationWithBundleIdentifier(bundleIdentifier);
    return path && OpenURLWithApplicationAtPath(url, path);
}

Ref<NSString> PathForApplicationWithBundleIdentifier(const Ref<NSString> &bundleIdentifier) {
    return FilePath::pathForAppWithBundleIdentifier(bundleIdentifier);
}

Ref<NSString> PathForApplicationOfFileAtPath(const Ref<NSString> &path) {
    return path ? FilePath::pathForAppWithDocumentType(path->pathExtension(), nullptr) : nullptr;
}

Ref<NSString> PathForApplicationForMIMEType(const Ref<NSString> &mimeType) {
    return FilePath::pathForAppWithDocumentType(nullptr, mimeType);
}

Ref<NSDictionary> InfoForLaunchedApplicationAtPath(const Ref<NSString> &path) {
    auto bundle = withoutTrailingSlash(path);
    auto identifier = bundle ? bundleIdentifierAtPath(bundle) : nullptr;
    if (!identifier || !NSWorkspace::sharedWorkspace()->isApplicationRunning(identifier)) return nullptr;
    auto info = NSMutableDictionary::dictionary();
    info->setObject(bundle, "NSApplicationPath"_ns);
    info->setObject(bundle->lastPathComponent()->stringByDeletingPathExtension(), "NSApplicationName"_ns);
    info->setObject(identifier, "NSApplicationBundleIdentifier"_ns);
    return info;
}

bool IsLaunchedApplicationAtPath(const Ref<NSString> &path) { return InfoForLaunchedApplicationAtPath(path) != nullptr; }

bool LaunchApplicationAtPath(const Ref<NSString> &path, bool, bool *outAlreadyOpen, const id &event) {
    if (!path || event) return false;  // no events to hand over on this system
    bool running = IsLaunchedApplicationAtPath(path);
    if (!running && !NSWorkspace::sharedWorkspace()->launchApplication(withoutTrailingSlash(path))) return false;
    if (outAlreadyOpen) *outAlreadyOpen = running;
    return true;
}

// ---- Folders and files -------------------------------------------------------------

Ref<NSString> StandardFolderPathForType(uint32_t folderType) {
    std::string folder = folderOfType(folderType);
    return folder.empty() ? nullptr : NSSTR(folder);
}

Ref<NSString> FindFolderPathForDomainType(int16_t domain, uint32_t folderType) {
    auto path = domain == kUserDomain ? StandardFolderPathForType(folderType) : nullptr;
    return path && FilePath::createDir(path) ? path : nullptr;
}

bool MoveFileToTrash(const Ref<NSString> &path) {
    if (!path || path->length() == 0) return false;
    GFile *file = g_file_new_for_path(str(path).c_str());
    bool moved = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    return moved;
}

void NoteDirectoryContentsChangedAtPath(const Ref<NSString> &) {}

bool NotifyFiledeskFileChangedAtPath(const Ref<NSString> &) { return false; }

// ---- Internet-location files -------------------------------------------------------

Ref<NSArray> InternetLocationFileExtensions() {
    static Ref<NSArray> extensions = [] {
        std::vector<id> list;
        for (const auto &e : kSchemeExtensions) list.push_back(NSSTR(e.extension));
        return NSArray::arrayWithVector(list);
    }();
    return extensions;
}

bool IsInternetLocationFileAtPath(const Ref<NSString> &path) {
    static std::mutex mutex;
    static Ref<NSString> lastExtension;
    static bool lastAnswer = false;
    if (!path) return false;
    auto extension = path->pathExtension();
    std::lock_guard<std::mutex> guard(mutex);
    if (lastExtension && lastExtension->isEqualToString(extension)) return lastAnswer;
    lastExtension = extension;
    lastAnswer = InternetLocationFileExtensions()->containsObject(extension->lowercaseString());
    return lastAnswer;
}

Ref<NSString> InternetLocationFileExtensionForURL(const Ref<NSURL> &url) {
    auto scheme = url ? url->scheme() : nullptr;
    std::string lower = scheme ? str(scheme->lowercaseString()) : std::string();
    for (const auto &e : kSchemeExtensions)
        if (*e.scheme && lower == e.scheme) return NSSTR(e.extension);
    return "inetloc"_ns;
}

bool URLTitleForInternetLocationFileAtPath(Ref<NSURL> *outURL, Ref<NSString> *outTitle, const Ref<NSString> &path) {
    FSRef file;
    if (!IsInternetLocationFileAtPath(path) || FSRefMakePath(str(path).c_str(), &file) != 0) return false;
    int16_t previous = 0;
    int16_t fork = OpenResourceFile(&file, kForkRead, &previous);
    if (fork == -1) return false;
    std::vector<uint8_t> bytes;
    Ref<NSURL> url;
    Ref<NSString> title;
    if (outURL && GetResourceData(FourCC("url "), 256, &bytes) == 0 && !bytes.empty()) url = urlFromBytes(bytes);
    if (outTitle && GetResourceData(FourCC("urln"), 256, &bytes) == 0 && !bytes.empty())
        title = NSString::stringWithBytes(bytes.data(), bytes.size(), NSUTF8StringEncoding);
    if (outTitle && (!title || title->length() == 0)) title = path->lastPathComponent()->stringByDeletingPathExtension();
    CloseResourceFile(fork, previous, 0);
    if (outURL) *outURL = url;
    if (outTitle) *outTitle = title;
    return !(outURL && !url) && !(outTitle && title->length() == 0);
}

Ref<NSURL> URLForInternetLocationFileAtPath(const Ref<NSString> &path) {
    Ref<NSURL> url;
    return URLTitleForInternetLocationFileAtPath(&url, nullptr, path) ? url : nullptr;
}

Ref<NSString> CreateInternetLocationFileInDirectory(const Ref<NSString> &folder, const Ref<NSURL> &url,
                                                    const Ref<NSString> &title) {
    bool isFolder = false;
    if (!folder || !title || !kr::fs::exists(str(folder), &isFolder) || !isFolder) return nullptr;
    auto bytes = urlBytes(url);
    if (!bytes || bytes->length() == 0) return nullptr;  // checked before anything is made
    auto fixed = FilePath::validFilename(title);
    if (!fixed || fixed->length() == 0) return nullptr;
    auto extension = InternetLocationFileExtensionForURL(url);
    while (fixed->length() > 1 && str(fixed).size() + 1 + str(extension).size() > 255)
        fixed = fixed->substringToIndex(fixed->length() - 1);
    auto path = FilePath::uniquePathForPath(
        folder->stringByAppendingPathComponent(NSString::stringWithFormat("%@.%@", fixed, extension)));
    if (!path) return nullptr;
    auto name = path->lastPathComponent();
    FSRef parent, file;
    HFSUniStr255 unicode{};
    if (FSRefMakePath(str(folder).c_str(), &parent) != 0 || UTF8ToHFSUniStr255(str(name).data(), uint32_t(str(name).size()), &unicode) != 0 ||
        !CreateResourceFile(&parent, &unicode, 0, 0, &file))
        return nullptr;
    int16_t previous = 0;
    int16_t fork = OpenResourceFile(&file, kForkReadWrite, &previous);
    OSStatus err = fork == -1 ? ResourceError() : writeLocationResources(bytes, title, name);
    if (fork != -1) CloseResourceFile(fork, previous, 0);
    if (err) {
        ::unlink(file.path.c_str());  // this call made it; nothing half-written stays behind
        return nullptr;
    }
    return name;
}
