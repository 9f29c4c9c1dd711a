// Class registrations and the neutral services of the interfaces the model
// declares for the subsystems above it.
#include "model/AlbumInterface.h"
#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"

#include "Utils/FilePath.h"

#include "platform/Foundation/NSFileManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

KR_DEFINE_CLASS(KRLibraryStore, NSObject)
KR_DEFINE_CLASS(AlbumInterface, NSObject)
KR_DEFINE_CLASS(KRImageMetadata, NSObject)

namespace {
std::atomic<KRImageServices *> gImageServices{nullptr};

std::string fsPath(const Ref<NSString> &p) { return p ? p->UTF8String() : std::string(); }
}  // namespace

KRImageServices &KRImageServices::shared() {
    static KRImageServices neutral;
    KRImageServices *s = gImageServices.load(std::memory_order_acquire);
    return s ? *s : neutral;
}

void KRImageServices::setShared(KRImageServices *services) { gImageServices.store(services, std::memory_order_release); }

KRFileOperations &KRFileOperations::direct() {
    static KRFileOperations ops;
    return ops;
}

bool KRFileOperations::moveFile(const Ref<NSString> &from, const Ref<NSString> &to) {
    struct stat st;
    std::string f = fsPath(from), t = fsPath(to);
    if (f.empty() || t.empty() || lstat(f.c_str(), &st) != 0 || lstat(t.c_str(), &st) == 0) return false;
    return std::rename(f.c_str(), t.c_str()) == 0;
}

bool KRFileOperations::copyFile(const Ref<NSString> &from, const Ref<NSString> &to) {
    struct stat st;
    if (!from || !to || lstat(fsPath(to).c_str(), &st) == 0) return false;
    auto data = NSData::dataWithContentsOfFile(from);
    return data && data->writeToFile(to, true);
}

bool KRFileOperations::removeFile(const Ref<NSString> &path) {
    std::string p = fsPath(path);
    return !p.empty() && unlink(p.c_str()) == 0;
}

bool KRFileOperations::createDir(const Ref<NSString> &path) { return path && FilePath::createDir(path); }

Ref<NSDictionary> KRLibraryStore::dictionaryOfOldObject(const id &object) { return kr_cast<NSDictionary>(object); }
