#include "platform/Foundation/NSFileManager.h"

#include "platform/Foundation/KRFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

KR_DEFINE_CLASS(NSDirectoryEnumerator, NSEnumerator)
KR_DEFINE_CLASS(NSFileManager, NSObject)

namespace {

std::string pathOf(const Ref<NSString> &path) { return path ? path->UTF8String() : std::string(); }

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(std::string_view(s)); }

bool reportError(Ref<NSError> *error, const kr::fs::Status &status, const Ref<NSString> &path) {
    if (error) *error = NSError::posixError(status.errorCode ? status.errorCode : EIO, path);
    return false;
}

Ref<NSString> typeName(kr::fs::FileType type) {
    switch (type) {
    case kr::fs::FileType::Regular: return NSFileTypeRegular;
    case kr::fs::FileType::Directory: return NSFileTypeDirectory;
    case kr::fs::FileType::SymbolicLink: return NSFileTypeSymbolicLink;
    case kr::fs::FileType::CharacterSpecial: return NSFileTypeCharacterSpecial;
    case kr::fs::FileType::BlockSpecial: return NSFileTypeBlockSpecial;
    case kr::fs::FileType::Socket: return NSFileTypeSocket;
    default: return NSFileTypeUnknown;
    }
}

Ref<NSDictionary> attributeDictionary(const kr::fs::Attributes &a) {
    auto d = NSMutableDictionary::dictionaryWithCapacity(16);
    d->setObject(typeName(a.type), NSFileType);
    d->setObject(NSNumber::numberWithUnsignedLongLong(a.size), NSFileSize);
    d->setObject(NSDate::dateWithTimeIntervalSince1970(a.modificationTime), NSFileModificationDate);
    if (a.hasBirthTime) d->setObject(NSDate::dateWithTimeIntervalSince1970(a.birthTime), NSFileCreationDate);
    d->setObject(NSNumber::numberWithUnsignedLong(a.linkCount), NSFileReferenceCount);
    d->setObject(NSNumber::numberWithUnsignedLong(a.permissions), NSFilePosixPermissions);
    d->setObject(NSNumber::numberWithUnsignedLong(a.ownerID), NSFileOwnerAccountID);
    d->setObject(NSNumber::numberWithUnsignedLong(a.groupID), NSFileGroupOwnerAccountID);
    if (!a.ownerName.empty()) d->setObject(str(a.ownerName), NSFileOwnerAccountName);
    if (!a.groupName.empty()) d->setObject(str(a.groupName), NSFileGroupOwnerAccountName);
    d->setObject(NSNumber::numberWithUnsignedLongLong(a.device), NSFileSystemNumber);
    d->setObject(NSNumber::numberWithUnsignedLongLong(a.inode), NSFileSystemFileNumber);
    return NSDictionary::dictionaryWithDictionary(d);
}

Ref<NSDictionary> attributesAt(const std::string &path, bool follow, kr::fs::Status *status = nullptr) {
    kr::fs::Attributes a;
    if (!kr::fs::attributes(path, follow, a, status)) return nullptr;
    return attributeDictionary(a);
}

// Tells an old-style handler about a failure and answers its answer (nil
// without a handler that takes it). Moves and removals stop either way.
id tellHandler(const id &handler, NSFileManager *manager, const kr::fs::Status &status, const Ref<NSString> &path,
               const Ref<NSString> &toPath) {
    if (!handler) return nullptr;
    static const SEL selector("fileManager:shouldProceedAfterError:");
    if (!handler->respondsToSelector(selector)) return nullptr;
    auto info = NSMutableDictionary::dictionary();
    info->setObject(path ? path : ""_ns, "Path"_ns);
    info->setObject(str(status.message), "Error"_ns);
    if (toPath) info->setObject(toPath, "ToPath"_ns);
    return handler->performSelector(selector, manager->self(), info);
}

