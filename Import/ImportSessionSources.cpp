// The start of a file import: the import folder, the walk of the given files
// and folders into photos grouped by event, the events' folders and the
// start of the workers.
#include "Import/ImportSession2.h"

#include "FaceDetection/FaceDetectionInstall.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRImage.h"
#include "model/KRFileInfo.h"
#include "Album/Album.h"
#include "Utils/PhotoDate.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportArchiveController.h"
#include "Import/ImportIO.h"
#include "Import/ImportManager.h"
#include "Import/ImportTask.h"
#include "Import/ImportUtils.h"
#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "platform/Foundation/NSNumber.h"
#include "Utils/FilePath.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRUTF.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/SupportBase.h"

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }
std::string leafOf(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

void logLine(const Ref<NSString> &text) {
    KRLoggerLog("Import"_ns, "Timing"_ns, 5, __FILE__, __LINE__, "%@"_ns, text);
}

// The first component below the root is a temporary folder.
bool liesInTemporaryFolder(const std::string &path) {
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return false;
    std::string first = path.substr(start, path.find('/', start) - start);
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return first == "tmp" || first == "var";
}

// A fresh folder, never one that already holds anything.
Ref<NSString> makeFreshFolder(const Ref<NSString> &path) {
    auto folder = FilePath::makeUniquePath(path);
    return folder && kr::fs::createDirectory(folder->UTF8String(), false, 0755) ? folder : nullptr;
}

}  // namespace

bool ImportSession2::importFiles(const Ref<NSArray> &paths, bool threaded) {
    if (!ImportManager::checkLibraryForImport(mImageDB) || !mRootPath || !paths) return false;
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        if (!mImportTasks.empty()) return false;
    }
    if (!beginSession()) return false;
    Ref<ImportSession2> self(this);
    if (threaded) std::thread([self, paths] { self->_importFiles(paths); }).detach();
    else _importFiles(paths);
    return true;
}

// The import folder, the session's own reference while it runs and the
// library's face detector (made here, on the main thread, when it does not
// exist yet), which pauses while the session imports.
bool ImportSession2::beginSession() {
    mPhotoKey = 0;
    mStartTime = NSDate::timeIntervalSinceReferenceDateNow();
    // The import folder is made fresh: an old library's folder of that name
    // can hold the user's photos, so an existing one is never deleted.
    auto name = StringUtil::stringFromTable("ImageDB"_ns, "IDBImportDirectory"_ns);
    mImportPath = makeFreshFolder(mRootPath->stringByAppendingPathComponent(name ? name : "Import"_ns));
    if (!mImportPath) return false;
    mSelf = Ref<ImportSession2>(this);
    mOutcome.started = true;
    if (ImageDBFaceDetector *faces = FaceDetectorOfStore(mImageDB)) mFaceDetector = faces->detector();
    return true;
}

// Photos of a library (this one or another): each photo's full-size image
// file comes in as a file would, and the new photo takes its keywords.
bool ImportSession2::importPhotos(const KRPhotoList *photos, bool threaded) {
    if (!photos || photos->count() == 0 || !ImportManager::checkLibraryForImport(mImageDB) || !mRootPath) return false;
    return beginSession() && startPhotoList(photos, &ImportSession2::addLibraryPhoto, threaded);
}

// The session's own list of the photos, the one roll they go into, each
// photo taken (or not) by `add`, and the session thread.
bool ImportSession2::startPhotoList(const KRPhotoList *photos, void (ImportSession2::*add)(KRPhotoInfo *),
                                    bool threaded) {
    mSourcePhotoList = std::make_unique<KRPhotoList>(photos, 0, -1);
    mCurrentRoll = makeRef<ImportRoll>();
    mCurrentRoll->setRollName(NSString::stringWithFormat("Roll %d"_ns, ++mRollIndex));
    mRolls.push_back(mCurrentRoll);
    mDiskBlocksAvailable = ImportIO::diskBlocksAvailableAtPath(mRootPath, &mDiskBlockSize);
    mDiskBlocksNeeded = 0;
    for (int32_t i = 0; i < mSourcePhotoList->count(); ++i) (this->*add)(mSourcePhotoList->photoAtIndex(i));
    mCurrentRoll = nullptr;
    logTimings();
    Ref<ImportSession2> self(this);
    if (threaded) std::thread([self] { self->_importPhotos(); }).detach();
    else _importPhotos();
    return true;
}

