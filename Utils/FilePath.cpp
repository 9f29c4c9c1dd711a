#include "Utils/FilePath.h"

#include "Utils/StringUtil.h"
#include "support/FileManager.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUUID.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

bool exists(const Ref<NSString> &path, bool *isDirectory = nullptr) {
    return path && path->length() && kr::fs::exists(path->UTF8String(), isDirectory);
}

bool isFolder(const Ref<NSString> &path) {
    bool dir = false;
    return exists(path, &dir) && dir;
}

Ref<NSString> parentOf(const Ref<NSString> &path) { return path->stringByDeletingLastPathComponent(); }

Ref<NSArray> listFolder(const Ref<NSString> &path) {
    std::vector<std::string> names;
    if (!kr::fs::listDirectory(str(path), names)) return NSArray::array();
    std::vector<id> items;
    for (const auto &n : names) items.push_back(NSSTR(n));
    return NSArray::arrayWithVector(items);
}

// Removes a folder that is empty or holds only the folder-view and
// custom-icon files; false when it holds anything else or cannot go.
bool removeFolderIfEmpty(const Ref<NSString> &path) {
    FSRef ref;
    return isFolder(path) && FSRefMakePath(str(path).c_str(), &ref) == 0 &&
           FSDeleteObjectRemovingFolderMetadata(&ref) == 0;
}

// The guards of the upward walks: a usable root and a path strictly below it.
bool isBelowRoot(const Ref<NSString> &path, const Ref<NSString> &root) {
    if (!root || root->length() == 0 || root->isEqualToString("/"_ns) || !path) return false;
    auto sub = FilePath::uniqueSubPath(root, path);
    return sub && sub->length() && !sub->isEqualToString(path);
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    if (const char *list = std::getenv("KR_APPLICATIONS_PATH")) {
        std::string all = list, part;
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) folders.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return folders;
    }
    folders.push_back("/Applications");
    folders.push_back(kr::fs::joinPath(kr::fs::homeDirectory(), "Applications"));
    return folders;
}

}  // namespace

// ---- Existence and the temporary folder ----------------------------------------------

bool FilePath::doesFileExist(const Ref<NSString> &path) { return exists(path); }

bool FilePath::doesDirectoryExist(const Ref<NSString> &path) { return isFolder(path); }

Ref<NSString> FilePath::temporaryDirectory() {
    static std::mutex lock;
    static Ref<NSString> folder;
    std::lock_guard<std::mutex> guard(lock);
    if (folder && isFolder(folder)) return folder;
    auto appName = validFilename(StringUtil::localizedString("AppName"_ns));
    if (!appName || appName->length() == 0 || appName->isEqualToString(" "_ns)) appName = "Kestro"_ns;
    Ref<NSString> prefix = appName->stringByAppendingString("-"_ns);
    if (NSTemporaryDirectory()->isEqualToString("/tmp"_ns))
        prefix = NSString::stringWithFormat("%@-%@", validFilename(NSUserName()), prefix);
    folder = KRCreatePrivateTemporaryDirectory(prefix);
    if (!folder) NSLog("FilePath: cannot create the private temporary folder in %@", NSTemporaryDirectory());
    return folder;
}

bool FilePath::createDir(const Ref<NSString> &path) {
    if (!path || path->length() == 0) return false;
    bool dir = false;
    if (exists(path, &dir)) return dir;  // a file in the way is a failure
    std::vector<Ref<NSString>> missing;
    Ref<NSString> existing = path;
    while (existing->length() && !exists(existing)) {
        missing.push_back(existing->lastPathComponent());
        Ref<NSString> parent = parentOf(existing);
        if (parent->isEqualToString(existing)) break;
        existing = parent;
    }
    if (existing->length() == 0) existing = "."_ns;
    if (!isFolder(existing)) return false;
    Ref<NSString> current = existing;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        Ref<NSString> above = current;
        current = current->stringByAppendingPathComponent(*it);
        if (::mkdir(str(current).c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(current))) {
            NSLog("FilePath: cannot create folder %@: %s", current, std::strerror(errno));
            return false;
        }
        copyPermissionsToPath(current, above);
    }
    return true;
}

