#include "Import/ImportSpec.h"

#include "Utils/FilePath.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(ImportSpec, NSObject)
KR_DEFINE_CLASS(FileImportSpec, ImportSpec)
KR_DEFINE_CLASS(DBImportSpec, ImportSpec)

// ---- ImportSpec ---------------------------------------------------------------------

ImportSpec::ImportSpec() = default;

Ref<ImportSpec> ImportSpec::importSpecWithPhoto(KRPhotoInfo *photo) {
    auto spec = makeRef<ImportSpec>();
    spec->initWithPhoto(photo);
    return spec;
}

void ImportSpec::initWithFile(const Ref<NSString> &path) { setFile(path); }

void ImportSpec::initWithFile(const Ref<NSString> &path, bool shouldDelete) {
    initWithFile(path);
    setShouldDelete(shouldDelete);
}

// An entry for a photo has no file format of its own.
void ImportSpec::initWithPhoto(KRPhotoInfo *photo) {
    mImageFormat = 0;
    mValidateResult = 0;
    setPhoto(photo);
}

void ImportSpec::setFile(const Ref<NSString> &path) {
    auto resolved = path ? FilePath::stringByResolvingAliasesInPath(path->stringByStandardizingPath()) : nullptr;
    mFile = resolved ? resolved : path;
}

int ImportSpec::compareOrder(const ImportSpec &other) const {
    if (mOrder < other.mOrder) return -1;
    return mOrder > other.mOrder ? 1 : 0;
}

// ---- FileImportSpec -----------------------------------------------------------------

Ref<FileImportSpec> FileImportSpec::importSpecWithFile(const Ref<NSString> &path) {
    auto spec = makeRef<FileImportSpec>();
    spec->initWithFile(path);
    return spec;
}

Ref<FileImportSpec> FileImportSpec::importSpecWithFile(const Ref<NSString> &path, bool shouldDelete) {
    auto spec = makeRef<FileImportSpec>();
    spec->initWithFile(path, shouldDelete);
    return spec;
}

Ref<NSArray> FileImportSpec::importSpecArrayWithFileArray(const Ref<NSArray> &paths) {
    return importSpecArrayWithFileArray(paths, false);
}

Ref<NSArray> FileImportSpec::importSpecArrayWithFileArray(const Ref<NSArray> &paths, bool shouldDelete) {
    auto specs = NSMutableArray::array();
    if (paths)
        for (const id &p : *paths)
            if (auto path = kr_cast<NSString>(p)) specs->addObject(importSpecWithFile(path, shouldDelete));
    return specs;
}

Ref<NSArray> FileImportSpec::fileArrayWithImportSpecArray(const Ref<NSArray> &specs) {
    auto files = NSMutableArray::array();
    if (!specs) return files;
    for (const id &s : *specs) {
        auto spec = kr_cast<FileImportSpec>(s);
        if (!spec) break;
        if (spec->file()) files->addObject(spec->file());
    }
    return files;
}

bool FileImportSpec::isPath(const Ref<NSString> &path, const Ref<NSString> &root) {
    if (!path || !root) return false;
    auto inside = path->pathComponents(), top = root->pathComponents();
    if (inside->count() < top->count()) return false;
    for (NSUInteger i = 0; i < top->count(); ++i)
        if (!kr_cast<NSString>(inside->objectAtIndex(i))->isEqualToString(kr_cast<NSString>(top->objectAtIndex(i))))
            return false;
    return true;
}

Ref<NSMutableArray> FileImportSpec::fileContents() const {
    return mValidateResult == kValidatedFolder ? mFileContents : nullptr;
}

Ref<NSMutableArray> FileImportSpec::dirContents() const {
    return mValidateResult == kValidatedFolder ? mDirContents : nullptr;
}

uint32_t FileImportSpec::countContents() const {
    uint32_t count = 0;
    if (auto folders = dirContents())
        for (const id &d : *folders)
            if (auto folder = kr_cast<FileImportSpec>(d)) count += folder->countContents();
    if (mValidateResult == kValidatedFile) ++count;
    if (auto files = fileContents()) count += uint32_t(files->count());
    return count;
}

Ref<NSDictionary> FileImportSpec::attributes() {
    if (!mAttributes && mFile) mAttributes = NSFileManager::defaultManager()->attributesOfItemAtPath(mFile);
    return mAttributes;
}

Ref<NSDate> FileImportSpec::creationDate() { return fileModificationDate(attributes()); }

bool FileImportSpec::deleteIfNeeded() {
    if (!mDelete || !mFile) return true;
    struct stat st;
    std::string path = mFile->UTF8String();
    if (lstat(path.c_str(), &st) != 0) return true;
    kr::fs::FileDescriptor parent = kr::fs::openFolder(kr::fs::parentPath(path));
    std::string name = mFile->lastPathComponent()->UTF8String();
    return parent && kr::fs::removeItemAt(parent.get(), name);
}

// ---- DBImportSpec -------------------------------------------------------------------

Ref<DBImportSpec> DBImportSpec::importSpecWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal,
                                                           bool shouldDelete) {
    auto spec = makeRef<DBImportSpec>();
    spec->initWithMountedPhoto(mounted, internal, shouldDelete);
    return spec;
}

void DBImportSpec::initWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal, bool) {
    initWithPhoto(mounted);
    mOriginalPhoto = internal;
    setShouldDelete(false);
}

bool DBImportSpec::fileIsMounted() const {
    if (!mOriginalPhoto) return ImportSpec::fileIsMounted();
    KRLibraryStore *store = mOriginalPhoto->database();
    return store && store->isMounted();
}