template <class T>
Ref<T> attribute(const Ref<NSDictionary> &attributes, const char *key) {
    return attributes ? kr_cast<T>(attributes->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

}  // namespace

// ---- Attribute readers ----------------------------------------------------------

unsigned long long fileSize(const Ref<NSDictionary> &a) {
    auto n = attribute<NSNumber>(a, NSFileSize.UTF8String());
    return n ? n->unsignedLongLongValue() : 0;
}
Ref<NSDate> fileModificationDate(const Ref<NSDictionary> &a) { return attribute<NSDate>(a, NSFileModificationDate.UTF8String()); }
Ref<NSDate> fileCreationDate(const Ref<NSDictionary> &a) { return attribute<NSDate>(a, NSFileCreationDate.UTF8String()); }
Ref<NSString> fileType(const Ref<NSDictionary> &a) { return attribute<NSString>(a, NSFileType.UTF8String()); }
NSUInteger filePosixPermissions(const Ref<NSDictionary> &a) {
    auto n = attribute<NSNumber>(a, NSFilePosixPermissions.UTF8String());
    return n ? n->unsignedLongValue() : 0;
}
Ref<NSString> fileOwnerAccountName(const Ref<NSDictionary> &a) {
    return attribute<NSString>(a, NSFileOwnerAccountName.UTF8String());
}
NSUInteger fileSystemNumber(const Ref<NSDictionary> &a) {
    auto n = attribute<NSNumber>(a, NSFileSystemNumber.UTF8String());
    return n ? n->unsignedLongValue() : 0;
}
NSUInteger fileSystemFileNumber(const Ref<NSDictionary> &a) {
    auto n = attribute<NSNumber>(a, NSFileSystemFileNumber.UTF8String());
    return n ? n->unsignedLongValue() : 0;
}

// ---- NSDirectoryEnumerator --------------------------------------------------------

NSDirectoryEnumerator::NSDirectoryEnumerator(std::string root) : mRoot(std::move(root)) {}

id NSDirectoryEnumerator::nextObject() {
    if (!mStarted) {
        mStarted = true;
        Level top;
        kr::fs::listDirectory(mRoot, top.names);
        mStack.push_back(std::move(top));
    } else if (mCurrentIsDirectory) {
        // Descend into the folder answered last time (unless skipped).
        Level level;
        level.relative = mCurrent;
        if (kr::fs::listDirectory(kr::fs::joinPath(mRoot, mCurrent), level.names)) mStack.push_back(std::move(level));
    }
    mCurrentIsDirectory = false;
    while (!mStack.empty()) {
        Level &level = mStack.back();
        if (level.next >= level.names.size()) {
            mStack.pop_back();
            continue;
        }
        const std::string &name = level.names[level.next++];
        mCurrent = level.relative.empty() ? name : level.relative + "/" + name;
        kr::fs::Attributes a;
        mCurrentIsDirectory = kr::fs::attributes(kr::fs::joinPath(mRoot, mCurrent), false, a) &&
                              a.type == kr::fs::FileType::Directory;
        return str(mCurrent);
    }
    mCurrent.clear();
    return nullptr;
}

void NSDirectoryEnumerator::skipDescendents() { mCurrentIsDirectory = false; }

Ref<NSDictionary> NSDirectoryEnumerator::fileAttributes() const {
    if (mCurrent.empty()) return nullptr;
    return attributesAt(kr::fs::joinPath(mRoot, mCurrent), false);
}

Ref<NSDictionary> NSDirectoryEnumerator::directoryAttributes() const { return attributesAt(mRoot, false); }

// ---- NSFileManager ------------------------------------------------------------------

Ref<NSFileManager> NSFileManager::defaultManager() {
    static NSFileManager *const manager = [] {
        auto *m = new NSFileManager();
        m->retain();  // lives for the process
        return m;
    }();
    return Ref<NSFileManager>(manager);
}

bool NSFileManager::fileExistsAtPath(const Ref<NSString> &path) const { return kr::fs::exists(pathOf(path)); }

bool NSFileManager::fileExistsAtPath(const Ref<NSString> &path, bool *isDirectory) const {
    return kr::fs::exists(pathOf(path), isDirectory);
}

bool NSFileManager::isReadableFileAtPath(const Ref<NSString> &path) const {
    return path && ::access(pathOf(path).c_str(), R_OK) == 0;
}
bool NSFileManager::isWritableFileAtPath(const Ref<NSString> &path) const {
    return path && ::access(pathOf(path).c_str(), W_OK) == 0;
}
bool NSFileManager::isExecutableFileAtPath(const Ref<NSString> &path) const {
    return path && ::access(pathOf(path).c_str(), X_OK) == 0;
}
bool NSFileManager::isDeletableFileAtPath(const Ref<NSString> &path) const {
    if (!path) return false;
    std::string p = pathOf(path);
    kr::fs::Attributes a;
    if (!kr::fs::attributes(p, false, a)) return false;
    return ::access(kr::fs::parentPath(p).c_str(), W_OK | X_OK) == 0;
}

Ref<NSDictionary> NSFileManager::attributesOfItemAtPath(const Ref<NSString> &path, Ref<NSError> *error) const {
    kr::fs::Status status;
    auto d = attributesAt(pathOf(path), false, &status);
    if (!d) reportError(error, status, path);
    return d;
}

Ref<NSDictionary> NSFileManager::fileAttributesAtPath(const Ref<NSString> &path, bool traverseLink) const {
    return attributesAt(pathOf(path), traverseLink);
}

bool NSFileManager::setAttributes(const Ref<NSDictionary> &attributes, const Ref<NSString> &path,
                                  Ref<NSError> *error) const {
    kr::fs::Status status;
    std::string p = pathOf(path);
    if (auto perms = attribute<NSNumber>(attributes, NSFilePosixPermissions.UTF8String()))
        if (!kr::fs::setPermissions(p, uint32_t(perms->unsignedLongValue()), &status)) return reportError(error, status, path);
    if (auto date = attribute<NSDate>(attributes, NSFileModificationDate.UTF8String()))
        if (!kr::fs::setModificationTime(p, date->timeIntervalSince1970(), &status)) return reportError(error, status, path);
    return true;
}

bool NSFileManager::changeFileAttributes(const Ref<NSDictionary> &attributes, const Ref<NSString> &path) const {
    return setAttributes(attributes, path);
}

Ref<NSDictionary> NSFileManager::attributesOfFileSystemForPath(const Ref<NSString> &path, Ref<NSError> *error) const {
    kr::fs::FileSystemAttributes a;
    kr::fs::Status status;
    if (!kr::fs::fileSystemAttributes(pathOf(path), a, &status)) {
        reportError(error, status, path);
        return nullptr;
    }
    return NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithUnsignedLongLong(a.size), NSFileSystemSize,
        NSNumber::numberWithUnsignedLongLong(a.freeSize), NSFileSystemFreeSize,
        NSNumber::numberWithUnsignedLongLong(a.nodes), NSFileSystemNodes,
        NSNumber::numberWithUnsignedLongLong(a.freeNodes), NSFileSystemFreeNodes,
        NSNumber::numberWithUnsignedLongLong(a.fileSystemNumber), NSFileSystemNumber);
}