bool ImportSession2::importFromPhotoCDAlbum(Album *album, const KRPhotoList *photos, bool threaded) {
    if (!album || !photos || photos->count() == 0 || !ImportManager::checkLibraryForImport(mImageDB) || !mRootPath)
        return false;
    if (!beginSession()) return false;
    mPhotoCDAlbum = mSourceAlbum = album;
    mSourceAlbumHeld = album->self();
    mDoesntOwnSourceAlbum = true;
    // Device files arrive in a folder of their own beside the import folder.
    mDownloadPath = makeFreshFolder(mRootPath->stringByAppendingPathComponent("download"_ns));
    return startPhotoList(photos, &ImportSession2::addPhotoCDPhoto, threaded);
}

// Every photo of the album that still stands for a file on its device; the
// files are downloaded by the workers into the download folder.
bool ImportSession2::importFromCameraAlbum(Album *album, const KRPhotoList *photos, bool threaded) {
    auto *camera = dynamic_cast<CameraAlbum *>(album);
    if (!camera || !photos || photos->count() == 0 || !ImportManager::checkLibraryForImport(mImageDB) || !mRootPath)
        return false;
    if (!beginSession()) return false;
    mCameraAlbum = camera;
    mSourceAlbum = camera;
    mSourceAlbumHeld = camera->self();
    mDoesntOwnSourceAlbum = true;
    mDownloadPath = makeFreshFolder(mRootPath->stringByAppendingPathComponent("download"_ns));
    mIsDeviceImport = true;
    camera->setImporting(true);
    if (ImportArchiveController *window = ImportArchiveControllerFor(mImageDB))
        window->switchImportToImportView(camera);
    return startPhotoList(photos, &ImportSession2::addCameraPhoto, threaded);
}

void ImportSession2::addCameraPhoto(KRPhotoInfo *source) {
    KRLibraryStore *store = source ? source->database() : nullptr;
    if (!store) return;
    store->beginTransaction();
    auto object = kr_cast<ICObject>(source->cameraObject());
    Ref<NSString> name = KRSafeFileName(source->originalFilename());
    const uint32_t format = source->currentImageFormat();
    const PhotoDate date = source->photoDate();
    const uint64_t size = source->imageFileSize(kKRImageCurrent, true);
    store->endTransaction();
    if (!object || !name || name->length() == 0) return;
    auto *photo = new ImportPhoto(format);
    photo->isMovie = ImportUtils::isMovieImageFormat(format);
    photo->cameraObject = object;
    photo->sourcePath = name;
    photo->fileSize = size;
    photo->modificationDate = PhotoDateToAbsoluteTime(date, PhotoDateTimeZone());
    photo->photoDate = date;
    addSourcePhoto(photo, source);
}

// Only a photo whose full-size image lies on the disc; it comes in as the
// JPEG named after its image pack.
void ImportSession2::addPhotoCDPhoto(KRPhotoInfo *source) {
    auto *disc = source ? dynamic_cast<KRPhotoCDImage *>(source->fileImage(kKRImageCurrent)) : nullptr;
    if (!disc) return;
    auto pack = kr_cast<NSString>(disc->discItem());
    Ref<NSString> name = KRSafeFileName(pack ? pack->lastPathComponent()->stringByDeletingPathExtension() : nullptr);
    auto *photo = new ImportPhoto(FourCC("JPEG"));
    photo->isPhotoCD = true;
    photo->sourcePath = (name ? name : NSString::stringWithFormat("Photo CD %d"_ns, mPhotoKey + 1))
                            ->stringByAppendingPathExtension("jpg"_ns);
    photo->fileSize = source->imageFileSize(kKRImageCurrent, true);
    photo->modificationDate = PhotoDateToAbsoluteTime(source->photoDate(), PhotoDateTimeZone());
    addSourcePhoto(photo, source);
}

void ImportSession2::addLibraryPhoto(KRPhotoInfo *source) {
    Ref<NSString> path = source ? source->imagePath(kKRPathResolveWithUI) : nullptr;
    kr::fs::Attributes st;
    if (!path || !kr::fs::attributes(path->UTF8String(), false, st)) return;
    const uint32_t format = source->currentImageFormat();
    auto *photo = new ImportPhoto(format);
    photo->isMovie = ImportUtils::isMovieImageFormat(format);
    photo->isRAW = ImportUtils::imageIOIsRawImageFormat(format, path);
    photo->sourcePath = path;
    photo->fileSize = st.size;
    photo->modificationDate = st.modificationTime - kSecondsFrom1970To2001;
    addSourcePhoto(photo, source);
}

