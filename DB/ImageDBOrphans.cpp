// ImageDB: image files of the library folder that no photo refers to, the
// import folders, and folder clean-up after the upgrade.
//
// The walks never follow symbolic links. Only files that no photo refers to
// are moved (through the library's journal), into the recovered-photos
// folder inside the library; empty files are deleted only in the import
// folders, and only after the converted library is committed.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/ImageDBFiles.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

namespace {

}  // namespace

// The images services decide; without them the common image signatures do.
bool DBIsLoadableImageFile(const std::string &path) {
    uint32_t format = KRImageServices::shared().loadableImageFormatAtPath(NSString::stringWithUTF8String(path.c_str()));
    if (format != 0 && format != kKRFormatUnknown && format != 0x3f3f3f3f && format != 0x20202020) return true;
    unsigned char head[4] = {};
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(head, 1, 4, f);
    std::fclose(f);
    if (n < 4) return false;
    return (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) || (head[0] == 0x89 && head[1] == 'P') ||
           (head[0] == 'I' && head[1] == 'I' && head[2] == 42) || (head[0] == 'M' && head[1] == 'M' && head[3] == 42) ||
           (head[0] == 'G' && head[1] == 'I' && head[2] == 'F');
}

namespace {

struct Walk {
    std::function<bool(const std::string &path, const std::string &name)> skipFolder;
    std::vector<std::string> images;  // candidate image files, in walk order
    std::vector<std::string> empty;   // regular files of size 0
    bool removeEmpty = false;         // empty files are deleted where found instead
};

// Every folder is opened from the one above it without following a link, so
// that a folder swapped for a link while the walk runs leads nowhere.
void walkAt(int folder, const std::string &path, Walk &w, int depth) {
    std::vector<std::string> names;
    if (depth > 256 || !kr::fs::listDirectoryAt(folder, names)) return;
    for (const std::string &name : names) {
        // A name that is not UTF-8 has no path in the library: what it names
        // stays where it is.
        if (!NSString::stringWithUTF8String(name)) continue;
        std::string child = kr::fs::joinPath(path, name);
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (w.skipFolder && w.skipFolder(child, name)) continue;
            if (kr::fs::FileDescriptor inner = kr::fs::openFolderAt(folder, name)) walkAt(inner.get(), child, w, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            if (st.st_size == 0 && w.removeEmpty) unlinkat(folder, name.c_str(), 0);
            else if (st.st_size == 0) w.empty.push_back(child);
            else if (DBIsLoadableImageFile(child)) w.images.push_back(child);
        }
    }
}

// An import folder that is a link is not the library's: it is not walked.
void walk(const std::string &folder, Walk &w, bool folderMayBeLink = false) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folderMayBeLink ? 0 : O_NOFOLLOW);
    kr::fs::FileDescriptor top(open(folder.c_str(), flags));
    if (top) walkAt(top.get(), folder, w, 0);
}

// Removes what path names when the folder that holds it lies in the library
// (checked by that folder's descriptor, which the removal then uses).
void removeInsideLibrary(const Ref<NSString> &root, const Ref<NSString> &path) {
    kr::fs::FileDescriptor rootFolder = kr::fs::openFolder(root->UTF8String());
    std::string name;
    kr::fs::FileDescriptor parent =
        rootFolder ? kr::fs::openParentInside(path->UTF8String(), rootFolder.get(), name) : kr::fs::FileDescriptor();
    if (parent) kr::fs::removeItemAt(parent.get(), name);
}

std::string nameOf(const char *table, const char *key) {
    auto s = StringUtil::stringFromTable(NSString::stringWithUTF8String(table), NSString::stringWithUTF8String(key));
    return DBNameIsUsable(s) ? s->UTF8String() : std::string();
}

}  // namespace

std::set<std::string> ImageDB::referencedFilePaths() {
    std::set<std::string> paths;
    auto add = [&](KRPhotoInfo *photo) {
        for (int32_t kind : {kKRImageOriginal, kKRImageThumbnail, kKRImageCurrent, kKRImageOther, kKRImageSource})
            if (KRFileImage *image = photo->fileImage(kind))
                for (int32_t mode : {kKRPathRaw, kKRPathResolve})
                    if (auto p = image->fileInfo().path(mode))
                        paths.insert((p->isAbsolutePath() ? p : mRoot->stringByAppendingPathComponent(p))
                                         ->stringByStandardizingPath()->UTF8String());
    };
    for (auto &[key, photo] : mPhotoKeys) add(photo);
    for (KRPhotoInfo *p : mRollPhotoInfos) add(p);
    for (KRPhotoInfo *p : mUpgradeNewKeyPhotos) add(p);
    return paths;
}