// ---- Unique names ------------------------------------------------------------------------

Ref<NSString> FilePath::uniquePathForPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    if (!exists(path)) return path;
    Ref<NSString> base = path->stringByDeletingPathExtension();
    Ref<NSString> extension = path->pathExtension();
    const bool reappend = path->hasSuffix("."_ns) || extension->length() > 0;
    for (int n = 2; n <= 999998; ++n) {
        auto candidate = NSString::stringWithFormat("%@_%d", base, n);
        if (reappend) candidate = NSString::stringWithFormat("%@.%@", candidate, extension);
        if (!exists(candidate)) return candidate;
    }
    return nullptr;
}

Ref<NSString> FilePath::makeUniquePath(const Ref<NSString> &path, const Ref<NSArray> &reservedPaths) {
    if (!path) return nullptr;
    const Ref<NSString> folder = parentOf(path);
    const Ref<NSString> extension = path->pathExtension();
    Ref<NSString> candidate = path;
    Ref<NSString> name;
    for (;;) {
        const bool reserved = reservedPaths && reservedPaths->containsObject(candidate);
        if (!reserved && !exists(candidate)) return candidate;
        name = name ? StringUtil::incrementTrailingCount(name, "_"_ns, false)
                    : StringUtil::incrementTrailingCount(path->lastPathComponent()->stringByDeletingPathExtension(),
                                                         "_"_ns, true);
        Ref<NSString> file = extension->length() ? NSString::stringWithFormat("%@.%@", name, extension) : name;
        candidate = folder->stringByAppendingPathComponent(file);
    }
}

Ref<NSString> FilePath::makeUniquePath(const Ref<NSString> &path) { return makeUniquePath(path, nullptr); }

Ref<NSString> FilePath::removeTrailingCountOfPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    NSRange found = path->rangeOfString("_"_ns, NSBackwardsSearch | NSLiteralSearch);
    if (found.location == NSNotFound) return path;
    Ref<NSString> rest = path->substringFromIndex(found.location + 1);
    if (rest->length() > 9) rest = rest->substringFromIndex(rest->length() - 9);
    long long number = 0;
    for (unichar c : rest->utf16()) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
    }
    return number != 0 ? path->substringToIndex(found.location) : path;
}

bool FilePath::path(const Ref<NSString> &a, const Ref<NSString> &b) {
    if (!a || !b) return false;
    Ref<NSString> ra = removeTrailingCountOfPath(a), rb = removeTrailingCountOfPath(b);
    return ra->isEqualToString(rb) || a->isEqualToString(rb) || ra->isEqualToString(b);
}

Ref<NSString> FilePath::generateUUID() { return NSUUID::UUID()->UUIDString(); }

Ref<NSString> FilePath::generateMachineLocalUUID() {
    std::string text = NSUUID::UUID()->UUIDString()->UTF8String();  // 8-4-4-4-12
    return NSSTR(text.substr(0, 8) + text.substr(9, 4) + text.substr(14, 4));
}

Ref<NSString> FilePath::makeUniqueFilePath(const Ref<NSString> &folder, const Ref<NSString> &extension) {
    Ref<NSString> path = folder->stringByAppendingPathComponent(generateMachineLocalUUID());
    if (extension && extension->length()) path = NSString::stringWithFormat("%@.%@", path, extension);
    return makeUniquePath(path);
}

Ref<NSString> FilePath::makeUniqueFileNameWithTime(const Ref<NSString> &name) {
    return (name ? name : ""_ns)->stringByAppendingString(generateMachineLocalUUID());
}

Ref<NSString> FilePath::makeUniquePathWithTime(const Ref<NSString> &folder) {
    return folder->stringByAppendingPathComponent(generateMachineLocalUUID());
}

