#include "Import/ImportTask.h"

#include "Import/ImportIO.h"
#include "Import/ImportImage.h"
#include "Import/ImportPlaceLookups.h"
#include "Import/ImportSession2.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "images/ImageMetadataIO.h"
#include "images/KRColorProfiles.h"
#include "images/QTUtils.h"
#include "images/ThumbnailManager.h"
#include "images/Thumbnailer.h"
#include "model/KRImageServices.h"

#include <cmath>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

Task::Task(ImportSession2 *session) : mSession(session) {}

Task::Routine Task::threadRoutine() {
    return [](Task *task) {
        task->run();
        task->signalDone();
    };
}

void Task::start() {
    std::thread([this, routine = threadRoutine()] { routine(this); }).detach();
}

void Task::signalDone() {
    std::lock_guard<std::mutex> guard(mCompletionLock);
    mDone = true;
    mCompletionCond.notify_all();
}

void Task::waitUntilDone() {
    std::unique_lock<std::mutex> guard(mCompletionLock);
    mCompletionCond.wait(guard, [this] { return mDone; });
}

bool Task::isDone() {
    std::lock_guard<std::mutex> guard(mCompletionLock);
    return mDone;
}

void Task::release() {
    if (--mRefCount <= 0) delete this;
}

bool Task::failure(std::string *description) {
    std::lock_guard<std::mutex> guard(mStateLock);
    if (mFailed && description) *description = mFailureDescription;
    return mFailed;
}

ImportTask::ImportTask(ImportSession2 *session)
    : Task(session),
      mCopyToLibrary(session->copyToLibrary()),
      mAutoRotate(session->autoRotate()),
      mScaleRAWProxies(session->scaleRAWProxies()),
      mAvoidGlobalFileCache(session->avoidGlobalFileCache()),
      mDownloadPath(session->downloadPath()) {}

Task::Routine ImportTask::threadRoutine() { return ImportTaskLoop; }

bool ImportTask::shouldStop() {
    mSession->waitOnPause();
    return Task::shouldStop();
}

void ImportTask::clearFlags() {
    mDone = false;
    mFailed = false;
    mCanceled = false;
    mFatalFailure = false;
    mOriginalPlaced = false;
    mImportError = 0;
    mFailureDescription.clear();
}

void ImportTask::fail(bool fatal, int32_t error) {
    mFailed = true;
    if (fatal) {
        mFatalFailure = true;
        mImportError = error;
    }
}

bool ImportTask::passesDuplicateCheck() {
    KRPhotoInfo *existing = mSession->existingDuplicateOf(*mCurrentItem);
    return !existing || mSession->shouldImportDuplicateOfPhoto(mCurrentItem, existing);
}

// ---- Read-ahead

KR_DEFINE_CLASS(ReadAheadJob, NSObject)

ReadAheadTask::ReadAheadTask(const Ref<NSArray> &paths) : Task(nullptr), mPaths(paths ? paths : NSArray::array()) {
    for (NSUInteger i = 0; i < mPaths->count(); ++i)
        if (auto path = kr_cast<NSString>(mPaths->objectAtIndex(i)))
            mWaitingJobs.emplace(path->UTF8String(), makeRef<ReadAheadJob>(path, 0));
}

void ReadAheadTask::run() {
    ImportIO *io = ImportIO::sharedImportIO().get();
    for (NSUInteger i = 0; i < mPaths->count(); ++i) {
        auto path = kr_cast<NSString>(mPaths->objectAtIndex(i));
        if (!path) continue;
        Ref<ReadAheadJob> job;
        {
            std::lock_guard<std::mutex> guard(mLock);
            auto waiting = mWaitingJobs.find(path->UTF8String());
            if (mStop) return;
            if (waiting == mWaitingJobs.end()) continue;  // a path listed twice is read once
            job = mCurrentJob = waiting->second;
            mWaitingJobs.erase(waiting);
        }
        job->setDataLength(io->readAheadFile(path));
        std::lock_guard<std::mutex> guard(mLock);
        mReadJobs.emplace(path->UTF8String(), job);
        mCurrentJob = nullptr;
    }
}

void ReadAheadTask::stop() {
    std::lock_guard<std::mutex> guard(mLock);
    mStop = true;
}

Ref<ReadAheadJob> ReadAheadTask::readJobForPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mReadJobs.find(path->UTF8String());
    if (found == mReadJobs.end()) return nullptr;
    found->second->setRequested(true);
    return found->second;
}