Ref<NSString> ImageDB::recoveredPhotosFolder() const {
    auto name = DBImageDBString("IDBRecoveredPhotosFolderName");
    return mRoot->stringByAppendingPathComponent(DBNameIsUsable(name) ? name : "Recovered Photos"_ns);
}

Ref<NSString> ImageDB::recoverLostPhotos() { return nullptr; }

// Moves files into the folder under unique names; answers the new paths.
std::vector<std::string> ImageDB::moveIntoFolder(const std::vector<std::string> &files, const Ref<NSString> &folder) {
    std::vector<std::string> moved;
    for (const std::string &file : files) {
        auto name = NSString::stringWithUTF8String(file.c_str())->lastPathComponent();
        auto target = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(name));
        if (!fileOperations().moveFile(NSString::stringWithUTF8String(file.c_str()), target)) break;
        moved.push_back(target->UTF8String());
    }
    return moved;
}

static void reportRecovered(size_t count, const Ref<NSString> &folder) {
    const char *key = count > 1 ? "DBLibraryUpgradeRecoveredPhotosFolder" : "DBLibraryUpgradeRecoveredPhotoFolder";
    auto title = NSString::stringWithFormat(DBLocalizedString(NSString::stringWithUTF8String(key)), folder);
    DBRunAlertWithTitle(NSString::stringWithUTF8String(key), title, "", {"OK"});
}

bool ImageDB::prepareRecoveredFolder(const Ref<NSString> &folder) {
    struct stat st;
    if (lstat(folder->UTF8String().c_str(), &st) == 0) return S_ISDIR(st.st_mode);  // an existing folder is reused
    return fileOperations().createDir(folder);
}

// Folders named like the old thumbnail folders, and symbolic links in the
// legacy folders, are recorded for removal after the commit. A thumbnail
// folder that holds a thumbnail a photo names stays: the converted library
// keeps its thumbnails where they are.
void ImageDB::recordLegacyFolderCleanUp() {
    std::string root = mRoot->UTF8String();
    auto thumbs = nameOf("ImageDB", "IDBThumbFolderName");
    std::set<std::string> inUse;
    for (uint32_t key : photoKeysInMapOrder())
        if (auto thumb = photoForKey(key)->thumbnailPath(kKRPathRaw, false))
            inUse.insert(kr::fs::parentPath(thumb->UTF8String()));
    std::function<void(const std::string &)> find = [&](const std::string &folder) {
        std::vector<std::string> names;
        if (!kr::fs::listDirectory(folder, names)) return;
        for (const std::string &name : names) {
            std::string path = kr::fs::joinPath(folder, name);
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (!thumbs.empty() && name == thumbs) {
                if (!inUse.count(path)) mOldFoldersToRemove.push_back(NSString::stringWithUTF8String(path.c_str()));
            } else {
                find(path);
            }
        }
    };
    find(root);
    for (auto [table, key] : {std::pair{"Localizable", "KestroSelection"}, {"ImageDB", "IDBScreenEffectsFolderName"},
                              {"Archive", "DesktopFolder"}, {"Album", "AMAlbumFolderName"}}) {
        auto name = nameOf(table, key);
        if (name.empty()) continue;
        std::vector<std::string> entries;
        std::string folder = kr::fs::joinPath(root, name);
        if (!kr::fs::listDirectory(folder, entries)) continue;
        for (const std::string &entry : entries) {
            std::string path = kr::fs::joinPath(folder, entry);
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) addOldPathToDelete(NSString::stringWithUTF8String(path.c_str()));
        }
    }
}