// ---- Path relations and file names --------------------------------------------------------------

Ref<NSString> FilePath::uniqueSubPath(const Ref<NSString> &root, const Ref<NSString> &child) {
    if (!root || !child) return nullptr;
    if (root->length() == 0) return child;
    NSRange found = child->rangeOfString(root, NSLiteralSearch);
    if (found.location == NSNotFound) return child;
    Ref<NSString> rest = child->substringFromIndex(found.location + found.length);
    if (rest->hasPrefix("/"_ns)) rest = rest->substringFromIndex(1);
    return rest;
}

Ref<NSString> FilePath::commonPath(const Ref<NSString> &a, const Ref<NSString> &secondPath) {
    if (!a || !secondPath) return nullptr;
    const auto &x = a->utf16();
    const auto &y = secondPath->utf16();
    const size_t n = std::min(x.size(), y.size());
    size_t lastSlash = 0;
    for (size_t i = 1; i < n && x[i] == y[i]; ++i)
        if (x[i] == u'/') lastSlash = i;
    return lastSlash ? a->substringToIndex(lastSlash) : nullptr;
}

namespace {
Ref<NSString> filenameWithout(const Ref<NSString> &name, const char *removed, const char *from, const char *to) {
    if (!name) return nullptr;
    auto result = name->stringByReplacingOccurrencesOfString(NSSTR(removed), ""_ns)
                      ->stringByReplacingOccurrencesOfString(NSSTR(from), NSSTR(to));
    return result->length() >= 256 ? result->substringToIndex(255) : result;
}
}  // namespace

Ref<NSString> FilePath::validFilename(const Ref<NSString> &name) { return filenameWithout(name, ":", "/", ":"); }

Ref<NSString> FilePath::os9Filename(const Ref<NSString> &name) { return filenameWithout(name, "/", ":", "/"); }

// ---- Folder walks, sizes and counts ----------------------------------------------------------------

void FilePath::deleteDirsRecursively(const Ref<NSString> &path, const Ref<NSString> &toRoot) {
    if (!isBelowRoot(path, toRoot) || !isFolder(path)) return;
    Ref<NSString> current = path;
    while (!current->isEqualToString(toRoot) && current->length() > 1 && exists(current)) {
        if (!removeFolderIfEmpty(current)) break;
        current = parentOf(current);
    }
}

bool FilePath::checkPermissionsRecursively(const Ref<NSString> &path, const Ref<NSString> &toRoot, int mode) {
    if (!isBelowRoot(path, toRoot)) return false;
    Ref<NSString> current = path;
    while (!current->isEqualToString(toRoot) && current->length() > 1) {
        if (::access(str(current).c_str(), mode) != 0) return false;
        current = parentOf(current);
    }
    return true;
}

uint64_t FilePath::sizeAtPath(const Ref<NSString> &path, bool physical, bool resource) {
    if (!exists(path)) return 0;
    struct stat st;
    if (::stat(str(path).c_str(), &st) != 0) {
        NSLog("FilePath:sizeAtPath: failed to read the attributes of %@: %s", path, std::strerror(errno));
        return 0;
    }
    return physical ? static_cast<uint64_t>(st.st_blocks) * 512u : static_cast<uint64_t>(st.st_size);
}

uint64_t FilePath::sizeAtPath(const Ref<NSString> &path, bool physical) { return sizeAtPath(path, physical, true); }

uint64_t FilePath::dataForkSizeAtPath(const Ref<NSString> &path) { return sizeAtPath(path, false, false); }

