#include "model/KRFileInfo.h"

#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRModelPrivate.h"

#include "Utils/FilePath.h"

#include <algorithm>
#include <string_view>

KRFileInfo::KRFileInfo() : mSqFileInfo(SqFileInfoCreate()) {}

KRFileInfo::KRFileInfo(const Ref<NSString> &root, const Ref<NSString> &path, uint32_t format)
    : mRoot(root), mSqFileInfo(SqFileInfoCreate()) {
    SqFileInfoSetRelativePath(mSqFileInfo, path);
    SqFileInfoSetFormat(mSqFileInfo, format);
    mPathIsAbsolute = path && path->isAbsolutePath();
}

KRFileInfo::KRFileInfo(const Ref<NSString> &root, SqFileInfo *record)
    : mRoot(root), mSqFileInfo(record ? record : SqFileInfoCreate()) {}

KRFileInfo::KRFileInfo(const KRFileInfo &other)
    : KRResolvableFile(),
      mRoot(other.mRoot),
      mPathIsAbsolute(other.mPathIsAbsolute),
      mHaveTriedToResolve(other.mHaveTriedToResolve),
      mSqFileInfo(SqFileInfoCreate()),
      mStore(other.mStore) {
    if (other.mSqFileInfo) SqFileInfoCopyFrom(mSqFileInfo, other.mSqFileInfo);
}

KRFileInfo &KRFileInfo::operator=(const KRFileInfo &other) {
    if (this == &other) return *this;
    if (other.mRoot) setRoot(other.mRoot);
    setRelativePath(other.relativePath(), false);
    mPathIsAbsolute = other.mPathIsAbsolute;
    mHaveTriedToResolve = other.mHaveTriedToResolve;
    setAliasPath(other.aliasPath());
    if (mSqFileInfo) SqFileInfoSetFormat(mSqFileInfo, other.format());
    return *this;
}

KRFileInfo::~KRFileInfo() {
    if (mSqFileInfo && !mSqFileInfo->owner) SqFileInfoFree(mSqFileInfo);
}

namespace {
bool validRecord(const SqFileInfo *r) { return r && r->tag == kSqFileInfoTag; }
}  // namespace

uint32_t KRFileInfo::format() const { return validRecord(mSqFileInfo) ? mSqFileInfo->format : 0; }

Ref<NSString> KRFileInfo::relativePath() const {
    return validRecord(mSqFileInfo) ? mSqFileInfo->relativePath : nullptr;
}

Ref<NSString> KRFileInfo::aliasPath() const { return validRecord(mSqFileInfo) ? mSqFileInfo->aliasPath : nullptr; }

void KRFileInfo::setRoot(const Ref<NSString> &root) { mRoot = root ? NSString::stringWithString(root) : nullptr; }

void KRFileInfo::setAliasPath(const Ref<NSString> &path) {
    if (mSqFileInfo) SqFileInfoSetAliasPath(mSqFileInfo, path);
}

void KRFileInfo::setRelativePath(const Ref<NSString> &path, bool updateAbsolute) {
    if (!path || !mSqFileInfo) return;
    auto current = relativePath();
    if (current && current->isEqualToString(path)) return;
    SqFileInfoSetRelativePath(mSqFileInfo, NSString::stringWithString(path));
    if (updateAbsolute) mPathIsAbsolute = path->isAbsolutePath();
}

void KRFileInfo::clear() {
    mRoot = nullptr;
    if (mSqFileInfo) {
        SqFileInfoSetRelativePath(mSqFileInfo, nullptr);
        SqFileInfoSetAliasPath(mSqFileInfo, nullptr);
    }
    mPathIsAbsolute = false;
}

void KRFileInfo::addToDatabase(SqDB *engine) {
    if (engine && mSqFileInfo && !mSqFileInfo->owner) engine->addFileInfo(mSqFileInfo);
}

void KRFileInfo::removeFromDatabase() {
    if (!mSqFileInfo || !mSqFileInfo->owner) return;
    mSqFileInfo->owner->removeFileInfo(mSqFileInfo);  // detached: the reference owns it again
}

namespace {
Ref<NSString> join(const Ref<NSString> &root, const Ref<NSString> &path) {
    return root && path ? root->stringByAppendingPathComponent(path) : nullptr;
}
}  // namespace