// A photo made from another photo record joins the roll and the sources.
void ImportSession2::addSourcePhoto(ImportPhoto *photo, KRPhotoInfo *source) {
    photo->photoInfo = source;
    photo->sourceDB = dynamic_cast<ImageDB *>(source->database());
    photo->sourceKey = source->key();
    photo->roll = mCurrentRoll.get();
    photo->key = ++mPhotoKey;
    mCurrentRoll->addImportPhoto(photo);
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    mSourcePhotos.push_back(photo);
}

void ImportSession2::_importPhotos() {
    if (mFaceDetector) mFaceDetector->suspendFaceDetection();
    KRPerformOnMainThread([this] { _addSourceAlbum(); }, true);
    countSourcePhotos();
    if (mSourcePhotos.empty() || mCancelled || !startImporting()) {
        Ref<ImportSession2> self(this);
        KRPerformOnMainThread([self] { self->_finishImport(); }, false);
    }
}

void ImportSession2::logTimings() {
    int64_t diskSize = 0;
    logLine(NSString::stringWithFormat("Import prepare took %0.3f seconds"_ns,
                                       NSDate::timeIntervalSinceReferenceDateNow() - mStartTime));
    logLine(NSString::stringWithFormat("Disk space available: %lld"_ns,
                                       (long long)ImportIO::diskSpaceAvailableAtPath(mRootPath, &diskSize)));
    logLine(NSString::stringWithFormat("Disk is root: %d"_ns, int(ImportIO::isRootDiskAtPath(mRootPath))));
}

// Every photo found is counted as remaining before anything can end the
// session, so that one cancelled before its workers start still accounts
// for each of them.
void ImportSession2::countSourcePhotos() {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    std::lock_guard<std::recursive_mutex> counters(_counterLock);
    mTotalCount = mRemainingCount = int32_t(mSourcePhotos.size());
}

// The rolls' folders, the library's names for the duplicate test and the
// counts; then the workers. False when the folders could not be made.
bool ImportSession2::startImporting() {
    if (!prepareRollFolders()) return false;
    mStartTime = NSDate::timeIntervalSinceReferenceDateNow();
    KRPerformOnMainThread([this] { mExistingKeysAndOriginalFileNames = mImageDB->photoKeysAndOriginalFilenames(); },
                          true);
    startWorkers();
    return true;
}

// The album that shows a file or library import in the source list; a
// device's own album shows a device import.
void ImportSession2::_addSourceAlbum() {
    if (!mDoesntOwnSourceAlbum && !mSourceAlbum) {
        auto album = makeRef<ImportAlbum>();
        album->setKey(kImportingPhotosAlbumKey);
        album->setGroup(kImportGroup);
        album->setName(DBLocalizedString("AImportingPhotos"_ns));
        album->setPersistent(false);
        _addSourceAlbumAfterDelay(album);
    }
    notifyImportStart();
}

void ImportSession2::_addSourceAlbumAfterDelay(const Ref<ImportAlbum> &album) {
    auto *albums = dynamic_cast<AlbumMgr *>(mImageDB->albumManager());
    if (!albums) return;
    mImageDB->beginWriteTransaction();
    albums->addAlbum(album, nullptr);
    mImageDB->endTransaction();
    album->setImporting(true);
    mSourceAlbum = album.get();
    mSourceAlbumHeld = album->self();
    if (ImportArchiveController *window = ImportArchiveControllerFor(mImageDB)) window->selectAlbum(album.get());
}

void ImportSession2::_removeSourceAlbum() {
    if (mDoesntOwnSourceAlbum) return;
    auto album = kr_cast<ImportAlbum>(mSourceAlbumHeld);
    mSourceAlbum = nullptr;
    mSourceAlbumHeld = nullptr;
    auto *albums = album ? dynamic_cast<AlbumMgr *>(mImageDB->albumManager()) : nullptr;
    if (!albums) return;
    album->setImporting(false);
    mImageDB->beginWriteTransaction();
    albums->removeAlbum(album, true, true);
    mImageDB->endTransaction();
}

// Main thread: a quit now asks the session first (it answers no until the
// finish step takes it out of the queue).
void ImportSession2::notifyImportStart() {
    if (DBApplicationDelegate *application = DBApplication::delegate(); application && !mInTerminateQueue) {
        application->addToTerminateQueue(this, SEL("_canTerminate"));
        mInTerminateQueue = true;
    }
    Ref<ImportSession2> self(this);
    KRPerformOnMainThread(
        [self] { NSNotificationCenter::defaultCenter()->postNotificationName("ICImportStarted"_ns, self.get()); }, false);
}

