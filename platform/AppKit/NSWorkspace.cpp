#include "platform/AppKit/NSWorkspace.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string_view>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

KR_DEFINE_CLASS(NSWorkspace, NSObject)

namespace {
std::string &runtimeDirectoryOverride() {
    static auto *s = new std::string;
    return *s;
}

std::string &openCommand() {
    static auto *s = new std::string("xdg-open");
    return *s;
}

std::map<std::string, int> &claims() {
    static auto *m = new std::map<std::string, int>;
    return *m;
}

}  // namespace

std::vector<std::string> NSWorkspace::applicationFolders() {
    std::vector<std::string> folders;
    if (const char *list = std::getenv("KR_APPLICATIONS_PATH"); list && *list) {
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ':'))
            if (!item.empty()) folders.push_back(item);
        return folders;
    }
    folders.push_back("/Applications");
    folders.push_back(kr::fs::joinPath(kr::fs::homeDirectory(), "Applications"));
    return folders;
}

namespace {

std::string runtimeDirectory() {
    if (!runtimeDirectoryOverride().empty()) return runtimeDirectoryOverride();
    if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return xdg;
    std::string dir = kr::fs::joinPath(kr::fs::temporaryDirectory(), "kestro-" + std::to_string(getuid()));
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Identifiers become file names: anything but letters, digits, '.', '-' and
// '_' is replaced, so an identifier never names another folder.
std::string lockPath(const Ref<NSString> &identifier) {
    std::string name = identifier ? identifier->UTF8String() : "";
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    if (name.empty() || name[0] == '.') name = "_" + name;
    return kr::fs::joinPath(runtimeDirectory(), name + ".lock");
}

// Starts a program in the background with the arguments, without a shell.
bool spawn(const std::string &program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return false;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
}  // namespace

NSWorkspace *NSWorkspace::sharedWorkspace() {
    static NSWorkspace *shared = [] {
        auto *w = new NSWorkspace;
        w->retain();
        return w;
    }();
    return shared;
}

Ref<NSString> NSWorkspace::fullPathForApplication(const Ref<NSString> &appName) const {
    if (!appName || appName->length() == 0) return nullptr;
    std::string name = appName->UTF8String();
    bool isDirectory = false;
    if (name.find('/') != std::string::npos)
        return kr::fs::exists(name, &isDirectory) && isDirectory ? appName : nullptr;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".app") != 0) name += ".app";
    for (const std::string &folder : applicationFolders()) {
        std::string path = kr::fs::joinPath(folder, name);
        if (kr::fs::exists(path, &isDirectory) && isDirectory) return NSString::stringWithUTF8String(path);
    }
    return nullptr;
}

Ref<NSString> NSWorkspace::absolutePathForAppBundleWithIdentifier(const Ref<NSString> &identifier) const {
    if (!identifier || identifier->length() == 0) return nullptr;
    for (const std::string &folder : applicationFolders()) {
        std::vector<std::string> names;
        if (!kr::fs::listDirectory(folder, names)) continue;
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".app") != 0) continue;
            Ref<NSString> path = NSString::stringWithUTF8String(kr::fs::joinPath(folder, name));
            Ref<NSBundle> bundle = path ? NSBundle::bundleWithPath(path) : nullptr;
            Ref<NSString> given = bundle ? bundle->bundleIdentifier() : nullptr;
            if (given && given->isEqualToString(identifier)) return path;
        }
    }
    return nullptr;
}

bool NSWorkspace::launchApplication(const Ref<NSString> &appName) {
    Ref<NSString> bundle = fullPathForApplication(appName);
    if (!bundle) return false;
    std::string base = bundle->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
    std::string root = bundle->UTF8String();
    for (const std::string &candidate : {kr::fs::joinPath(root, "Contents/Linux/" + base), kr::fs::joinPath(root, base)})
        if (access(candidate.c_str(), X_OK) == 0) return spawn(candidate, {});
    return false;
}