Ref<NSDictionary> NSFileManager::fileSystemAttributesAtPath(const Ref<NSString> &path) const {
    return attributesOfFileSystemForPath(path);
}

bool NSFileManager::createDirectoryAtPath(const Ref<NSString> &path, bool intermediates,
                                          const Ref<NSDictionary> &attributes, Ref<NSError> *error) const {
    kr::fs::Status status;
    if (!kr::fs::createDirectory(pathOf(path), intermediates, 0777, &status)) return reportError(error, status, path);
    if (attributes && attributes->count() > 0) return setAttributes(attributes, path, error);
    return true;
}

bool NSFileManager::createDirectoryAtPath(const Ref<NSString> &path, const Ref<NSDictionary> &attributes) const {
    return createDirectoryAtPath(path, false, attributes);
}

bool NSFileManager::createFileAtPath(const Ref<NSString> &path, const Ref<NSData> &contents,
                                     const Ref<NSDictionary> &attributes) const {
    kr::fs::Status status;
    const void *bytes = contents ? contents->bytes() : nullptr;
    size_t length = contents ? contents->length() : 0;
    if (!path || !kr::fs::writeFileAtomically(pathOf(path), bytes, length, &status)) return false;
    if (attributes && attributes->count() > 0) return setAttributes(attributes, path);
    return true;
}