void ImportSession2::leaveTerminateQueue() {
    if (!mInTerminateQueue) return;
    mInTerminateQueue = false;
    if (DBApplicationDelegate *application = DBApplication::delegate()) application->removeFromTerminateQueue(this);
}

namespace {

// A key the string tables lack reads as a blank.
bool textExists(const char *key) {
    Ref<NSString> text = DBLocalizedString(NSString::stringWithUTF8String(key));
    return text && text->length() && !text->isEqualToString(" "_ns);
}

}  // namespace

id ImportSession2::canTerminate() {
    if (textExists("ImportInProgressTitle") && textExists("ErrorWaitForImport") && textExists("OK"))
        DBRunAlert("ImportInProgressTitle", "ErrorWaitForImport", {"OK"});
    return NSNumber::numberWithInt(0);
}

void ImportSession2::_importFiles(const Ref<NSArray> &paths) {
    if (mFaceDetector) mFaceDetector->suspendFaceDetection();
    mRollIndex = 0;
    mCurrentRoll = makeRef<ImportRoll>();
    mRolls.push_back(mCurrentRoll);
    mCurrentPath.clear();
    KRPerformOnMainThread([this] { _addSourceAlbum(); }, true);
    mDiskBlocksAvailable = ImportIO::diskBlocksAvailableAtPath(mRootPath, &mDiskBlockSize);
    mDiskBlocksNeeded = 0;
    std::vector<std::string> list;
    for (const id &p : *paths)
        if (auto path = kr_cast<NSString>(p)) list.push_back(path->UTF8String());
    _processImportFiles(list);
    mParsedDirs.clear();
    const size_t found = mSourcePhotos.size();
    if (found && mFailedImageFileCount == 0) mFailedFilePaths.clear();
    logTimings();
    mCurrentRoll = nullptr;
    mCurrentPath.clear();
    const bool avoidCache = NSUserDefaults::standardUserDefaults()->boolForKey("AvoidFileCacheDuringImport"_ns);
    if (found && (avoidCache || found <= 400 || ImportIO::diskAtPathIsRemovable(mSourcePhotos.front()->sourcePath)))
        setAvoidGlobalFileCache(false);
    countSourcePhotos();
    if (!found || mCancelled || !startImporting()) {
        Ref<ImportSession2> self(this);
        KRPerformOnMainThread([self] { self->_finishImport(); }, false);
    }
}

// Every roll with photos gets its name and three fresh folders; empty rolls
// go.
bool ImportSession2::prepareRollFolders() {
    for (const char *name : {"Originals", "Modified", "Data"})
        if (!kr::fs::createDirectory(mImportPath->UTF8String() + "/" + name, false, 0755)) return false;
    std::erase_if(mRolls, [](const Ref<ImportRoll> &roll) { return roll->importPhotoCount() == 0; });
    for (const Ref<ImportRoll> &roll : mRolls) {
        if (!roll->rollName()) roll->setRollName(NSString::stringWithFormat("Roll %d"_ns, ++mRollIndex));
        Ref<NSString> folders[3];
        int i = 0;
        for (const char *parent : {"Originals", "Data", "Modified"}) {
            auto inside = mImportPath->stringByAppendingPathComponent(ns(parent));
            folders[i] = makeFreshFolder(inside->stringByAppendingPathComponent(roll->rollName()));
            if (!folders[i++]) return false;
        }
        roll->setRollOriginalsPath(folders[0]);
        roll->setThumbPath(folders[1]);
        roll->setModifiedPath(folders[2]);
    }
    return true;
}

void ImportSession2::startWorkers() {
    const size_t workers = std::min<size_t>(size_t(ImportThreadLoad()), mSourcePhotos.size());
    std::vector<ImportTask *> tasks;
    for (size_t i = 0; i < workers; ++i) tasks.push_back(new ImportTask(this));
    {
        // All are in the set before any starts, so that the first to end
        // does not take itself for the last.
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mImportTasks.insert(tasks.begin(), tasks.end());
    }
    for (ImportTask *task : tasks) startImportTask(task);
}