bool NSWorkspace::openURL(const Ref<NSString> &url) {
    if (!url || url->length() == 0) return false;
    std::string text = url->UTF8String();
    if (text[0] == '-') return false;  // never read as an option of the opener
    return spawn(openCommand(), {text});
}

bool NSWorkspace::openFile(const Ref<NSString> &path) {
    if (!path || path->length() == 0 || !kr::fs::exists(path->UTF8String())) return false;
    std::string text = path->UTF8String();
    if (text[0] == '-') text = "./" + text;
    return spawn(openCommand(), {text});
}

namespace {
// The executable a bundle or an executable file runs ("" when none).
std::string executableOf(const std::string &application) {
    bool isDirectory = false;
    if (!kr::fs::exists(application, &isDirectory)) return {};
    if (!isDirectory) return access(application.c_str(), X_OK) == 0 ? application : std::string();
    std::string base = NSString::stringWithUTF8String(application)->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
    for (const std::string &candidate :
         {kr::fs::joinPath(application, "Contents/Linux/" + base), kr::fs::joinPath(application, base)})
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

// The bundle an executable belongs to, else the executable itself.
std::string applicationOfExecutable(const std::string &executable) {
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return executable;
    const std::string folder = executable.substr(0, slash), name = executable.substr(slash + 1);
    for (const std::string_view inner : {"/Contents/Linux", ""}) {
        if (folder.size() < inner.size() || folder.compare(folder.size() - inner.size(), inner.size(), inner) != 0)
            continue;
        const std::string bundle = folder.substr(0, folder.size() - inner.size());
        const size_t slash = bundle.rfind('/');
        if (slash != std::string::npos && bundle.substr(slash + 1) == name + ".app") return bundle;
    }
    return executable;
}
}  // namespace

bool NSWorkspace::openFile(const Ref<NSString> &path, const Ref<NSString> &application) {
    if (!path || path->length() == 0 || !kr::fs::exists(path->UTF8String()) || !application) return false;
    const std::string program = executableOf(application->UTF8String());
    if (program.empty()) return false;
    std::string text = path->UTF8String();
    if (text[0] == '-') text = "./" + text;  // never read as an option
    return spawn(program, {text});
}

bool NSWorkspace::isApplicationAtPath(const Ref<NSString> &path) {
    return path && !executableOf(path->UTF8String()).empty();
}

Ref<NSArray> NSWorkspace::launchedApplications() const {
    auto running = NSMutableArray::array();
    DIR *proc = opendir("/proc");
    if (!proc) return running;
    const uid_t me = getuid();
    while (dirent *entry = readdir(proc)) {
        if (!isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        struct stat info {};
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (stat(dir.c_str(), &info) != 0 || info.st_uid != me) continue;
        char target[4096];
        const ssize_t length = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        const std::string executable(target, size_t(length));
        running->addObject(NSDictionary::dictionaryWithObjectsAndKeys(
            NSString::stringWithUTF8String(applicationOfExecutable(executable)), "NSApplicationPath"_ns));
    }
    closedir(proc);
    return running;
}

bool NSWorkspace::claimApplicationIdentifier(const Ref<NSString> &identifier) {
    std::string path = lockPath(identifier);
    if (claims().count(path)) return true;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    claims()[path] = fd;
    return true;
}

void NSWorkspace::releaseApplicationIdentifier(const Ref<NSString> &identifier) {
    std::string path = lockPath(identifier);
    auto it = claims().find(path);
    if (it == claims().end()) return;
    close(it->second);
    claims().erase(it);
}

bool NSWorkspace::isApplicationRunning(const Ref<NSString> &identifier) const {
    std::string path = lockPath(identifier);
    if (claims().count(path)) return false;  // our own claim is not another copy
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

void NSWorkspace::setRuntimeDirectory(const std::string &path) { runtimeDirectoryOverride() = path; }
void NSWorkspace::setOpenCommand(const std::string &program) { openCommand() = program; }