void ImageDB::_recoverOrphanPhotosAfterUpgrade() {
    std::string root = mRoot->UTF8String();
    std::string originals = kr::fs::joinPath(root, nameOf("ImageDB", "IDBOriginalDirectory"));
    std::set<std::string> skipped;
    for (auto [table, key] : {std::pair{"ImageDB", "IDBDataFolderName"}, {"ImageDB", "IDBModifiedFolderName"},
                              {"ImageDB", "IDBLumiflowFolderName"}, {"ImageDB", "IDBMiniboxCacheFolderName"},
                              {"Archive", "DesktopFolder"}, {"Album", "AMAlbumFolderName"},
                              {"ImageDB", "IDBDataNoIndexFolderName"}, {"ImageDB", "IDBRecoveredPhotosFolderName"},
                              {"ImageDB", "IDBThumbFolderName"}})
        if (auto n = nameOf(table, key); !n.empty()) skipped.insert(n);
    Walk w;
    w.skipFolder = [&](const std::string &path, const std::string &name) {
        return path == originals || skipped.count(name) || name == "upgrade temp" || name == "Contents";
    };
    walk(root, w, true);
    std::set<std::string> referenced = referencedFilePaths();
    std::vector<std::string> orphans;
    for (const std::string &p : w.images)
        if (!referenced.count(NSString::stringWithUTF8String(p.c_str())->stringByStandardizingPath()->UTF8String()))
            orphans.push_back(p);
    if (orphans.empty()) return;
    auto folder = recoveredPhotosFolder();
    if (!prepareRecoveredFolder(folder)) return;
    moveIntoFolder(orphans, folder);
    reportRecovered(orphans.size(), folder);
}

void ImageDB::_recoverOrphanImportPhotos(const Ref<NSString> &importFolder) {
    Walk w;
    auto dataName = nameOf("ImageDB", "IDBDataFolderName");
    w.skipFolder = [&](const std::string &, const std::string &name) { return name == dataName; };
    walk(importFolder->UTF8String(), w);
    for (const std::string &e : w.empty) addOldPathToDelete(NSString::stringWithUTF8String(e.c_str()));
    if (!w.images.empty()) {
        const bool many = w.images.size() > 1;
        auto titleKey = NSString::stringWithUTF8String(many ? "DBLibraryImportOrphanPhotosFound" : "DBLibraryImportOrphanPhotoFound");
        auto title = NSString::stringWithFormat(DBLocalizedString(titleKey), int(w.images.size()));
        int answer = DBRunAlertWithTitle(titleKey, title,
                                         many ? "DBLibraryUpgradeOrphanPhotosImport" : "DBLibraryUpgradeOrphanPhotoImport",
                                         {"Yes", "No"});
        auto folder = FilePath::makeUniquePath(recoveredPhotosFolder());
        if (!prepareRecoveredFolder(folder)) return;
        std::vector<std::string> moved = moveIntoFolder(w.images, folder);
        // The photos are imported only where an import layer can take them;
        // either way the user is told which folder holds them.
        if (answer == 0 && DBSharedImportManager()) {
            mPostUnarchiveImportPhotos = NSMutableArray::array();
            for (const std::string &p : moved) mPostUnarchiveImportPhotos->addObject(NSString::stringWithUTF8String(p.c_str()));
            mPostUnarchiveImportReference = 43;
            mPostRecoveryImportDir = folder;
        }
        reportRecovered(w.images.size(), folder);
    }
    addOldPathToDelete(importFolder);  // removed (when empty) after the commit
}

// Empty files of the folder are deleted: at once in a library in use, after
// the commit while a library is being converted.
void ImageDB::_autoImportPhotos(const Ref<NSString> &folder) {
    Walk w;
    w.removeEmpty = !mMoveToSQL;
    walk(folder->UTF8String(), w);
    for (const std::string &e : w.empty) addOldPathToDelete(NSString::stringWithUTF8String(e.c_str()));
    if (w.images.empty()) return;
    mPostUnarchiveImportPhotos = NSMutableArray::array();
    for (const std::string &p : w.images) mPostUnarchiveImportPhotos->addObject(NSString::stringWithUTF8String(p.c_str()));
    mPostUnarchiveImportReference = 44;
}

