// Publisher plug-in bundles for tests: folders of "<name>.publisher" bundles
// whose principal class is a test class of this program or the test plug-in
// module, and a plug-in manager that scans exactly those folders and hands
// every plug-in it makes the test's script.
#pragma once

#include "Publish/KRHPluginManager.h"
#include "tests/Publish/plugin/ScriptedPublisherBase.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

namespace pubfixtures {

inline Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
inline std::string str(const id &o) {
    auto s = kr_cast<NSString>(o);
    return s ? s->UTF8String() : std::string("<nil>");
}

inline std::vector<std::string> strings(const id &list) {
    std::vector<std::string> out;
    if (auto a = kr_cast<NSArray>(list))
        for (const id &o : *a) out.push_back(str(o));
    return out;
}

// A folder under the private temporary folder.
inline std::string makeFolder(const std::string &name) {
    static Ref<NSString> root = KRCreatePrivateTemporaryDirectory("publishers"_ns);
    std::string path = kr::fs::joinPath(root->UTF8String(), name);
    kr::fs::createDirectory(path, true);
    return path;
}

// Writes <folder>/<name>/Contents/Info.plist with the given keys (empty
// values are left out); `executable` is copied in as the bundle's module,
// Contents/Linux/<executableName>.so, writable by its owner only.
inline std::string writeBundle(const std::string &folder, const std::string &name, const std::string &identifier,
                               const std::string &principalClass, const std::string &executable = {},
                               const std::string &executableName = "module") {
    std::string bundle = kr::fs::joinPath(folder, name);
    std::string contents = kr::fs::joinPath(bundle, "Contents");
    std::string code = kr::fs::joinPath(contents, "Linux");
    kr::fs::createDirectory(code, true);
    for (const std::string &f : {contents, code}) ::chmod(f.c_str(), 0755);
    auto info = NSMutableDictionary::dictionary();
    if (!identifier.empty()) info->setObject(id(S(identifier)), "CFBundleIdentifier"_ns);
    if (!principalClass.empty()) info->setObject(id(S(principalClass)), "NSPrincipalClass"_ns);
    if (!executable.empty()) {
        info->setObject(id(S(executableName)), "CFBundleExecutable"_ns);
        std::string module = kr::fs::joinPath(code, executableName + ".so");
        kr::fs::copyItem(executable, module);
        ::chmod(module.c_str(), 0755);
    }
    info->writeToFile(S(kr::fs::joinPath(contents, "Info.plist")), true);
    return bundle;
}

class TestPluginManager : public KRHPluginManager {
public:
    std::vector<std::string> folders;
    Ref<NSDictionary> script;
    std::mutex mutex;
    std::vector<id> initialized;

    Ref<NSArray> directoriesToScan() override {
        auto list = NSMutableArray::array();
        for (const auto &f : folders) list->addObject(id(S(f)));
        return list;
    }
    void initializePlugin(const id &plugin) override {
        {
            std::lock_guard<std::mutex> g(mutex);
            initialized.push_back(plugin);
        }
        if (auto *p = KRHPublishService(plugin)) p->setGlobalSettings(script);
    }
};

inline Ref<TestPluginManager> scannedManager(std::vector<std::string> folders, Ref<NSDictionary> script = nullptr) {
    auto manager = makeRef<TestPluginManager>();
    manager->folders = std::move(folders);
    manager->script = std::move(script);
    manager->init();
    manager->scanForPlugins();
    return manager;
}

inline std::vector<std::string> calls(const id &plugin) {
    auto *p = KRHPublishService(plugin);
    return p ? strings(p->globalSettingForKey("calls"_ns)) : std::vector<std::string>{};
}

}  // namespace pubfixtures