Ref<NSString> KRFileInfo::path(int32_t mode) {
    auto alias = aliasPath();
    if (mode == kKRPathRaw && alias) return join(mRoot, alias);
    auto rel = relativePath();
    Ref<NSString> p = mPathIsAbsolute ? rel : join(mRoot, rel);
    if (mode == kKRPathRaw || !alias) return p;
    if (!p || !FilePath::doesFileExist(p)) p = KRSmartResolver::resolvePath(p, this, mode == kKRPathResolveWithUI);
    if (mode == kKRPathResolveOrAlias && (!p || !FilePath::doesFileExist(p)) && mRoot && alias) return join(mRoot, alias);
    return p;
}

bool KRFileInfo::writeAliasFile(const Ref<NSString> &path, const Ref<NSString> &target) {
    if (!path || !target) return false;
    if (FilePath::doesFileExist(path) && !KRFileOperations::direct().removeFile(path)) return false;
    return FilePath::createAliasFile(path, target);
}

bool KRFileInfo::relinkToFile(const Ref<NSString> &newPath) {
    auto old = path(kKRPathRaw);
    auto oldRelative = relativePath();
    if (!newPath || !FilePath::doesFileExist(newPath) || !old) return false;
    if (!writeAliasFile(old, newPath)) return false;
    setAliasPath(oldRelative);
    setRelativePath(newPath, true);
    return true;
}

bool KRFileInfo::relinkToResolvedFile(const Ref<NSString> &newPath) {
    auto alias = aliasPath();
    auto keep = alias ? alias : relativePath();
    auto aliasFile = alias ? join(mRoot, alias) : path(kKRPathRaw);
    if (!newPath || !FilePath::doesFileExist(newPath) || !aliasFile) return false;
    if (!writeAliasFile(aliasFile, newPath)) return false;
    setAliasPath(keep);
    setRelativePath(newPath, true);
    return true;
}

void KRFileInfo::setFormat(uint32_t format, bool renameFile, KRLibraryStore *store) {
    if (!mSqFileInfo || format == this->format()) return;
    auto &services = KRImageServices::shared();
    auto wanted = services.getExtensionForImageFormat(format);
    auto rel = relativePath();
    uint32_t present = rel ? services.getImageFormatForExtension(rel->pathExtension()) : kKRFormatUnknown;
    SqFileInfoSetFormat(mSqFileInfo, format);
    if (!renameFile || !mRoot || !rel || KRFormatIsUnknown(format) || !wanted || wanted->length() == 0) return;
    auto newRelative = rel->stringByDeletingPathExtension()->stringByAppendingPathExtension(wanted);
    bool hasExtension = newRelative && newRelative->pathExtension()->length() > 0;
    if (hasExtension && (KRFormatIsUnknown(present) || present == format)) return;
    auto from = path(kKRPathResolveWithUI);
    auto destination = FilePath::makeUniquePath(mPathIsAbsolute ? newRelative : join(mRoot, newRelative));
    KRFileOperations &ops = store ? store->fileOperations() : KRFileOperations::direct();
    // The new path is stored only when the file really moved.
    if (!from || !destination || !ops.moveFile(from, destination)) return;
    setRelativePath(FilePath::uniqueSubPath(mRoot, destination), true);
}

bool KRFileInfo::isMovieFormat() const { return KRImageServices::shared().isMovieImageFormat(format()); }

Ref<NSString> KRFileInfo::formatExtension() const {
    return KRImageServices::shared().getExtensionForImageFormat(format());
}

void KRFileInfo::setRelativePathInTransaction(const Ref<NSString> &path) {
    if (mStore) mStore->beginWriteTransaction();
    setRelativePath(path, true);
    if (mStore) mStore->endTransaction();
}

// ---- Outside names

// Both checks read the UTF-8 text once (they run for every file entry of a
// converted library): components are the texts between slashes.
Ref<NSString> KRSafeRelativePath(const Ref<NSString> &relative) {
    if (!relative || relative->length() == 0 || relative->isAbsolutePath()) return nullptr;
    const std::string s = relative->UTF8String();
    if (s.find('\0') != std::string::npos) return nullptr;
    int depth = 0;
    for (size_t start = 0; start <= s.size();) {
        size_t end = std::min(s.find('/', start), s.size());
        std::string_view part(s.data() + start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return nullptr;
    }
    return depth > 0 ? relative : nullptr;
}

Ref<NSString> KRSafeFileName(const Ref<NSString> &name) {
    if (!name || name->length() == 0) return nullptr;
    const std::string s = name->UTF8String();
    if (s == "." || s == ".." || s.find('/') != std::string::npos || s.find('\0') != std::string::npos) return nullptr;
    return name;
}