// A link below the measured folder counts as one item of its own size and is
// never followed: a link to a folder above would measure forever, and one to
// a folder elsewhere would count what is not in the tree.
uint64_t FilePath::sizeAtPathCount(const Ref<NSString> &path, uint32_t *count, bool physical) {
    bool dir = false;
    if (!exists(path, &dir)) return 0;
    if (count) ++*count;
    if (!dir) return sizeAtPath(path, physical);
    kr::fs::Attributes own;
    uint64_t total = kr::fs::attributes(str(path), true, own) ? own.size : 0;
    const Ref<NSArray> entries = listFolder(path);
    for (const id &entry : *entries) {
        auto child = path->stringByAppendingPathComponent(kr_cast<NSString>(entry));
        kr::fs::Attributes a;
        if (!kr::fs::attributes(str(child), false, a)) continue;
        if (a.type == kr::fs::FileType::Directory) {
            total += sizeAtPathCount(child, count, physical);
            continue;
        }
        struct stat st;
        const bool link = a.type == kr::fs::FileType::SymbolicLink && ::lstat(str(child).c_str(), &st) == 0;
        total += link ? (physical ? uint64_t(st.st_blocks) * 512u : uint64_t(st.st_size)) : sizeAtPath(child, physical);
        if (count) ++*count;
    }
    return total;
}

uint64_t FilePath::adjustSize(uint64_t size, uint64_t blockSize) {
    if (blockSize == 0 || size % blockSize == 0) return size;
    return size + (blockSize - size % blockSize);
}

uint32_t FilePath::countFiles(const Ref<NSString> &path, bool descend) {
    bool dir = false;
    if (!exists(path, &dir)) return 0;
    if (!descend || !dir) return 1;
    uint32_t total = 0;
    const Ref<NSArray> entries = listFolder(path);
    for (const id &entry : *entries)
        total += countFiles(path->stringByAppendingPathComponent(kr_cast<NSString>(entry)), descend);
    return total;
}

uint32_t FilePath::countFilesFromArray(const Ref<NSArray> &paths, bool descend) {
    uint32_t total = 0;
    if (paths)
        for (const id &p : *paths)
            if (auto s = kr_cast<NSString>(p)) total += countFiles(s, descend);
    return total;
}

// ---- Locators, dates, permissions --------------------------------------------------------------------

bool FilePath::locatorForPath(const Ref<NSString> &path, KRFileLocator *locator) {
    return path && FileLocatorForPath(str(path), locator);
}

Ref<NSString> FilePath::pathForLocator(const KRFileLocator &locator) {
    std::string found;
    return FileLocatorResolve(locator, &found) ? NSSTR(found) : nullptr;
}

bool FilePath::createAliasFile(const Ref<NSString> &atPath, const Ref<NSString> &toTarget) {
    return atPath && toTarget && FileLocatorWriteFile(str(atPath), str(toTarget));
}

bool FilePath::isAliasFileAtPath(const Ref<NSString> &path) { return path && FileLocatorIsFile(str(path)); }

Ref<NSString> FilePath::pathContentOfAliasAtPath(const Ref<NSString> &path) {
    std::string target;
    return path && FileLocatorFollow(str(path), &target) ? NSSTR(target) : nullptr;
}

Ref<NSString> FilePath::stringByResolvingAliasesInPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    Ref<NSString> result = ""_ns;
    const Ref<NSArray> components = path->pathComponents();
    for (const id &component : *components) {
        result = result->length() ? result->stringByAppendingPathComponent(kr_cast<NSString>(component))
                                  : kr_cast<NSString>(component);
        if (isAliasFileAtPath(result)) {
            result = pathContentOfAliasAtPath(result);
            if (!result) return nullptr;
        }
    }
    return result;
}

bool FilePath::copyDatesFromPath(const Ref<NSString> &source, const Ref<NSString> &toPath) {
    kr::fs::Attributes from, to;
    if (!source || !toPath || !kr::fs::attributes(str(source), true, from) || !kr::fs::attributes(str(toPath), true, to))
        return false;
    // Creation dates cannot be set on this system; the modification date is copied.
    if (from.modificationTime == to.modificationTime) return true;
    return kr::fs::setModificationTime(str(toPath), from.modificationTime);
}

