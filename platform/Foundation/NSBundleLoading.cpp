// NSBundle's loadable code: the shared object the information dictionary
// names, in Contents/Linux, opened once per path for the life of the process.
//
// The file is loaded only when nobody but its owner can have changed it: it
// and the folders Contents and Contents/Linux must be owned by root or by the
// effective user and writable by neither group nor others, and none of them
// may be a symbolic link. The checks are made on open descriptors and the
// loader is handed the checked descriptor (/proc/self/fd/<n>), so the file
// checked is the file loaded.
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSBundleCode.h"
#include "platform/Foundation/NSLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct LoadedExecutables {
    std::mutex lock;
    std::map<std::string, void *> results;  // by path: the loaded module's handle, null: refused or failed
    // The loader knows a module by its /proc/self/fd name: each loaded
    // module's descriptor stays open, so that no later module gets the same
    // number and is taken for this one.
    std::vector<kr::fs::FileDescriptor> modules;
};

LoadedExecutables &loaded() {
    static LoadedExecutables *const table = new LoadedExecutables();
    return *table;
}

bool isPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why an opened item may not be trusted, or nullptr when it may.
const char *untrustedReason(const struct stat &info, bool wantDirectory) {
    if (wantDirectory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return wantDirectory ? "not a folder" : "not a regular file";
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return "owned by another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others";
    return nullptr;
}

// Opens `name` inside the folder `at` (never through a symbolic link) and
// checks it; on a refusal `why` says what was wrong.
kr::fs::FileDescriptor openTrusted(int at, const char *name, bool wantDirectory, std::string &why) {
    if (at < 0) return kr::fs::FileDescriptor();
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (wantDirectory ? O_DIRECTORY : 0);
    kr::fs::FileDescriptor fd(::openat(at, name, flags));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        why = std::string(name) + ": " + errorText(errno);
        return kr::fs::FileDescriptor();
    }
    if (const char *reason = untrustedReason(info, wantDirectory)) {
        why = std::string(name) + " " + reason;
        return kr::fs::FileDescriptor();
    }
    return fd;
}

}  // namespace

Ref<NSString> NSBundle::executablePath() const {
    auto name = kr_cast<NSString>(objectForInfoDictionaryKey("CFBundleExecutable"_ns));
    if (!name || !isPlainName(name->UTF8String())) return nullptr;
    std::string folder = kr::fs::joinPath(kr::fs::joinPath(bundlePath()->UTF8String(), "Contents"), "Linux");
    return NSString::stringWithUTF8String(kr::fs::joinPath(folder, name->UTF8String() + ".so"));
}

bool NSBundle::load() {
    if (!objectForInfoDictionaryKey("CFBundleExecutable"_ns)) return true;
    Ref<NSString> path = executablePath();
    if (!path) {
        NSLog("NSBundle: %@ not loaded: its executable is not one plain file name"_ns, bundlePath());
        return false;
    }
    auto &table = loaded();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.results.find(path->UTF8String());
    if (it != table.results.end()) return it->second != nullptr;
    void *opened = nullptr;
    std::string why;
    kr::fs::FileDescriptor root(::open(bundlePath()->UTF8String().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) why = errorText(errno);
    kr::fs::FileDescriptor contents = openTrusted(root.get(), "Contents", true, why);
    kr::fs::FileDescriptor codeFolder = openTrusted(contents.get(), "Linux", true, why);
    std::string file = path->lastPathComponent()->UTF8String();
    kr::fs::FileDescriptor code = openTrusted(codeFolder.get(), file.c_str(), false, why);
    if (code) {
        std::string procPath = "/proc/self/fd/" + std::to_string(code.get());
        // Never closed: the classes it registers live for the process.
        if ((opened = dlopen(procPath.c_str(), RTLD_NOW | RTLD_LOCAL))) {
            table.modules.push_back(std::move(code));
        } else {
            const char *error = dlerror();
            why = error ? error : "unknown error";
        }
    }
    if (!opened) NSLog("NSBundle: %@ not loaded: %s"_ns, bundlePath(), why.c_str());
    table.results[path->UTF8String()] = opened;
    return opened != nullptr;
}

bool NSBundle::isLoaded() const {
    return !objectForInfoDictionaryKey("CFBundleExecutable"_ns) || KRBundleLoadedCode(this);
}

void *KRBundleLoadedCode(const NSBundle *bundle) {
    Ref<NSString> path = bundle ? bundle->executablePath() : nullptr;
    if (!path) return nullptr;
    auto &table = loaded();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.results.find(path->UTF8String());
    return it != table.results.end() ? it->second : nullptr;
}

NSClass *NSBundle::principalClass() {
    if (!load()) return nullptr;
    auto name = kr_cast<NSString>(objectForInfoDictionaryKey("NSPrincipalClass"_ns));
    return name && name->length() ? NSClassFromString(name) : nullptr;
}
