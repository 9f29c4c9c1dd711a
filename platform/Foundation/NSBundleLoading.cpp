// NSBundle's loadable code: the executable named by the information
// dictionary, opened once per path for the life of the process.
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace {

struct LoadedExecutables {
    std::mutex lock;
    std::map<std::string, bool> results;  // by path: whether it opened
};

LoadedExecutables &loaded() {
    static LoadedExecutables *const table = new LoadedExecutables();
    return *table;
}

bool isPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

Ref<NSString> NSBundle::executablePath() const {
    auto name = kr_cast<NSString>(objectForInfoDictionaryKey("CFBundleExecutable"_ns));
    if (!name || !isPlainName(name->UTF8String())) return nullptr;
    std::string root = bundlePath()->UTF8String();
    std::string contents = kr::fs::joinPath(root, "Contents");
    bool isDir = false;
    if (kr::fs::exists(contents, &isDir) && isDir) root = contents;
    return NSString::stringWithUTF8String(kr::fs::joinPath(root, name->UTF8String()));
}

bool NSBundle::load() {
    if (!objectForInfoDictionaryKey("CFBundleExecutable"_ns)) return true;
    Ref<NSString> path = executablePath();
    if (!path) return false;
    auto &table = loaded();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.results.find(path->UTF8String());
    if (it != table.results.end()) return it->second;
    // Never closed: the classes it registers live for the process.
    void *handle = dlopen(path->UTF8String().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        NSLog("NSBundle: cannot load %@: %s"_ns, path, why ? why : "unknown error");
    }
    table.results[path->UTF8String()] = handle != nullptr;
    return handle != nullptr;
}

bool NSBundle::isLoaded() const {
    if (!objectForInfoDictionaryKey("CFBundleExecutable"_ns)) return true;
    Ref<NSString> path = executablePath();
    if (!path) return false;
    auto &table = loaded();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.results.find(path->UTF8String());
    return it != table.results.end() && it->second;
}

NSClass *NSBundle::principalClass() {
    if (!load()) return nullptr;
    auto name = kr_cast<NSString>(objectForInfoDictionaryKey("NSPrincipalClass"_ns));
    return name && name->length() ? NSClassFromString(name) : nullptr;
}
