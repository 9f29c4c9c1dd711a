// ImageDB: the per-photo pass of libraries of archive versions below 19.
//
// Renames and recorded formats move the user's files through the file
// journal (undone when the upgrade is never committed). A full-size file that
// receives its original's metadata, and a rebuilt thumbnail, are written in
// "upgrade temp" at their place relative to the root; they replace the old
// files only once the library is committed (the plan's items that move in).
#include "DB/ImageDB.h"

#include "Backup/UpgradeFiles.h"
#include "DB/DBServices.h"
#include "DB/ImageDBFiles.h"
#include "Utils/FilePath.h"
#include "images/Thumbnailer.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// Whether the finishing steps can put a file at root/relative: each folder on
// the way is a real folder (or missing: it is made then), and what stands
// there, if anything, is a file. Anything else keeps the old file.
bool placeableInRoot(const std::string &root, const std::string &relative) {
    for (size_t end = relative.find('/');; end = relative.find('/', end + 1)) {
        struct stat st;
        if (::lstat(UpgradeFiles::join(root, relative.substr(0, end)).c_str(), &st) != 0) return errno == ENOENT;
        if (end == std::string::npos) return S_ISREG(st.st_mode);
        if (!S_ISDIR(st.st_mode)) return false;
    }
}

}  // namespace

// "upgrade temp" is ours: a leftover of an interrupted run is emptied once
// per store, before the pass or the databases put anything there.
bool ImageDB::prepareUpgradeTemp() {
    if (mUpgradeTempReady) return true;
    const std::string folder = upgradeTempPath()->UTF8String();
    kr::fs::removeItem(folder);
    mUpgradeTempReady = kr::fs::createDirectory(folder, true);
    return mUpgradeTempReady;
}

void ImageDB::_updateImageDates(const Ref<NSString> &text, bool rename, bool copyEXIF, bool verifyIntegrity,
                                bool upgradeThumbs) {
    if ((copyEXIF || upgradeThumbs) && !prepareUpgradeTemp()) {
        NSLog("The folder %@ could not be made; the photos' files are not brought up to date."_ns, upgradeTempPath());
        copyEXIF = upgradeThumbs = false;
    }
    const std::vector<uint32_t> keys = photoKeysInMapOrder();
    auto window = DBUpgradeWindow();
    size_t done = 0;
    for (uint32_t key : keys) {
        if (KRPhotoInfo *photo = photoForKey(key)) updatePhotoFiles(photo, rename, copyEXIF, verifyIntegrity, upgradeThumbs);
        ++done;
        if (window) {
            window->setProgressStateWithText(text, double(done) / double(keys.size()));
            window->keepResponsive();
        }
    }
    SqGlobalsSetThumbnailVersion(mSqGlobals, 2);
}

// One photo's steps; a step that fails leaves that part of the photo as it was.
void ImageDB::updatePhotoFiles(KRPhotoInfo *photo, bool rename, bool copyEXIF, bool verifyIntegrity,
                               bool upgradeThumbs) {
    if (rename && photo->eventKey()) {
        _renameImageFromKey(photo->fileImage(kKRImageCurrent), photo);
        _renameImageFromKey(photo->fileImage(kKRImageOriginal), photo);
    }
    Ref<NSString> path = photo->imagePath(kKRPathResolve);
    const bool present = path && FilePath::doesFileExist(path);
    if (verifyIntegrity && present) {
        uint32_t format = KRImageServices::shared().loadableImageFormatAtPath(path);
        if (DBIsKnownImageFormat(format) && !filenameForPath(path, format)->isEqualToString(path)) {
            photo->setCurrentImageFormat(format);  // moves the file to its proper name (journalled)
            path = photo->imagePath(kKRPathResolve);
        }
    }
    Ref<NSString> pixels = present ? path : nullptr;  // the file the photo's image will be
    if (copyEXIF && present) {
        if (photo->fileImage(kKRImageOriginal))
            if (auto built = copyWithOriginalMetadata(photo, path)) pixels = built;
        photo->refreshFromImageFile(pixels);
    }
    if (upgradeThumbs && photo->eventKey() && pixels) {
        auto thumb = photo->thumbnailPath(kKRPathRaw, true);
        auto relative = thumb ? DBPathRelativeToRoot(thumb->UTF8String(), mRoot->UTF8String()) : std::string();
        if (relative.empty() || !placeableInRoot(mRoot->UTF8String(), relative)) return;
        notePhotoFolderInTemp(relative);
        if (photo->buildThumbnailInFolder(pixels, upgradeTempPath()) &&
            photo->thumbnailPath(kKRPathRaw, false)->isEqualToString(thumb)) {
            mUpgradeMoveIns.emplace_back(photo->key(), relative);
            mRebuiltThumbnailKeys.push_back(photo->key());
        }
    }
}

// A folder of "upgrade temp" that holds photos' files never moves in whole:
// only the files recorded in it do.
void ImageDB::notePhotoFolderInTemp(const std::string &relative) {
    mPhotoFoldersInTemp.insert(relative.substr(0, relative.find('/')));
}

// The full-size file with the metadata of the photo's original, built in
// "upgrade temp" at the file's place relative to the root; null when the
// file lies outside the library or the copy fails.
Ref<NSString> ImageDB::copyWithOriginalMetadata(KRPhotoInfo *photo, const Ref<NSString> &path) {
    auto original = photo->fileImage(kKRImageOriginal)->fileInfo().path(kKRPathResolve);
    const std::string relative = DBPathRelativeToRoot(path->UTF8String(), mRoot->UTF8String());
    if (!original || !FilePath::doesFileExist(original) || relative.empty() ||
        !placeableInRoot(mRoot->UTF8String(), relative))
        return nullptr;
    notePhotoFolderInTemp(relative);
    auto target = upgradeTempPath()->stringByAppendingPathComponent(NSString::stringWithUTF8String(relative.c_str()));
    const std::string to = target->UTF8String();
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setQuality(6);
    thumbnailer->setOutputFormat(photo->currentImageFormat());
    thumbnailer->setRotation(0);
    CGSize size = photo->imageSize(kKRImageCurrent, false);
    thumbnailer->setMax(0, uint32_t(size.width), uint32_t(size.height));
    if (!kr::fs::createDirectory(kr::fs::parentPath(to), true) || !kr::fs::copyItem(path->UTF8String(), to) ||
        !thumbnailer->copyUserDataFromPath(original, target)) {
        NSLog("The metadata of %@ could not be copied into %@"_ns, original, path);
        kr::fs::removeItem(to);
        return nullptr;
    }
    mUpgradeMoveIns.emplace_back(photo->key(), relative);
    return target;
}

// A photo dropped after the pass (its event is no event) leaves its files
// as they were: what the pass built for it stays in "upgrade temp".
std::vector<std::string> ImageDB::upgradeMoveIns() {
    std::vector<std::string> paths;
    for (const auto &[key, path] : mUpgradeMoveIns)
        if (photoForKey(key)) paths.push_back(path);
    return paths;
}

// The rebuilt thumbnails are read where they wait ("upgrade temp") while the
// caches are made, and named in the root again afterwards.
void ImageDB::pointRebuiltThumbnailsAt(const Ref<NSString> &root) {
    for (uint32_t key : mRebuiltThumbnailKeys)
        if (KRPhotoInfo *photo = photoForKey(key))
            if (KRFileImage *thumb = photo->fileImage(kKRImageThumbnail)) thumb->fileInfo().setRoot(root);
}
