#include "Import/ImportTask.h"

#include "Import/ImportIO.h"
#include "Import/ImportPlaceLookups.h"
#include "Import/ImportSession2.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "images/QTUtils.h"
#include "model/KRImageServices.h"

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
      mAvoidGlobalFileCache(session->avoidGlobalFileCache()) {}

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

namespace {

// The source is still a file that can be read (so a failed copy is the
// library disk's fault, not the source's).
bool sourceReadable(const Ref<NSString> &path) {
    struct stat st;
    const std::string p = path->UTF8String();
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), R_OK) == 0;
}

}  // namespace

void ImportTask::copyOriginal() {
    ImportPhoto *item = mCurrentItem;
    if (!mCopyToLibrary && !item->forceCopy) {
        // Imports by reference need locator files, which this build does not
        // write: the file stays where it is and is listed.
        mFailureDescription = "imports by reference are not available";
        fail(false, 0);
        return;
    }
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    Ref<NSString> actual;
    if (ImportIO::sharedImportIO()->syncWriteForFile(item->sourcePath, wished, &actual, item->key,
                                                     mAvoidGlobalFileCache) != ImportIO::kWriteOK) {
        const bool libraryFault = sourceReadable(item->sourcePath);
        fail(libraryFault, libraryFault ? 3 : 0);
        return;
    }
    // The copy keeps the source's modification date, as a copy does.
    struct stat st;
    if (::lstat(item->sourcePath->UTF8String().c_str(), &st) == 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::utimensat(AT_FDCWD, actual->UTF8String().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    item->setOriginalPath(actual);
    item->copiedWithoutLink = true;
}

// The picture's size from its header; one above 2^28 pixels is refused
// before anything decodes it. (The image layer's calls from the workers go
// one at a time, under its image-call lock.)
void ImportTask::refuseHugeRaster() {
    constexpr double kMaxPixels = 268435456.0;
    QTUtils::CallLock lock;
    mCurrentItem->originalSize = KRImageServices::shared().imageSourcePixelSize(mCurrentItem->originalPath);
    if (double(mCurrentItem->originalSize.width) * double(mCurrentItem->originalSize.height) > kMaxPixels) {
        mFailureDescription = "the picture is too large";
        fail(false, 0);
    }
}

void ImportTask::importPhoto() {
    std::lock_guard<std::mutex> guard(mStateLock);
    clearFlags();
    ImportPhoto *item = mCurrentItem;
    if (item->isRAW) {
        mFailureDescription = "RAW files are not available";
        fail(false, 0);
        return;
    }
    const int32_t weight = ImportLoadWeight(item->format, item->isRAW, item->isMovie, item->fileSize);
    mSession->requestTaskLoad(weight, item->key);
    if (!shouldStop()) copyAndRead();
    mSession->releaseTaskLoad(weight, item->key);
}

// The item's work once it holds its load: the duplicate question, the copy,
// the size check and the metadata.
void ImportTask::copyAndRead() {
    if (mSession->taskShouldEnd(this) || !passesDuplicateCheck()) {
        mCanceled = true;
        return;
    }
    copyOriginal();
    if (!mFailed) refuseHugeRaster();
    if (!mFailed) {
        QTUtils::CallLock lock;
        mCurrentItem->setUserData(ImageUserData::imageUserDataFromFileAtPath(mCurrentItem->originalPath));
    }
    if (!mFailed) askForPlace();
    if (!mFailed && mSession->taskShouldEnd(this)) mCanceled = true;
}

// A photo with a position has its place looked up while it is being imported.
void ImportTask::askForPlace() {
    ImportPlaceLookups *places = ImportPlaces();
    const Ref<ImageUserData> &metadata = mCurrentItem->userData;
    if (!places || !metadata || !PreferenceKeys::reverseGeocodeAllowedToProceed()) return;
    const double latitude = metadata->gpsLatitude(), longitude = metadata->gpsLongitude();
    if (!PlaceIsValidPosition(latitude, longitude)) return;
    mCurrentItem->placeLookup = places->lookupForItem(latitude, longitude, mCurrentItem->photoDate);
}

void ImportTask::importMovie() {
    std::lock_guard<std::mutex> guard(mStateLock);
    clearFlags();
    mFailureDescription = "movies are not available";
    fail(false, 0);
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
