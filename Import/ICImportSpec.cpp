#include "Import/ICImportSpec.h"

#include "DB/ImageDB.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(ICImportSpec, DBImportSpec)

Ref<ICImportSpec> ICImportSpec::importSpecWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal,
                                                           bool shouldDelete) {
    auto spec = makeRef<ICImportSpec>();
    spec->initWithMountedPhoto(mounted, internal, shouldDelete);
    return spec;
}

void ICImportSpec::initWithMountedPhoto(KRPhotoInfo *mounted, KRPhotoInfo *internal, bool shouldDelete) {
    DBImportSpec::initWithMountedPhoto(mounted, internal, shouldDelete);
    if (auto object = internal ? kr_cast<ICObject>(internal->cameraObject()) : nullptr) {
        mICObject = object;
        setShouldDelete(shouldDelete);
    }
}

Ref<ICImportSpec> ICImportSpec::importSpecWithICObject(const Ref<ICObject> &object, const Ref<NSString> &file,
                                                       bool shouldDelete) {
    auto spec = makeRef<ICImportSpec>();
    spec->initWithICObject(object, file, shouldDelete);
    return spec;
}

void ICImportSpec::initWithICObject(const Ref<ICObject> &object, const Ref<NSString> &file, bool shouldDelete) {
    setObject(object);
    setFile(file);
    setShouldDelete(shouldDelete);
}

Ref<NSDate> ICImportSpec::creationDate() {
    Ref<NSDictionary> dictionary = mICObject ? mICObject->getPropertyDictionary(false) : nullptr;
    Ref<NSDate> taken =
        dictionary ? ICObject::dateFromDeviceText(kr_cast<NSString>(dictionary->objectForKey("9003"_ns))) : nullptr;
    return taken ? taken : NSDate::date();
}

Ref<NSDictionary> ICImportSpec::attributes() { return mICObject ? mICObject->getPropertyDictionary(false) : nullptr; }

namespace {

// Removes the file itself (never what a link points at); true when none is
// left.
bool removeLocalCopy(const Ref<NSString> &path) {
    struct stat st;
    if (!path || ::lstat(path->UTF8String().c_str(), &st) != 0) return true;
    kr::fs::FileDescriptor parent = kr::fs::openFolder(kr::fs::parentPath(path->UTF8String()));
    return parent && kr::fs::removeItemAt(parent.get(), path->lastPathComponent()->UTF8String());
}

}  // namespace

bool ICImportSpec::deleteIfNeeded() {
    bool ok = removeLocalCopy(mPhoto ? mPhoto->imagePath(kKRPathResolveWithUI) : nullptr);
    if (!ok || !mICObject || !mDelete) return ok;
    if (mICObject->isLocked()) return false;
    ok = mICObject->deleteObject() == 0;
    if (ok && mPhoto)
        if (auto *db = dynamic_cast<ImageDB *>(mPhoto->database())) db->removeImageWithKey(mPhoto->key(), true);
    return ok;
}
