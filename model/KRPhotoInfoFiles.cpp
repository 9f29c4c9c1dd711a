// Placing, copying, deleting and re-dating a photo's files; its debug texts.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRRoll.h"

#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const Ref<NSString> &path) {
    struct stat st;
    return path && lstat(path->UTF8String().c_str(), &st) == 0;
}

// Whether path names something strictly inside root (no "..", no escape).
bool isInsideRoot(const Ref<NSString> &root, const Ref<NSString> &path) {
    if (!root || !path) return false;
    auto r = root->stringByStandardizingPath(), p = path->stringByStandardizingPath();
    auto prefix = r->hasSuffix("/"_ns) ? r : r->stringByAppendingString("/"_ns);
    return p->hasPrefix(prefix) && p->length() > prefix->length();
}

// Whether path lies in the library by its real parent folder too: a folder
// inside the library that is a link to elsewhere does not count.
bool isReallyInsideRoot(const Ref<NSString> &root, const Ref<NSString> &path) {
    return isInsideRoot(root, path) && kr::fs::parentIsInside(path->UTF8String(), root->UTF8String());
}

// Removes empty folders from folder up to (not including) stop; each through
// its parent's descriptor, checked to lie inside stop.
void removeEmptyFolders(Ref<NSString> folder, const Ref<NSString> &stop) {
    kr::fs::FileDescriptor stopFolder = stop ? kr::fs::openFolder(stop->UTF8String()) : kr::fs::FileDescriptor();
    while (stopFolder && folder && isInsideRoot(stop, folder)) {
        std::string name;
        kr::fs::FileDescriptor parent = kr::fs::openParentInside(folder->UTF8String(), stopFolder.get(), name);
        if (!parent || unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return;
        folder = folder->stringByDeletingLastPathComponent();
    }
}

// Removes one of the photo's files (a link itself, never what it points to)
// when it lies in the library; a file elsewhere is the user's and stays.
void removeLibraryFile(KRFileOperations &ops, const Ref<NSString> &root, const Ref<NSString> &path,
                       const Ref<NSString> &emptyFoldersUpTo) {
    if (!isReallyInsideRoot(root, path)) {
        KR_MODEL_LOG("Not deleting %@: it lies outside the library", path);
        return;
    }
    ops.removeFile(path);
    removeEmptyFolders(path->stringByDeletingLastPathComponent(), emptyFoldersUpTo);
}

// Writes a re-dated copy next to the file and renames it over the file; the
// old file stays until the new one is complete. false when nothing changed.
bool redateFile(KRFileImage *image, PhotoDate date) {
    uint32_t format = image->fileInfo().format();
    if (format != kKRFormatJPEG && format != kKRFormatTIFF) return true;
    auto path = image->fileInfo().path(kKRPathResolveWithUI);
    if (!path) return false;
    auto temp = FilePath::makeUniquePath(path->stringByAppendingString(".tmp"_ns));
    if (KRImageServices::shared().writeDateToImageFile(path, temp, format, date) && KRSyncFile(temp)) {
        KRFaultStep("redate photo file");
        if (std::rename(temp->UTF8String().c_str(), path->UTF8String().c_str()) == 0) return true;
    }
    KRFileOperations::direct().removeFile(temp);
    return false;
}

}  // namespace

Ref<NSString> KRPhotoInfo::sourcePathForKind(int32_t kind, int32_t mode) {
    switch (kind) {
    case kKRImageOriginal: return originalImagePath(mode, true);
    case kKRImageThumbnail: return thumbnailPath(mode, true);
    case kKRImageCurrent: return imagePath(mode);
    case kKRImageSource: return originalPath(false, mode);
    default: return nullptr;
    }
}

void KRPhotoInfo::repointReference(KRFileImage *image, const Ref<NSString> &root, const Ref<NSString> &relPath) {
    KRFileInfo &info = image->fileInfo();
    info.setRoot(root);
    if (info.hasAliasPath()) {
        info.setAliasPath(relPath);
    } else {
        info.setRelativePath(relPath, false);
        info.setPathIsAbsolute(false);
    }
}

void KRPhotoInfo::relocateFiles() {
    if (eventKey() == 0) return;
    for (int32_t kind : {kKRImageCurrent, kKRImageThumbnail, kKRImageSource, kKRImageOriginal})
        moveFileToDefaultPlace(kind);
}