bool FilePath::copyParentPermissionsForPath(const Ref<NSString> &path) {
    if (!exists(path)) return false;
    copyPermissionsToPath(path, parentOf(path));
    return true;
}

bool FilePath::copyPermissionsToPath(const Ref<NSString> &destination, const Ref<NSString> &fromPath) {
    bool destinationIsFolder = false;
    if (!exists(destination, &destinationIsFolder) || !exists(fromPath)) return false;
    kr::fs::Attributes source;
    if (!kr::fs::attributes(str(fromPath), destinationIsFolder, source)) return false;
    ensurePermissions(source.permissions & (destinationIsFolder ? 0777u : 0666u), destination);
    if (!source.groupName.empty()) ensureGroupName(NSSTR(source.groupName), destination);
    return true;
}

bool FilePath::ensurePermissions(unsigned long mode, const Ref<NSString> &forPath) {
    kr::fs::Attributes a;
    if (!forPath || !kr::fs::attributes(str(forPath), true, a)) return false;
    if (a.permissions == mode) return true;
    if (kr::fs::setPermissions(str(forPath), static_cast<uint32_t>(mode))) return true;
    NSLog("failed trying to change permissions of %@", forPath);
    return false;
}

bool FilePath::ensureGroupName(const Ref<NSString> &groupName, const Ref<NSString> &forPath) {
    kr::fs::Attributes a;
    if (!groupName || !forPath || !kr::fs::attributes(str(forPath), true, a) || a.groupName.empty()) return false;
    if (a.groupName == str(groupName)) return true;
    struct group *g = ::getgrnam(str(groupName).c_str());
    if (g && ::chown(str(forPath).c_str(), static_cast<uid_t>(-1), g->gr_gid) == 0) return true;
    NSLog("failed trying to change group of %@", forPath);
    return false;
}

// ---- Applications ------------------------------------------------------------------------------

namespace {
// The first application bundle whose Info.plist satisfies the test.
template <class Test>
Ref<NSString> findApp(Test test) {
    for (const auto &folder : applicationFolders()) {
        std::vector<std::string> names;
        if (!kr::fs::listDirectory(folder, names)) continue;
        for (const auto &n : names) {
            if (n.size() < 5 || n.compare(n.size() - 4, 4, ".app") != 0) continue;
            auto app = NSSTR(kr::fs::joinPath(folder, n));
            auto info = NSDictionary::dictionaryWithContentsOfFile(app->stringByAppendingPathComponent(
                "Contents/Info.plist"_ns));
            if (info && test(info)) return app;
        }
    }
    return nullptr;
}
}  // namespace

Ref<NSString> FilePath::pathForAppWithSignature(uint32_t creator) {
    return findApp([&](const Ref<NSDictionary> &info) {
        auto signature = kr_cast<NSString>(info->objectForKey("CFBundleSignature"_ns));
        return signature && StringUtil::fourCharCodeFromString(signature) == creator;
    });
}

Ref<NSString> FilePath::pathForAppWithBundleIdentifier(const Ref<NSString> &identifier) {
    if (!identifier || identifier->length() == 0) return nullptr;
    return findApp([&](const Ref<NSDictionary> &info) {
        auto found = kr_cast<NSString>(info->objectForKey("CFBundleIdentifier"_ns));
        return found && found->isEqualToString(identifier);
    });
}

namespace {
bool listContains(const Ref<NSDictionary> &type, const Ref<NSString> &key, const Ref<NSString> &value) {
    auto list = kr_cast<NSArray>(type->objectForKey(key));
    if (!value || value->length() == 0 || !list) return false;
    for (const id &entry : *list)
        if (auto text = kr_cast<NSString>(entry); text && text->caseInsensitiveCompare(value) == NSOrderedSame)
            return true;
    return false;
}
}  // namespace