// ---- Write task

WriteTask::WriteTask(const Ref<NSString> &sourcePath, const Ref<NSString> &destinationPath, int32_t key,
                     bool avoidGlobalCache)
    : Task(nullptr), mSourcePath(sourcePath), mDestinationPath(destinationPath), mAvoidGlobalCache(avoidGlobalCache),
      mKey(key) {}

WriteTask::WriteTask(ImportResource *resource, const Ref<NSString> &sourcePath, const Ref<NSString> &destinationPath,
                     int32_t key, bool avoidGlobalCache)
    : WriteTask(sourcePath, destinationPath, key, avoidGlobalCache) {
    mResource = resource;
}

// The copy keeps the source's modification date, as a copy does.
void WriteTask::run() {
    ImportIO *io = ImportIO::sharedImportIO().get();
    if (mResource)
        mResult = io->syncWriteForBytes(mResource->pointerToData(), mResource->size(), mDestinationPath, &mActualPath,
                                        mKey, mAvoidGlobalCache);
    else
        mResult = io->syncWriteForFile(mSourcePath, mDestinationPath, &mActualPath, mKey, mAvoidGlobalCache);
    struct stat st;
    if (mResult == ImportIO::kWriteOK && ::lstat(mSourcePath->UTF8String().c_str(), &st) == 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::utimensat(AT_FDCWD, mActualPath->UTF8String().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// ---- One item's pictures

struct ImportTask::Pictures {
    Ref<ImportResource> resource;
    std::unique_ptr<WriteTask> write;
    Ref<ImportImage> modified, thumbnail, working;
};

float ImportRotationForOrientation(int32_t orientation) {
    switch (orientation) {
    case 6: return -90;
    case 8: return 90;
    case 3: return 180;
    default: return 0;
    }
}

namespace {

constexpr uint32_t kBMP = FourCC("BMPf"), kJP2Lower = FourCC("jp2 "), kJP2 = FourCC("JP2 ");

bool isTIFFLike(uint32_t format) { return format == kKRFormatTIFF || format == kBMP || format == kJP2Lower || format == kJP2; }

float turnOf(const Ref<ImageUserData> &userData, bool autoRotate) {
    return autoRotate && userData ? ImportRotationForOrientation(userData->orientation()) : 0.0f;
}

// folder/(name without extension).jpg
Ref<NSString> jpegBeside(const Ref<NSString> &folder, const Ref<NSString> &name) {
    return folder->stringByAppendingPathComponent(
        name->stringByDeletingPathExtension()->stringByAppendingPathExtension(QTUtils::getExtensionForImageFormat(kKRFormatJPEG)));
}

}  // namespace

bool ImportTask::copies() const { return mCopyToLibrary || mCurrentItem->forceCopy; }

void ImportTask::importPhoto() {
    std::lock_guard<std::mutex> guard(mStateLock);
    clearFlags();
    ImportPhoto *item = mCurrentItem;
    if (item->cameraObject && !downloadFromDevice()) {
        mFailureDescription = "the file could not be read from its device";
        return fail(false, 1);
    }
    if (item->isPhotoCD) copyFromPhotoCD();
    if (item->photoInfo) fetchSourcePhotoData();
    const int32_t weight = ImportLoadWeight(item->format, item->isRAW, item->isMovie, item->fileSize);
    mSession->requestTaskLoad(weight, item->key);
    Pictures work;
    photoWithLoad(work);
    mSession->releaseTaskLoad(weight, item->key);
}

// The read, the duplicate question, the copy and the pictures of one photo
// while it holds its load.
void ImportTask::photoWithLoad(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    ImportIO *io = ImportIO::sharedImportIO().get();
    const bool dataForm = item->isRAW || isTIFFLike(item->format);
    Ref<NSData> bytes = dataForm ? io->syncDataReadForFile(item->sourcePath, item->key, mAvoidGlobalFileCache, true)
                                 : io->syncHandleReadForFile(item->sourcePath, item->key, mAvoidGlobalFileCache, true);
    if (!bytes) fail(false, 0);
    if (shouldStop()) return;
    if (mSession->taskShouldEnd(this) || !passesDuplicateCheck()) {
        mCanceled = true;
        return;
    }
    work.resource = dataForm ? ImportResource::importResourceWithNSData(bytes, item->sourcePath)
                             : ImportResource::importResourceWithHandle(bytes, bytes->length());
    if (mOriginalPlaced) {
        // A Photo CD picture or a device's file is in the originals folder already.
    } else if (copies()) {
        if (!copyWithEmbeddedProfile(work)) startOriginalWrite(work);
    } else if (!makeLocator()) {
        fail(true, 3);
    }
    if (dataForm) decodeRawOrTIFF(work);
    else decodeOther(work);
    if (mSession->taskShouldEnd(this) && !mFailed) mCanceled = true;
    writeThumbnail(work);
    if (mSession->taskShouldEnd(this)) mCanceled = true;
    writeModified(work, true);
    finishOriginalWrite(work);
    if (!shouldStop()) takeMetadataAndPlace(work);
}

void ImportTask::startOriginalWrite(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    item->setOriginalPath(wished);
    ImportIO *io = ImportIO::sharedImportIO().get();
    work.write = work.resource ? io->asyncWriteForImportResource(work.resource.get(), item->sourcePath, wished,
                                                                 item->key, mAvoidGlobalFileCache)
                               : io->asyncWriteForFile(item->sourcePath, wished, item->key, mAvoidGlobalFileCache);
    work.write->start();
}

// The profile goes into the bytes already read, the compressed picture
// untouched; the copy and the pictures are made from them. The source keeps
// its own path, size and profile-less bytes. A session that deletes its
// sources keeps the copy byte for byte: it is then the user's only file.
bool ImportTask::copyWithEmbeddedProfile(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    if (item->photoInfo || item->format != kKRFormatJPEG || !work.resource || mSession->deleteSource() ||
        !NSUserDefaults::standardUserDefaults()->boolForKey("EmbedColorSyncProfile"_ns))
        return false;
    Ref<NSData> bytes = work.resource->handle();
    bool readable = false;
    const auto *data = bytes ? static_cast<const uint8_t *>(bytes->bytes()) : nullptr;
    if (!data || KRReadColorProfileFromBytes(data, bytes->length(), &readable) || !readable) return false;
    auto profile = KRColorProfiles::createProfileHandleFromUserData(
        ImportImage::imageUserDataFromImportResource(work.resource.get(), kKRFormatJPEG, nullptr).get(), true);
    std::vector<uint8_t> embedded(data, data + bytes->length());
    if (!profile || !KREmbedColorProfile(embedded, profile)) return false;
    const uint64_t size = embedded.size();
    work.resource = ImportResource::importResourceWithHandle(NSData::dataWithVector(std::move(embedded)), size);
    startOriginalWrite(work);
    return true;
}

// Imports by reference: the original stays where it is and the import
// folder gets a locator file naming it, which moves into the event in its
// place.
bool ImportTask::makeLocator() {
    ImportPhoto *item = mCurrentItem;
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    Ref<NSString> actual;
    const int result = ImportIO::sharedImportIO()->syncCreateAliasFileForPath(item->sourcePath, wished, &actual);
    item->isAlias = true;
    item->setOriginalPath(actual);
    if (result != ImportIO::kAliasOK) mFailureDescription = "the locator file could not be written";
    return result == ImportIO::kAliasOK;
}

// RAW and TIFF-like files: decoded whole (RAW files at a quarter when the
// session asks for proxies), turned when their orientation says so.
void ImportTask::decodeRawOrTIFF(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    Ref<ImportImage> full =
        item->isRAW && mScaleRAWProxies
            ? ImportImage::importImageFromImportResourceQuarterSized(work.resource.get(), item->format, true, true)
            : ImportImage::importImageFromImportResource(work.resource.get(), item->format, true);
    if (!full) {
        mFailureDescription = "the picture could not be decoded";
        return fail(false, 0);
    }
    item->setUserData(full->imageUserData());
    item->originalSize = full->imageSize();
    item->setRawMethodVersion(full->rawMethodVersion());
    bool turned = false;
    if (const float angle = turnOf(full->imageUserData(), mAutoRotate); angle != 0) {
        if (auto image = ImportImage::importImageFromImportImage(full.get(), 0, angle, false)) {
            image->setImageUserData(full->imageUserData());
            full = image;
            turned = true;
        } else {
            fail(false, 0);
        }
    }
    if (item->isRAW || turned) keepAsModified(work, full);
    work.thumbnail = ImportImage::importImageFromImportImage(full.get(), 360, 0, true);
    if (work.thumbnail) item->thumbSize = work.thumbnail->imageSize();
    work.working = ImportImage::importImageFromImportImage(full.get(), 480, 0, false);
}

// Other still formats: the metadata from the header; a picture that needs no
// turn is decoded straight at the working copy's size.
void ImportTask::decodeOther(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    CGSize natural{0, 0};
    Ref<ImageUserData> userData =
        ImportImage::imageUserDataFromImportResource(work.resource.get(), item->format, &natural);
    if (shouldStop()) return;
    const float angle = turnOf(userData, mAutoRotate);
    if (angle != 0) {
        auto full = ImportImage::importImageFromImportResource(work.resource.get(), item->format, 0.0f, true);
        auto turned = full ? ImportImage::importImageFromImportImage(full.get(), 0, angle, false) : nullptr;
        full = nullptr;
        if (turned) turned->setImageUserData(userData);
        if (turned && !shouldStop()) {
            keepAsModified(work, turned);
            work.working = ImportImage::importImageFromImportImage(turned.get(), 480, 0, false);
        }
    } else {
        work.working = ImportImage::importImageFromImportResource(work.resource.get(), item->format, 480.0f, true);
    }
    if (!work.working) {
        if (!shouldStop()) mFailureDescription = "the picture could not be decoded", fail(false, 0);
    } else {
        work.thumbnail = ImportImage::importImageFromImportImage(work.working.get(), 360, 0, true);
    }
    if (work.thumbnail) item->thumbSize = work.thumbnail->imageSize();
    item->originalSize = natural;
    item->setUserData(userData);
}

void ImportTask::keepAsModified(Pictures &work, const Ref<ImportImage> &image) {
    work.modified = image;
    mCurrentItem->setModifiedPath(jpegBeside(mCurrentItem->roll->modifiedPath(), mCurrentItem->fileName()));
    mCurrentItem->modifiedSize = image->imageSize();
}

void ImportTask::writeThumbnail(Pictures &work) {
    Ref<ImportImage> thumbnail = std::move(work.thumbnail);
    if (!thumbnail || shouldStop()) return;
    ImportPhoto *item = mCurrentItem;
    Ref<NSString> actual;
    if (ImportIO::sharedImportIO()->syncWriteForImportImage(thumbnail.get(),
                                                            jpegBeside(item->roll->thumbPath(), item->fileName()),
                                                            &actual, kKRFormatJPEG, item->key, mAvoidGlobalFileCache,
                                                            false) != ImportIO::kWriteOK)
        return fail(true, 3);
    item->setThumbPath(actual);
    makeSegmentCacheThumbnails();
}

// A JPEG of at most 8188 bytes and 128 pixels a side, and the stretched
// 64 x 64 square.
void ImportTask::makeSegmentCacheThumbnails() {
    ImportPhoto *item = mCurrentItem;
    ImportIO *io = ImportIO::sharedImportIO().get();
    ImportJobRef job = io->waitForCachePermToPath(item->thumbPath);
    Ref<NSData> bytes = io->syncHandleReadForFile(item->thumbPath, 0, true, false);
    io->finishedCacheJob(job);  // the pictures are made while other workers read
    auto thumbnailer = makeRef<Thumbnailer>();
    thumbnailer->setQuality(1);
    thumbnailer->setMax(ThumbnailManager::kSegmentSizeJPEG - 4, 128, 128);
    std::vector<uint8_t> jpeg, square;
    const bool made = bytes && bytes->length() > 0 &&
                      thumbnailer->createThumbnailRecordsFromJPEG(static_cast<const uint8_t *>(bytes->bytes()),
                                                                  bytes->length(), &jpeg, &square);
    if (!made || jpeg.empty() || jpeg.size() > size_t(ThumbnailManager::kSegmentSizeJPEG - 4) ||
        square.size() != size_t(ThumbnailManager::kSegmentSize64))
        return;
    mSession->writeSegmentCacheData(&jpeg, square.data(), int32_t(square.size()), item);
}

void ImportTask::writeModified(Pictures &work, bool writeUserData) {
    Ref<ImportImage> modified = std::move(work.modified);
    ImportPhoto *item = mCurrentItem;
    if (!modified || !item->modifiedPath || shouldStop()) return;
    Ref<NSString> actual;
    if (ImportIO::sharedImportIO()->syncWriteForImportImage(modified.get(), item->modifiedPath, &actual, kKRFormatJPEG,
                                                            item->key, mAvoidGlobalFileCache,
                                                            writeUserData) != ImportIO::kWriteOK) {
        item->setModifiedPath(nullptr);
        return fail(false, 0);
    }
    item->setModifiedPath(actual);
}

// The copy of the original must be whole: otherwise the library's disk
// failed (fatal, reported as lack of space).
void ImportTask::finishOriginalWrite(Pictures &work) {
    if (!work.write) return;
    work.write->waitUntilDone();
    if (work.write->result() != ImportIO::kWriteOK) {
        mCurrentItem->setOriginalPath(nullptr);
        fail(true, 3);
    } else {
        mCurrentItem->setOriginalPath(work.write->actualPath());
        mCurrentItem->copiedWithoutLink = true;
    }
    work.write.reset();
}

void ImportTask::takeMetadataAndPlace(Pictures &work) {
    ImportPhoto *item = mCurrentItem;
    if (const Ref<ImageUserData> &metadata = item->userData) {
        metadata->stripExcessUserData();
        noteLocation(metadata->gpsLatitude(), metadata->gpsLongitude());
    }
    item->setImage(work.working);
}

// A position within the world's bounds marks the item; its place is looked
// up while it is being imported.
void ImportTask::noteLocation(double latitude, double longitude) {
    if (!(std::fabs(float(latitude)) <= 90 && std::fabs(float(longitude)) <= 180)) return;
    mCurrentItem->hasLocation = true;
    mCurrentItem->latitude = latitude, mCurrentItem->longitude = longitude;
    ImportPlaceLookups *places = ImportPlaces();
    if (!places || !PreferenceKeys::reverseGeocodeAllowedToProceed() || !PlaceIsValidPosition(latitude, longitude))
        return;
    mCurrentItem->placeLookup = places->lookupForItem(latitude, longitude, mCurrentItem->photoDate);
}

// Movies: the first frame stands for them (a working copy and a thumbnail;
// the frame itself is kept as the full-size JPEG).
void ImportTask::importMovie() {
    std::lock_guard<std::mutex> guard(mStateLock);
    clearFlags();
    ImportPhoto *item = mCurrentItem;
    if (item->cameraObject && !downloadFromDevice()) return fail(true, 1);
    if (item->photoInfo) fetchSourcePhotoData();
    if (!passesDuplicateCheck()) {
        mCanceled = true;
        return;
    }
    Pictures work;
    // A movie in a temporary folder is copied too: it would not stay there.
    // A device's movie is in place already.
    if (!mOriginalPlaced && copies()) startOriginalWrite(work);
    else if (!mOriginalPlaced && !makeLocator()) fail(false, 0);
    Ref<ImportImage> poster = ImportImage::importImageFromMovieFile(item->sourcePath, item->key, 0);
    if (!poster) {
        mFailureDescription = "the movie's first frame could not be decoded";
        fail(false, 0);
    } else {
        float lat = 0, lon = 0;
        if (poster->movieLocation(&lat, &lon)) noteLocation(lat, lon);
        work.working = ImportImage::importImageFromImportImage(poster.get(), 480, 0, false);
        if (work.working) {
            keepAsModified(work, poster);
            item->duration = work.working->movieDuration();
            work.thumbnail = ImportImage::importImageFromImportImage(work.working.get(), 360, 0, true);
            if (work.thumbnail) item->thumbSize = work.thumbnail->imageSize();
            writeModified(work, true);
            writeThumbnail(work);
        }
    }
    finishOriginalWrite(work);
    if (!shouldStop()) item->setImage(work.working);
}

void ImportTaskLoop(Task *base) {
    auto *task = static_cast<ImportTask *>(base);
    ImportSession2 *session = task->session();
    for (;;) {
        ImportPhoto *item = session->nextImportPhoto();
        task->setCurrentItem(item);
        if (!item) {
            task->signalDone();
            session->importTaskEnding(task);  // the task is gone after this
            return;
        }
        if (item->isMovie) task->importMovie();
        else task->importPhoto();
        if (task->isFailed()) session->photoFailed(item, task->fatalFailure(), task->importError());
        else if (task->isCanceled()) session->photoCanceled(item);
        else session->photoCompleted(item);
        task->setCurrentItem(nullptr);
    }
}