void KRPhotoInfo::moveFileToDefaultPlace(int32_t kind) {
    KRFileImage *image = fileImage(kind);
    auto root = mDatabase ? mDatabase->root() : nullptr;
    if (eventKey() == 0 || !root || !image) return;
    auto defaultPath = defaultPathForKind(kind, false, false);
    auto source = sourcePathForKind(kind, kKRPathRaw);
    if (!defaultPath || !source || source->isEqualToString(defaultPath)) return;
    // A missing file keeps its reference; a file outside the library is not the library's to move.
    if (!exists(source) || !isReallyInsideRoot(root, source)) return;
    auto destination = FilePath::makeUniquePath(defaultPath);
    auto relPath = FilePath::uniqueSubPath(root, destination);
    KRFileOperations &ops = mDatabase->fileOperations();
    ops.createDir(destination->stringByDeletingLastPathComponent());
    if (!isReallyInsideRoot(root, destination)) {
        KR_MODEL_LOG("Not moving %@: %@ lies outside the library", source, destination);
        return;
    }
    KRFaultStep("move photo file to its default place");
    if (!ops.moveFile(source, destination)) {
        KR_MODEL_LOG("Unable to move %@ to %@", source, destination);
        return;
    }
    repointReference(image, root, relPath);
    if (kind == kKRImageCurrent)
        if (KRFileImage *other = fileImage(kKRImageOther)) repointReference(other, root, relPath);
    removeEmptyFolders(source->stringByDeletingLastPathComponent(), root);
}

bool KRPhotoInfo::copyEmbeddingProfile(KRFileImage *current, const Ref<NSString> &source,
                                       const Ref<NSString> &destination) {
    if (current->fileInfo().hasAliasPath() || current->fileInfo().format() != kKRFormatJPEG ||
        !NSUserDefaults::standardUserDefaults()->boolForKey("EmbedColorSyncProfile"_ns))
        return false;
    auto &services = KRImageServices::shared();
    auto profile = services.profileToEmbed(source);
    if (!profile) return false;
    // Written beside the destination, then moved into place through the store.
    auto temp = FilePath::makeUniquePath(destination->stringByAppendingPathExtension("tmp"_ns));
    KRFileOperations &ops = mDatabase->fileOperations();
    if (!services.copyEmbeddingProfile(source, temp, profile) || !KRSyncFile(temp) || !ops.moveFile(temp, destination)) {
        ops.removeFile(temp);
        return false;
    }
    setPreImportFileSize(int32_t(FilePath::sizeAtPath(source, false)));
    return true;
}

int16_t KRPhotoInfo::copyFileForDuplicate(int32_t kind, bool honourImportAsLinks) {
    if (!isValid(this) || eventKey() == 0) return -50;
    requireWriteTransaction();
    KRFileImage *image = fileImage(kind);
    auto root = mDatabase ? mDatabase->root() : nullptr;
    auto defaultPath = defaultPathForKind(kind, false, false);
    if (!root || !image || !defaultPath) return -50;
    bool asLinks = honourImportAsLinks && NSUserDefaults::standardUserDefaults()->boolForKey("ImportAsLinks"_ns);
    auto source = sourcePathForKind(kind, asLinks ? kKRPathRaw : kKRPathResolveWithUI);
    if (!source) return -50;
    auto destination = FilePath::makeUniquePath(defaultPath);
    auto relPath = FilePath::uniqueSubPath(root, destination);
    KRFileOperations &ops = mDatabase->fileOperations();
    ops.createDir(destination->stringByDeletingLastPathComponent());
    if (!asLinks || image->fileInfo().hasAliasPath()) {
        if (!(kind == kKRImageCurrent && copyEmbeddingProfile(image, source, destination)) &&
            !ops.copyFile(source, destination)) {
            KR_MODEL_LOG("Unable to move %@ to %@", source, destination);
            return -1;
        }
    }
    bool relink = asLinks && !image->fileInfo().hasAliasPath();
    repointReference(image, root, relPath);
    if (relink && !image->fileInfo().relinkToFile(source)) return -50;
    if (kind == kKRImageCurrent)
        if (KRFileImage *other = fileImage(kKRImageOther)) repointReference(other, root, relPath);
    return 0;
}

void KRPhotoInfo::deleteFiles(bool) {
    auto root = mDatabase ? mDatabase->root() : nullptr;
    if (!root || root->length() == 0 || mDatabase->isTemporary()) return;
    requireWriteTransaction();
    KRFileOperations &ops = mDatabase->fileOperations();
    // A symbolic link is removed itself; what it points to is not the library's.
    auto current = imagePath(kKRPathRaw);
    if (current) removeLibraryFile(ops, root, current, root);
    auto thumb = fileImage(kKRImageThumbnail) ? thumbnailPath(kKRPathRaw, false) : nullptr;
    if (thumb && exists(thumb)) removeLibraryFile(ops, root, thumb, root->stringByAppendingPathComponent("Data"_ns));
    auto original = fileImage(kKRImageOriginal) ? originalImagePath(kKRPathRaw, false) : nullptr;
    if (original && !(current && original->isEqualToString(current))) removeLibraryFile(ops, root, original, root);
    if (auto source = originalPath(false, kKRPathRaw)) removeLibraryFile(ops, root, source, root);
}