Ref<NSString> FilePath::pathForAppWithDocumentType(const Ref<NSString> &extension, const Ref<NSString> &mimeType) {
    return findApp([&](const Ref<NSDictionary> &info) {
        auto types = kr_cast<NSArray>(info->objectForKey("CFBundleDocumentTypes"_ns));
        if (types)
            for (const id &entry : *types)
                if (auto type = kr_cast<NSDictionary>(entry))
                    if (listContains(type, "CFBundleTypeExtensions"_ns, extension) ||
                        listContains(type, "CFBundleTypeMIMETypes"_ns, mimeType))
                        return true;
        return false;
    });
}

Ref<NSString> FilePath::pathForAppNamed(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return nullptr;
    static Ref<NSDictionary> signatures = [] {
        auto bundle = NSBundle::mainBundle();
        auto file = bundle ? bundle->pathForResource("ClientAppSignatures"_ns, "plist"_ns) : nullptr;
        auto d = file ? NSDictionary::dictionaryWithContentsOfFile(file) : nullptr;
        return d ? d : NSDictionary::dictionary();
    }();
    if (auto code = kr_cast<NSString>(signatures->objectForKey(name)))
        if (auto app = pathForAppWithSignature(StringUtil::fourCharCodeFromString(code))) return app;
    for (const char *suffix : {"", ".app"})
        for (const auto &folder : applicationFolders()) {
            auto candidate = NSSTR(kr::fs::joinPath(folder, str(name) + suffix));
            if (isFolder(candidate)) return candidate;
        }
    return nullptr;
}

bool FilePath::doesAppExistWithName(const Ref<NSString> &name) {
    auto path = pathForAppNamed(name);
    return path && path->length() > 0;
}

// ---- File-manager error handler ----------------------------------------------------------------

namespace {
class FilePathErrorHandler : public NSObject {
    KR_DECLARE_CLASS(FilePathErrorHandler, NSObject)
public:
    FilePathErrorHandler() = default;
    bool fileManager(const id &manager, const Ref<NSDictionary> &shouldProceedAfterError) {
        NSLog("NSFileManager error: %@", shouldProceedAfterError);
        return false;
    }
};
}  // namespace

KR_DEFINE_CLASS(FilePathErrorHandler, NSObject)
KR_METHODS(FilePathErrorHandler) { cls.addMethod("fileManager:shouldProceedAfterError:", &FilePathErrorHandler::fileManager); }

id FilePath::fileManagerErrorHandler() {
    static id handler = makeRef<FilePathErrorHandler>();
    return handler;
}

// ---- File-system references ------------------------------------------------------------------

bool FilePath::getFSRef(FSRef *ref, const Ref<NSString> &forPath, bool) {
    if (!ref || !forPath || !forPath->length()) {
        NSLog("getFSRef:forPath:isDirectory: Failed to create CFURL from path %@", forPath);
        return false;
    }
    if (FSRefMakePath(str(forPath).c_str(), ref) != 0) {
        NSLog("getFSRef:forPath:isDirectory: Failed to create FSRef from path %@", forPath);
        return false;
    }
    return true;
}

Ref<NSString> FilePath::pathForFSRef(const FSRef &ref) {
    FSRef now;
    if (ref.path.empty() || FSRefMakePath(ref.path.c_str(), &now) != 0 || now.device != ref.device ||
        now.inode != ref.inode) {
        NSLog("pathForFSRef: Failed to create CFURL from given FSRef");
        return nullptr;
    }
    return NSSTR(ref.path);
}

Ref<NSString> FilePath::pathForFSSpec(const FSSpec &spec) {
    FSRef ref;
    return FSSpecToFSRef(&spec, &ref) ? pathForFSRef(ref) : nullptr;
}

Ref<NSString> FilePath::pathForFSSpecData(const Ref<NSData> &data) {
    if (!data || data->length() < sizeof(FSSpec)) return nullptr;  // a cut record would name its folder
    FSSpec spec;
    std::memcpy(&spec, data->bytes(), sizeof spec);
    return pathForFSSpec(spec);
}