void ImportSession2::addFailedPath(const std::string &path, bool unreadableImage, const char *reason) {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    mFailedFilePaths.push_back(path);
    if (unreadableImage) ++mFailedImageFileCount;
    if (reason && mFailureDescription.empty())
        if (Ref<NSString> text = DBLocalizedString(NSString::stringWithUTF8String(reason))) mFailureDescription = text->UTF8String();
}

void ImportSession2::_processImportFiles(const std::vector<std::string> &paths) {
    for (const std::string &entry : paths) {
        std::string path = entry[0] == '/' || mCurrentPath.empty() ? entry : kr::fs::joinPath(mCurrentPath, entry);
        bool valid = true;
        std::string shown = kr::utf16ToUtf8(kr::utf8ToUtf16(path, &valid));
        kr::fs::Attributes st;
        if (!kr::fs::attributes(path, false, st)) {
            if (valid) continue;  // gone: passed by without a word
        }
        if (!valid) addFailedPath(shown, true);  // a name that is no text is never opened
        else if (st.type == kr::fs::FileType::Directory) processFolder(path);
        else if (st.type == kr::fs::FileType::Regular) processFile(path);
        else if (st.type == kr::fs::FileType::SymbolicLink) {
            // Links are never followed; one to a folder already walked is
            // passed by, any other is listed.
            kr::fs::Attributes target;
            const bool walked = kr::fs::attributes(path, true, target) &&
                                target.type == kr::fs::FileType::Directory &&
                                mParsedDirs.count({dev_t(target.device), ino_t(target.inode)});
            if (!walked) addFailedPath(path, true);
        } else addFailedPath(path, false);
        if (mCancelled) return;
    }
}

void ImportSession2::processFolder(const std::string &path) {
    if (!mAllowLibraryImport && isPath(ns(path), mRootPath)) {
        addFailedPath(path, false, "ICFailInKestro");
        return;
    }
    const std::string name = leafOf(path);
    kr::fs::Attributes st;
    if (name == "Thumbs" || name == "Data" || (!name.empty() && name[0] == '.') || !kr::fs::attributes(path, false, st))
        return;
    if (!mParsedDirs.insert({dev_t(st.device), ino_t(st.inode)}).second) return;
    std::vector<std::string> names;
    if (!kr::fs::listDirectory(path, names)) return;
    std::sort(names.begin(), names.end());
    auto roll = makeRef<ImportRoll>();
    roll->setRollName(ns(name));
    roll->setUseRollName(true);
    mRolls.push_back(roll);
    Ref<ImportRoll> previousRoll = std::exchange(mCurrentRoll, roll);
    std::string previousPath = std::exchange(mCurrentPath, path);
    _processImportFiles(names);
    mCurrentRoll = previousRoll;
    mCurrentPath = previousPath;
}

void ImportSession2::processFile(const std::string &path) {
    const std::string name = leafOf(path);
    if (!name.empty() && name[0] == '.' && name.compare(0, 2, "..") != 0) return;  // hidden files
    auto nsPath = ns(path);
    const uint32_t format = ImportUtils::loadableImageFormatAtPath(nsPath);
    const bool known = format != 0 && format != FourCC("????") && format != FourCC("    ");
    if (!known || ::access(path.c_str(), R_OK) != 0) {
        addFailedPath(path, known);
        return;
    }
    if (!mAllowLibraryImport && isPath(nsPath, mRootPath)) {
        addFailedPath(path, false, "ICFailInKestro");
        return;
    }
    kr::fs::Attributes st;
    if (!kr::fs::attributes(path, false, st)) return;
    auto *photo = new ImportPhoto(format);
    photo->isRAW = ImportUtils::imageIOIsRawImageFormat(format, nsPath);
    photo->isMovie = ImportUtils::isMovieImageFormat(format);
    const double created = st.hasBirthTime ? st.birthTime : st.modificationTime;
    photo->photoDate = PhotoDateFromAbsoluteTime(created - kSecondsFrom1970To2001, PhotoDateTimeZone());
    photo->modificationDate = st.modificationTime - kSecondsFrom1970To2001;
    photo->fileSize = st.size;
    photo->forceCopy = liesInTemporaryFolder(path);
    photo->sourcePath = nsPath;
    photo->sourceDevice = dev_t(st.device);
    photo->sourceInode = ino_t(st.inode);
    photo->roll = mCurrentRoll.get();
    photo->key = ++mPhotoKey;
    mCurrentRoll->addImportPhoto(photo);
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    mSourcePhotos.push_back(photo);
}