void KRPhotoInfo::writeDateToImageFiles(PhotoDate photoDate) {
    if (!hasValidRecord()) return;
    KRFileImage *current = fileImage(kKRImageCurrent);
    if (current && !current->fileInfo().path(kKRPathResolveWithUI)) return;
    if (current) redateFile(current, photoDate);
    if (auto ud = userData()) {
        auto date = KRCalendarDateOf(photoDate, nullptr);
        ud->setDateOriginal(date, true);
        if (ud->creationDate()) ud->setCreationDate(date, true);
        if (ud->dateTime()) ud->setDateTime(date, true);
        if (ud->dateDigitized()) ud->setDateDigitized(date, true);
        SqPhotoInfoSetUserData(mRecord, ud->data());
        updateCameraColumns();
    }
    if (KRFileImage *original = fileImage(kKRImageOriginal)) redateFile(original, photoDate);
}

// ---- Debug texts

Ref<NSString> KRPhotoInfo::description() const {
    if (!isValid(this)) return ""_ns;
    auto sizeText = [this](int32_t kind) { return NSStringFromSize(imageSize(kind, true)); };
    auto rel = imageRelativePath(true);
    return NSString::stringWithFormat(
        "\n Key: %@\nPath: %@\nRoll: %@\nOriginal Roll: %@\nStack: %@\nImage Size: %@\nThumbnail Size: %@\n"_ns,
        NSString::stringWithFormat("%u"_ns, unsigned(mKey)), rel,
        NSString::stringWithFormat("%u"_ns, unsigned(eventKey())),
        NSString::stringWithFormat("%u"_ns, unsigned(originalEventKey())),
        NSString::stringWithFormat("%u"_ns, unsigned(mStackKey)), sizeText(kKRImageCurrent),
        sizeText(kKRImageThumbnail));
}

void KRPhotoInfo::dump() const {
    if (!isValid(this)) return;
    auto name = originalFilename();
    std::printf("KRPhotoInfo dump for: %s key: %d\n", name ? name->UTF8String().c_str() : "", int(mKey));
    static const char *labels[kKRImageSlotCount] = {"original", "thumb   ", "other   ",
                                                     "full res", "source  ", "import  "};
    for (int32_t slot = 0; slot < kKRImageSlotCount; ++slot) {
        KRImage *i = mImages[slot];
        if (!i) continue;
        CGSize s = i->size(false);
        std::printf("image type: %s\t\trotation: %3.2f\trasterToDisplay: %3.2f\t currentToOriginal: %3.2f\t width: "
                    "%0.2f\t height: %0.2f\n",
                    labels[slot], double(i->rotation()), double(i->rasterToDisplayRotation()),
                    double(i->currentToOriginalRotation()), double(s.width), double(s.height));
        auto *f = dynamic_cast<KRFileImage *>(i);
        auto p = f ? f->fileInfo().path(kKRPathRaw) : nullptr;
        std::printf("image path: %s\n", p ? p->UTF8String().c_str() : "");
    }
    std::printf("GPS: %0.3f %0.3f has GPS: %d\n", gpsLatitude(), gpsLongitude(), int(hasValidGPS()));
    auto *self = const_cast<KRPhotoInfo *>(this);
    auto text = [](const Ref<NSString> &t) { return t ? t->UTF8String() : std::string(); };
    std::printf("\tlocation name: %s\n", text(self->placeName(true, false, nullptr)).c_str());
    struct Level {
        const char *label;
        SqPlace *(*record)(SqPhotoInfo *);
    } levels[] = {{"country", SqPhotoInfoCountryRecord}, {"province", SqPhotoInfoProvinceRecord},
                  {"county", SqPhotoInfoCountyRecord},   {"city", SqPhotoInfoCityRecord},
                  {"neighborhood", SqPhotoInfoNeighborhoodRecord}, {"AOI", SqPhotoInfoAoiRecord},
                  {"POI", SqPhotoInfoPoiRecord}};
    for (const auto &l : levels) {
        SqPlace *place = hasValidRecord() ? l.record(mRecord) : nullptr;
        auto name = place && mDatabase ? mDatabase->localizedNameForPlace(place, nullptr) : nullptr;
        std::printf("\tlocation %s: %d (%s)\n", l.label, place ? int(place->primaryKey) : 0, text(name).c_str());
    }
}