// The end of reading an old library: the import folders.
void ImageDB::recoverImportFolders() {
    if (mRepairOptions & kRepairRecoverOrphans) {
        _recoverOrphanPhotosAfterUpgrade();
        mRepairOptions &= ~kRepairRecoverOrphans;
        return;
    }
    auto import = mRoot->stringByAppendingPathComponent(DBImageDBString("IDBImportDirectory"));
    if (DBNameIsUsable(DBImageDBString("IDBImportDirectory")) && FilePath::doesDirectoryExist(import))
        _recoverOrphanImportPhotos(import);
    auto autoName = DBImageDBString("IDBAutoImportDirectory");
    if (mPostUnarchiveImportPhotos || !DBNameIsUsable(autoName)) return;
    auto autoImport = mRoot->stringByAppendingPathComponent(autoName);
    if (FilePath::doesDirectoryExist(autoImport)) _autoImportPhotos(autoImport);
    else fileOperations().createDir(autoImport);
}

// ---- Image file names ------------------------------------------------------------------

bool DBIsKnownImageFormat(uint32_t f) { return f != 0 && f != kKRFormatUnknown && f != 0x20202020; }

Ref<NSString> ImageDB::filenameForPath(const Ref<NSString> &path, uint32_t type) {
    auto &services = KRImageServices::shared();
    uint32_t extensionFormat = services.getImageFormatForExtension(path->pathExtension());
    auto extension = services.getExtensionForImageFormat(type);
    if (DBIsKnownImageFormat(extensionFormat) && extensionFormat != type && extension)
        return path->stringByDeletingPathExtension()->stringByAppendingPathExtension(extension);
    if (!DBIsKnownImageFormat(extensionFormat) && extension) return path->stringByAppendingPathExtension(extension);
    return path;
}

// A file named after the photo's key gets the photo's original file name
// (made unique); the move goes through the journal.
void ImageDB::_renameImageFromKey(KRFileImage *image, KRPhotoInfo *photo) {
    if (!image || !photo) return;
    KRFileInfo &info = image->fileInfo();
    auto root = info.root(), relative = info.relativePath();
    if (!root || !relative) return;
    auto relativeFolder = relative->stringByDeletingLastPathComponent();
    auto folder = root->stringByAppendingPathComponent(relativeFolder);
    auto keyName = NSString::stringWithFormat("%u", photo->key())->stringByAppendingPathExtension(relative->pathExtension());
    auto keyPath = folder->stringByAppendingPathComponent(keyName);
    auto original = photo->originalFilename();
    if (!FilePath::doesFileExist(keyPath) || !original || !DBNameIsUsable(original)) return;
    auto target = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(original));
    auto newName = fileOperations().moveFile(keyPath, target) ? target->lastPathComponent() : keyName;
    info.setRelativePath(relativeFolder->stringByAppendingPathComponent(newName), true);
}

// After launch and on every activation: the files of the automatic-import
// folder are imported at once (without an album).
void ImageDB::autoImportPhotosIfNecessary() {
    auto import = DBSharedImportManager();
    if (mIsLoading || !mRoot || (import && import->importIsRunning())) return;
    auto name = DBImageDBString("IDBAutoImportDirectory");
    auto folder = mRoot->stringByAppendingPathComponent(name);
    if (!DBNameIsUsable(name) || !FilePath::doesDirectoryExist(folder)) return;
    _autoImportPhotos(folder);
    if (mPostUnarchiveImportPhotos && import)
        import->importFiles(mPostUnarchiveImportPhotos, this, nullptr, true, true, false, 44, true);
}

// The end of an import the store started: the recovered-photos folder of an
// import-folder recovery goes (43); the automatic-import files go (44).
void ImageDB::importFinished(int reference) {
    if (reference < 42 || reference > 44) return;
    if (reference == 43 && mPostRecoveryImportDir) {
        if (FilePath::doesDirectoryExist(mPostRecoveryImportDir)) removeInsideLibrary(mRoot, mPostRecoveryImportDir);
        mPostRecoveryImportDir = nullptr;
    }
    if (reference == 44 && mPostUnarchiveImportPhotos)
        for (const id &p : *mPostUnarchiveImportPhotos)
            if (auto path = kr_cast<NSString>(p)) removeInsideLibrary(mRoot, path);
    mPostUnarchiveImportPhotos = nullptr;
}

void ImageDB::importCanceled(int reference) {
    if (reference >= 42 && reference <= 44) mPostUnarchiveImportPhotos = nullptr;  // the files stay where they are
}