namespace {
// An empty file at the path, made inside its folder's descriptor; false when
// anything (a link included) is already there or it cannot be made.
bool createEmptyFile(const std::string &path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    kr::fs::FileDescriptor folder = kr::fs::openFolder(kr::fs::parentPath(path));
    if (!folder || name.empty() || name == "." || name == "..") return false;
    kr::fs::FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    return bool(file);
}
}  // namespace

bool FilePath::makeFSSpec(const Ref<NSString> &path, FSSpec *spec) {
    if (!path || !spec) return false;
    if (!path->length() || !path->isAbsolutePath()) {
        NSLog("CFURLCreateWithFileSystemPath failed for %@ in [FilePath makeFSSpec:spec:]", path);
        return false;
    }
    const std::string p = str(path);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 && !createEmptyFile(p)) {
        NSLog("createFileAtPath failed for %@ in [FilePath makeFSSpec:spec:]", path);
        return false;
    }
    FSRef ref;
    if (FSRefMakePath(p.c_str(), &ref) != 0) {
        NSLog("CFURLGetFSRef failed for %@ in [FilePath makeFSSpec:spec:]", path);
        return false;
    }
    if (!FSRefToFSSpec(&ref, spec)) {
        NSLog("FSGetCatalogInfo failed for %@ in [FilePath makeFSSpec:spec:]", path);
        return false;
    }
    return true;
}

// ---- Disc folder trees -----------------------------------------------------------------------

namespace {
std::vector<Ref<NSString>> pathComponents(const Ref<NSString> &relativePath) {
    std::vector<Ref<NSString>> parts;
    auto all = relativePath ? relativePath->componentsSeparatedByString("/"_ns) : nullptr;
    for (NSUInteger i = 0; all && i < all->count(); ++i) {
        auto part = kr_cast<NSString>(all->objectAtIndex(i));
        if (part->length()) parts.push_back(part);
    }
    return parts;
}

Ref<DRFSObject> childNamed(const Ref<DRFolder> &folder, const Ref<NSString> &name) {
    auto children = folder->children();
    for (NSUInteger i = 0; i < children->count(); ++i) {
        auto child = kr_cast<DRFSObject>(children->objectAtIndex(i));
        if (child->baseName() && child->baseName()->isEqualToString(name)) return child;
    }
    return nullptr;
}
}  // namespace

Ref<DRFolder> FilePath::createVirtualPath(const Ref<NSString> &relativePath, const Ref<DRFolder> &inFolder) {
    Ref<DRFolder> current = inFolder;
    bool created = false;
    for (const auto &name : pathComponents(relativePath)) {
        if (!current) return nullptr;
        if (!created) {
            if (auto child = childNamed(current, name)) {
                current = kr_cast<DRFolder>(child);  // nil: a file stands there
                continue;
            }
        }
        auto folder = DRFolder::virtualFolderWithName(name);
        current->addChild(folder);
        current = folder;
        created = true;
    }
    return current;
}

Ref<DRFSObject> FilePath::drfsObjectAtPath(const Ref<NSString> &relativePath, const Ref<DRFolder> &inFolder) {
    Ref<DRFSObject> current = inFolder;
    for (const auto &name : pathComponents(relativePath)) {
        auto folder = kr_cast<DRFolder>(current);
        current = folder ? childNamed(folder, name) : nullptr;
        if (!current) return nullptr;
    }
    return current;
}

Ref<NSString> FilePath::pathForDRFSObject(const Ref<DRFSObject> &object) {
    if (!object) return nullptr;
    std::vector<id> names;
    for (const DRFSObject *item = object.get(); item; item = item->parent())
        names.insert(names.begin(), id(item->baseName() ? item->baseName() : NSString::string()));
    return NSString::pathWithComponents(NSArray::arrayWithVector(names));
}

bool ReadRegularFileAt(int folder, const std::string &name, size_t maxBytes, std::string &out) {
    kr::fs::FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) return false;
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}
