#include "support/FileLocator.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSString.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kLocatorMagic[8] = {'K', 'R', 'L', 'O', 'C', '0', '0', '1'};
constexpr std::size_t kMaxLocatorFile = 64 * 1024;
constexpr std::size_t kSearchBudget = 20000;  // items looked at when searching by inode

bool Exists(const std::string &path, bool *isFolder = nullptr) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    if (isFolder) *isFolder = S_ISDIR(st.st_mode);
    return true;
}

std::string Parent(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Depth-first search for an item with the device and inode below a folder;
// symbolic links are not followed and the walk is bounded.
bool FindByInode(const std::string &folder, uint64_t device, uint64_t inode, std::size_t &budget, std::string *out) {
    std::vector<std::string> names;
    if (!kr::fs::listDirectory(folder, names)) return false;
    for (const auto &n : names) {
        if (budget == 0) return false;
        --budget;
        std::string child = kr::fs::joinPath(folder, n);
        struct stat st;
        if (lstat(child.c_str(), &st) != 0) continue;
        if (uint64_t(st.st_dev) == device && uint64_t(st.st_ino) == inode) return *out = child, true;
        if (S_ISDIR(st.st_mode) && FindByInode(child, device, inode, budget, out)) return true;
    }
    return false;
}

}  // namespace

bool FileLocatorForPath(const std::string &path, FileLocator *outLocator) {
    kr::fs::Attributes a;
    if (path.empty() || !outLocator || !kr::fs::attributes(path, true, a)) return false;
    *outLocator = {path, a.device, a.inode, a.size, a.modificationTime};
    return true;
}

bool FileLocatorResolve(const FileLocator &locator, std::string *outPath) {
    if (locator.path.empty() || !outPath) return false;
    if (Exists(locator.path)) return *outPath = locator.path, true;
    if (locator.inode == 0) return false;
    std::string ancestor = Parent(locator.path);
    bool folder = false;
    while (ancestor.size() > 1 && !(Exists(ancestor, &folder) && folder)) ancestor = Parent(ancestor);
    if (ancestor.size() <= 1) return false;  // never search a whole file system
    std::size_t budget = kSearchBudget;
    return FindByInode(ancestor, locator.device, locator.inode, budget, outPath);
}

bool FileLocatorWriteFile(const std::string &atPath, const std::string &target) {
    FileLocator locator;
    if (atPath.empty() || !FileLocatorForPath(target, &locator)) return false;
    auto plist = NSMutableDictionary::dictionary();
    plist->setObject(NSString::stringWithUTF8String(target), "Path"_ns);
    plist->setObject(NSNumber::numberWithUnsignedLongLong(locator.device), "Device"_ns);
    plist->setObject(NSNumber::numberWithUnsignedLongLong(locator.inode), "Inode"_ns);
    plist->setObject(NSNumber::numberWithUnsignedLongLong(locator.size), "Size"_ns);
    plist->setObject(NSNumber::numberWithDouble(locator.modificationTime), "ModificationTime"_ns);
    Ref<NSString> error;
    auto body = NSPropertyListSerialization::dataFromPropertyList(plist, NSPropertyListXMLFormat_v1_0, &error);
    if (!body) return false;
    auto data = NSMutableData::dataWithBytes(kLocatorMagic, sizeof kLocatorMagic);
    data->appendData(body);
    return KRWriteFileAtomically(NSString::stringWithUTF8String(atPath), data);
}

bool FileLocatorIsFile(const std::string &path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[sizeof kLocatorMagic] = {};
    bool is = read(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, kLocatorMagic, sizeof head) == 0;
    close(fd);
    return is;
}

bool FileLocatorDecode(const void *bytes, std::size_t length, FileLocator *outLocator) {
    if (!bytes || length < sizeof kLocatorMagic || length > kMaxLocatorFile ||
        std::memcmp(bytes, kLocatorMagic, sizeof kLocatorMagic) != 0)
        return false;
    auto data = NSData::dataWithBytes(static_cast<const char *>(bytes) + sizeof kLocatorMagic,
                                      length - sizeof kLocatorMagic);
    Ref<NSString> error;
    auto plist = kr_cast<NSDictionary>(
        NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable, nullptr, &error));
    auto target = plist ? kr_cast<NSString>(plist->objectForKey("Path"_ns)) : nullptr;
    if (!target || target->length() == 0) return false;
    auto number = [&](const char *key) {
        auto n = kr_cast<NSNumber>(plist->objectForKey(NSString::stringWithUTF8String(key)));
        return n ? n->unsignedLongLongValue() : 0ull;
    };
    if (outLocator) {
        auto time = kr_cast<NSNumber>(plist->objectForKey("ModificationTime"_ns));
        *outLocator = {target->UTF8String(), number("Device"), number("Inode"), number("Size"),
                       time ? time->doubleValue() : 0};
    }
    return true;
}

bool FileLocatorReadFile(const std::string &path, FileLocator *outLocator) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxLocatorFile) return false;
    std::string contents;
    return kr::fs::readFile(path, contents) && FileLocatorDecode(contents.data(), contents.size(), outLocator);
}

bool FileLocatorFollow(const std::string &path, std::string *outTarget) {
    std::string current = path;
    for (int hop = 0; hop < kFileLocatorMaxHops; ++hop) {
        FileLocator locator;
        std::string target;
        if (!FileLocatorReadFile(current, &locator) || !FileLocatorResolve(locator, &target)) return false;
        if (!FileLocatorIsFile(target)) {
            if (outTarget) *outTarget = target;
            return true;
        }
        current = target;
    }
    return false;
}