Ref<NSData> NSFileManager::contentsAtPath(const Ref<NSString> &path) const {
    std::string bytes;
    if (!path || !kr::fs::readFile(pathOf(path), bytes)) return nullptr;
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

bool NSFileManager::contentsEqualAtPath(const Ref<NSString> &path1, const Ref<NSString> &path2) const {
    std::string a, b;
    return path1 && path2 && kr::fs::readFile(pathOf(path1), a) && kr::fs::readFile(pathOf(path2), b) && a == b;
}

Ref<NSArray> NSFileManager::contentsOfDirectoryAtPath(const Ref<NSString> &path, Ref<NSError> *error) const {
    std::vector<std::string> names;
    kr::fs::Status status;
    if (!path || !kr::fs::listDirectory(pathOf(path), names, &status)) {
        if (!path) status.errorCode = ENOENT;
        reportError(error, status, path);
        return nullptr;
    }
    std::vector<id> items;
    items.reserve(names.size());
    for (const std::string &n : names) items.push_back(str(n));
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSArray> NSFileManager::directoryContentsAtPath(const Ref<NSString> &path) const {
    return contentsOfDirectoryAtPath(path);
}

Ref<NSArray> NSFileManager::subpathsAtPath(const Ref<NSString> &path) const {
    auto e = enumeratorAtPath(path);
    if (!e) return nullptr;
    std::vector<id> items;
    while (id p = e->nextObject()) items.push_back(p);
    return NSArray::arrayWithVector(std::move(items));
}

Ref<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(const Ref<NSString> &path) const {
    bool isDir = false;
    if (!kr::fs::exists(pathOf(path), &isDir) || !isDir) return nullptr;
    return makeRef<NSDirectoryEnumerator>(pathOf(path));
}

bool NSFileManager::copyItemAtPath(const Ref<NSString> &src, const Ref<NSString> &to, Ref<NSError> *error) const {
    kr::fs::Status status;
    if (!src || !to) return reportError(error, kr::fs::Status{EINVAL, "no path"}, src);
    if (!kr::fs::copyItem(pathOf(src), pathOf(to), &status)) return reportError(error, status, src);
    return true;
}

bool NSFileManager::moveItemAtPath(const Ref<NSString> &src, const Ref<NSString> &to, Ref<NSError> *error) const {
    kr::fs::Status status;
    if (!src || !to) return reportError(error, kr::fs::Status{EINVAL, "no path"}, src);
    if (!kr::fs::moveItem(pathOf(src), pathOf(to), &status)) return reportError(error, status, src);
    return true;
}

bool NSFileManager::removeItemAtPath(const Ref<NSString> &path, Ref<NSError> *error) const {
    kr::fs::Status status;
    if (!path || path->length() == 0) return reportError(error, kr::fs::Status{EINVAL, "no path"}, path);
    if (!kr::fs::removeItem(pathOf(path), &status)) return reportError(error, status, path);
    return true;
}

bool NSFileManager::linkItemAtPath(const Ref<NSString> &src, const Ref<NSString> &to, Ref<NSError> *error) const {
    if (!src || !to || ::link(pathOf(src).c_str(), pathOf(to).c_str()) != 0)
        return reportError(error, kr::fs::Status{src && to ? errno : EINVAL, "cannot link"}, src);
    return true;
}

// The copy tells its handler each item before it goes ("fileManager:willProcessPath:")
// and asks it after each failure whether to go on without that item; a
// handler that answers no (or does not answer) stops the copy.
bool NSFileManager::copyPath(const Ref<NSString> &source, const Ref<NSString> &to, const id &handler) const {
    kr::fs::Status status;
    if (!source || !to) {
        tellHandler(handler, const_cast<NSFileManager *>(this), kr::fs::Status{EINVAL, "no path"}, source, to);
        return false;
    }
    static const SEL willProcess("fileManager:willProcessPath:");
    NSFileManager *self = const_cast<NSFileManager *>(this);
    kr::fs::CopyObserver observer;
    if (handler && handler->respondsToSelector(willProcess))
        observer.willCopy = [&](const std::string &from) { handler->performSelector(willProcess, self->self(), str(from)); };
    bool told = false;
    observer.proceedAfterError = [&](const kr::fs::Status &failure, const std::string &from) {
        told = true;
        auto answer = kr_cast<NSNumber>(tellHandler(handler, self, failure, str(from), to));
        return answer && answer->boolValue();
    };
    if (kr::fs::copyItem(pathOf(source), pathOf(to), observer, &status)) return true;
    if (!told) tellHandler(handler, self, status, source, to);  // refused before any item (the copy exists)
    return false;
}

bool NSFileManager::movePath(const Ref<NSString> &source, const Ref<NSString> &to, const id &handler) const {
    kr::fs::Status status;
    if (source && to && kr::fs::moveItem(pathOf(source), pathOf(to), &status)) return true;
    if (!source || !to) status = kr::fs::Status{EINVAL, "no path"};
    tellHandler(handler, const_cast<NSFileManager *>(this), status, source, to);
    return false;
}

bool NSFileManager::removeFileAtPath(const Ref<NSString> &path, const id &handler) const {
    kr::fs::Status status;
    if (path && path->length() > 0 && kr::fs::removeItem(pathOf(path), &status)) return true;
    if (!path || path->length() == 0) status = kr::fs::Status{EINVAL, "no path"};
    tellHandler(handler, const_cast<NSFileManager *>(this), status, path, nullptr);
    return false;
}

bool NSFileManager::createSymbolicLinkAtPath(const Ref<NSString> &path, const Ref<NSString> &destination,
                                             Ref<NSError> *error) const {
    kr::fs::Status status;
    if (!path || !destination) return reportError(error, kr::fs::Status{EINVAL, "no path"}, path);
    if (!kr::fs::createSymbolicLink(pathOf(path), pathOf(destination), &status)) return reportError(error, status, path);
    return true;
}

Ref<NSString> NSFileManager::destinationOfSymbolicLinkAtPath(const Ref<NSString> &path, Ref<NSError> *error) const {
    std::string target;
    kr::fs::Status status;
    if (!path || !kr::fs::readSymbolicLink(pathOf(path), target, &status)) {
        if (!path) status.errorCode = EINVAL;
        reportError(error, status, path);
        return nullptr;
    }
    return str(target);
}

Ref<NSString> NSFileManager::pathContentOfSymbolicLinkAtPath(const Ref<NSString> &path) const {
    return destinationOfSymbolicLinkAtPath(path);
}

Ref<NSString> NSFileManager::currentDirectoryPath() const { return str(kr::fs::currentDirectory()); }

bool NSFileManager::changeCurrentDirectoryPath(const Ref<NSString> &path) const {
    return path && kr::fs::changeCurrentDirectory(pathOf(path));
}

Ref<NSString> NSFileManager::displayNameAtPath(const Ref<NSString> &path) const {
    return path ? path->lastPathComponent() : nullptr;
}

// ---- Free functions -------------------------------------------------------------------

Ref<NSString> NSHomeDirectory() { return str(kr::fs::homeDirectory()); }

Ref<NSString> NSTemporaryDirectory() {
    std::string t = kr::fs::temporaryDirectory();
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    return str(t);
}

Ref<NSString> NSUserName() { return str(kr::fs::userName()); }

Ref<NSString> NSFullUserName() {
    struct passwd pw, *pwp = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &pwp) == 0 && pwp && pwp->pw_gecos && *pwp->pw_gecos) {
        std::string gecos = pwp->pw_gecos;
        return str(gecos.substr(0, gecos.find(',')));
    }
    return NSUserName();
}

bool KRWriteFileAtomically(const Ref<NSString> &path, const Ref<NSData> &data, Ref<NSError> *error) {
    kr::fs::Status status;
    if (!path) return reportError(error, kr::fs::Status{EINVAL, "no path"}, path);
    const void *bytes = data ? data->bytes() : nullptr;
    if (!kr::fs::writeFileAtomically(pathOf(path), bytes, data ? data->length() : 0, &status))
        return reportError(error, status, path);
    return true;
}

Ref<NSString> KRCreatePrivateTemporaryDirectory(const Ref<NSString> &prefix) {
    std::string dir;
    std::string p = prefix ? prefix->UTF8String() : std::string("tmp");
    if (p.find('/') != std::string::npos) return nullptr;  // a prefix names no folder
    if (!kr::fs::makeTemporaryDirectory(pathOf(NSTemporaryDirectory()), p + ".", dir)) return nullptr;
    return str(dir);
}
