#include "DB/ImageDBFiles.h"

#include "DB/ImageDB.h"
#include "SqDB/FileJournal.h"
#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSArchiver.h"

#include <sys/stat.h>

namespace {

class JournalledFileOperations : public KRFileOperations {
public:
    JournalledFileOperations(ImageDB *db, Ref<FileJournal> journal) : mDB(db), mJournal(std::move(journal)) {}
    bool moveFile(const Ref<NSString> &from, const Ref<NSString> &to) override {
        if (!FilePath::doesFileExist(from) || FilePath::doesFileExist(to)) return false;
        return journalled([&] { return mJournal->movePath(from, to); });
    }
    bool copyFile(const Ref<NSString> &from, const Ref<NSString> &to) override {
        if (!FilePath::doesFileExist(from) || FilePath::doesFileExist(to)) return false;
        return journalled([&] { return mJournal->copyPath(from, to); });
    }
    bool removeFile(const Ref<NSString> &path) override {
        if (mDB->holdsFileChangesForConversion()) {
            mDB->addOldPathToDelete(path);
            return true;
        }
        return journalled([&] { return mJournal->removeFileAtPath(path); });
    }
    bool createDir(const Ref<NSString> &path) override {
        return journalled([&] { return mJournal->createDir(path); });
    }

private:
    template <class Change>
    bool journalled(const Change &change) {
        std::lock_guard<std::mutex> lock(mDB->fileJournalLock());
        const bool done = change();
        mDB->fileJournalChanged();
        return done;
    }

    ImageDB *mDB;
    Ref<FileJournal> mJournal;
};

}  // namespace

std::unique_ptr<KRFileOperations> DBMakeJournalledFileOperations(ImageDB *db, const Ref<FileJournal> &journal) {
    return std::make_unique<JournalledFileOperations>(db, journal);
}

Ref<NSData> DBPlaceholderArchiveBytes() {
    auto archiver = makeRef<NSArchiver>();
    int32_t version = gImageDBVersion;
    archiver->encodeValueOfObjCType("i", &version);
    return archiver->archiverData();
}

Ref<NSData> DBPlaceholderChunkedBytes() {
    static const uint8_t bytes[12] = {0x64, 0x62, 0x56, 0x53, 0, 0, 0, 4, 0, 0, 0, 0x96};
    return NSData::dataWithBytes(bytes, sizeof bytes);
}

// ---- Placeholders and clean-up of the store ------------------------------------

std::vector<DBPlaceholderFile> ImageDB::_createDummyOldDBFilesAtRoot(const Ref<NSString> &root) {
    std::vector<DBPlaceholderFile> files;
    auto archive = DBPlaceholderArchiveBytes();
    for (const char *key : {"IDBArchive5FileName", "IDBOldArchiveFileName"}) {
        auto name = DBImageDBString(key);
        if (DBNameIsUsable(name)) files.push_back({root->stringByAppendingPathComponent(name), archive});
    }
    auto chunked = DBImageDBString("IDBArchive6FileName");
    if (DBNameIsUsable(chunked)) files.push_back({root->stringByAppendingPathComponent(chunked), DBPlaceholderChunkedBytes()});
    for (const char *key : {"IDBDatastoreFileName", "IDBDatastoreDotFileName", "IDBThumb32Map", "IDBThumb64Map",
                            "IDBThumbJPGMap", "IDBSeekaraTickler"}) {
        auto name = DBImageDBString(key);
        auto path = root->stringByAppendingPathComponent(name);
        if (DBNameIsUsable(name) && FilePath::doesFileExist(path)) addOldPathToDelete(path);
    }
    return files;
}

namespace {

bool isExactPlaceholder(const std::vector<uint8_t> &bytes) {
    auto same = [&](const Ref<NSData> &d) {
        return d->length() == bytes.size() && std::equal(bytes.begin(), bytes.end(), static_cast<const uint8_t *>(d->bytes()));
    };
    return same(DBPlaceholderArchiveBytes()) || same(DBPlaceholderChunkedBytes());
}

// Sets an existing old file aside under a unique ".bak" name, unless it is
// one of our own placeholders (then it is simply replaced).
bool setAsideOldFile(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;  // nothing there
    if (!S_ISREG(st.st_mode)) return false;          // never write over a folder or a link
    std::vector<uint8_t> bytes;
    if (st.st_size < 1025 && kr::fs::readFile(path, bytes) && isExactPlaceholder(bytes)) return true;
    auto bak = FilePath::makeUniquePath(NSString::stringWithUTF8String((path + ".bak").c_str()));
    KRFaultStep("set aside an old library file");
    return kr::fs::moveItem(path, bak->UTF8String());
}

}  // namespace

bool ImageDB::writePlaceholders(const std::vector<DBPlaceholderFile> &files) {
    bool ok = true;
    for (const DBPlaceholderFile &f : files) {
        std::string path = f.path->UTF8String();
        if (!setAsideOldFile(path)) {
            ok = false;
            continue;
        }
        KRFaultStep("write a placeholder file");
        if (!kr::fs::writeFileAtomically(path, f.contents->bytes(), f.contents->length())) {
            ok = false;
            continue;
        }
        FilePath::copyParentPermissionsForPath(f.path);
    }
    return ok;
}

void ImageDB::addOldPathToDelete(const Ref<NSString> &path) {
    if (path && path->length()) mOldPathsToDelete.push_back(path);
}

void ImageDB::addOldPathsToDelete(const Ref<NSArray> &paths) {
    if (!paths) return;
    for (const id &p : *paths) addOldPathToDelete(kr_cast<NSString>(p));
}

std::vector<Ref<NSString>> ImageDB::oldPathsToDelete() const { return mOldPathsToDelete; }

KRFileOperations &ImageDB::fileOperations() {
    return mFileOperations ? *mFileOperations : KRFileOperations::direct();
}

bool ImageDB::holdsFileChangesForConversion() const {
    return !mSqDB || !mRoot || mSqDB->rootPath() != mRoot->UTF8String();
}

// The journal's set ends with the write transaction that recorded the
// changes in the databases: a kill before that end undoes the files with the
// rows; a change made outside a write transaction stands at once.
void ImageDB::fileJournalChanged() {
    if (!mJournal || holdsFileChangesForConversion()) return;
    if (isInWriteTransaction())
        mFileJournalNeedsCommit = true;
    else
        mJournal->commit();
}

const std::vector<const char *> &DBLibraryDatabaseFileNames() {
    static const std::vector<const char *> names = {"KestroMain.db", "KestroAux.db", "face.db", "face_blob.db"};
    return names;
}
