#include "Import/ImportSession2.h"

#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "Import/ImportAlbum.h"
#include "Import/ImportSpec.h"
#include "Import/ImportTask.h"
#include "Utils/KRLogger.h"
#include "images/ThumbnailManager.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"

#include <algorithm>
#include <cfloat>

KR_DEFINE_CLASS(ImportSession2, NSObject)
KR_METHODS(ImportSession2) {
    cls.addMethod("_canTerminate", &ImportSession2::canTerminate);
    cls.addMethod("_runFailedFilePanel:", &ImportSession2::runFailedFilePanel);
    cls.addMethod("failedPanelOK:", &ImportSession2::failedPanelOK);
    cls.addMethod("skipPhoto:", &ImportSession2::skipPhoto);
    cls.addMethod("duplicatePhoto:", &ImportSession2::duplicatePhoto);
    cls.addMethod("cancelImport:", &ImportSession2::cancelImport);
}

ImportSession2::ImportSession2() : mTaskLoad(ImportLoadBudget(_calcThreadLoad())) {}

ImportSession2::~ImportSession2() {
    for (auto *list : {&mSourcePhotos, &mImportedPhotos, &mFailedPhotos})
        for (ImportPhoto *photo : *list) delete photo;
}

Ref<ImportSession2> ImportSession2::importSession() { return makeRef<ImportSession2>(); }

void ImportSession2::initWithDB(ImageDB *db, DBAlbum *album) {
    mImageDB = db;
    mDestinationAlbum = album;
}

bool ImportSession2::copyToLibrary() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return mCopyToLibrary;
}

bool ImportSession2::autoRotate() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return mAutoRotate;
}

bool ImportSession2::scaleRAWProxies() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return mScaleRAWProxies;
}

bool ImportSession2::avoidGlobalFileCache() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return mAvoidGlobalFileCache;
}

int32_t ImportSession2::totalCount() const {
    std::lock_guard<std::recursive_mutex> guard(_counterLock);
    return mTotalCount;
}

int32_t ImportSession2::remainingCount() const {
    std::lock_guard<std::recursive_mutex> guard(_counterLock);
    return mRemainingCount;
}

Ref<PLHolder> ImportSession2::importedPhotos() const {
    if (mImportPhotosHolder) return mImportPhotosHolder;
    auto *none = new KRPhotoList();
    none->setListDatabase(mImageDB);
    return PLHolder::holdNoCopy(none);
}

// The library photos the commit made, in commit order.
void ImportSession2::holdImportedPhotos() {
    auto *list = new KRPhotoList();
    list->setListDatabase(mImageDB);
    for (uint32_t key : mHolderKeys)
        if (KRPhotoInfo *photo = mImageDB ? mImageDB->photoForKey(key) : nullptr)
            list->insertPhoto(photo, true, -1, false, false);
    mImportPhotosHolder = PLHolder::holdNoCopy(list);
}

int32_t ImportSession2::completedCount() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return int32_t(mImportedPhotos.size());
}

int32_t ImportSession2::failedCount() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return int32_t(mFailedPhotos.size());
}

bool ImportSession2::isPath(const Ref<NSString> &path, const Ref<NSString> &hierarchy) {
    return FileImportSpec::isPath(path, hierarchy);
}

// ---- Control

void ImportSession2::setFlags(bool paused, bool cancelled, bool stopped) {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    mPaused = paused;
    mCancelled = cancelled;
    mStopped = stopped;
    _importTaskCond.notify_all();
}

void ImportSession2::pause() { setFlags(true, false, false); }
void ImportSession2::stop() { setFlags(false, false, true); }
void ImportSession2::cancel() { setFlags(false, true, false); }

void ImportSession2::resume() {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    mPaused = false;
    _importTaskCond.notify_all();
}

namespace {

// The stop question's buttons, in the alert's order.
constexpr int32_t kStopRemove = 0, kStopKeep = 2;

int32_t askStopQuestion() {
    return DBRunAlert("ICStopRequestedTitle", "ICStopRequestedPhotosMessage",
                      {"ICStopRequestedRemove", "ICStopRequestedCancel", "ICStopRequestedKeep"});
}

}  // namespace

void ImportSession2::requestStop() {
    pause();
    _stopRequestSheetEnded(askStopQuestion());
}

void ImportSession2::_stopRequestSheetEnded(int32_t returnCode) {
    switch (returnCode) {
    case kStopRemove: cancel(); break;
    case kStopKeep: stop(); break;
    default: resume(); break;
    }
}

// The same question while a worker that holds the lock waits for the answer:
// the flags are set directly.
void ImportSession2::_requestStopNoLock() {
    const int32_t answer = askStopQuestion();
    mPaused = false;
    mCancelled = answer == kStopRemove;
    mStopped = answer == kStopKeep;
}

// ---- The workers' side

ImportPhoto *ImportSession2::nextImportPhoto() {
    std::unique_lock<std::recursive_mutex> guard(_importTaskLock);
    _importTaskCond.wait(guard, [this] { return !mPaused; });
    if (mCancelled || mStopped || mFailed || mSourcePhotos.empty()) return nullptr;
    ImportPhoto *photo = mSourcePhotos.front();
    mSourcePhotos.erase(mSourcePhotos.begin());
    return photo;
}

void ImportSession2::waitOnPause() {
    std::unique_lock<std::recursive_mutex> guard(_importTaskLock);
    _importTaskCond.wait(guard, [this] { return !mPaused; });
}

bool ImportSession2::taskShouldEnd(ImportTask *) const { return mCancelled || mFailed; }

KRPhotoInfo *ImportSession2::existingDuplicateOf(const ImportPhoto &photo) {
    auto keys = existingKeysAndOriginalFileNames();
    auto name = photo.fileName();
    if (!keys || !name || !mImageDB) return nullptr;
    auto base = name->stringByDeletingPathExtension();
    bool named = false;
    for (NSUInteger i = 1; i < keys->count() && !named; i += 2)
        if (auto other = kr_cast<NSString>(keys->objectAtIndex(i)))
            named = other->stringByDeletingPathExtension()->caseInsensitiveCompare(base) == NSOrderedSame;
    if (!named) return nullptr;
    // Only a photo of the same name can be the same file; the library is
    // asked on the main thread, which owns it.
    KRPhotoInfo *existing = nullptr;
    KRPerformOnMainThread([&] { existing = mImageDB->photoAtPathIsDuplicate(photo.sourcePath, keys); }, true);
    return existing;
}

bool ImportSession2::shouldImportDuplicateOfPhoto(ImportPhoto *photo, KRPhotoInfo *existing) {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    if (mCancelled || mStopped) return false;
    // The question runs on the main thread while this worker holds the
    // lock: nothing there may take it meanwhile.
    if (!mApplyToAllDuplicates) {
        mCheckDuplicate = photo;
        mCheckExisting = existing;
        KRPerformOnMainThread([&] { _shouldImportDuplicateOnMainThread(photo, existing); }, true);
        mCheckDuplicate = nullptr;
        mCheckExisting = nullptr;
    }
    if (mImportDuplicates) mPhotosPastDuplicateCheck = true;
    _importTaskCond.notify_all();
    return mImportDuplicates;
}

// A cancel once a duplicate came in would leave half of the import: the user
// chooses what becomes of it.
void ImportSession2::_shouldImportDuplicateOnMainThread(ImportPhoto *photo, KRPhotoInfo *existing) {
    if (mDuplicateQuestion) {
        const ImportDuplicateAnswer answer = mDuplicateQuestion(*photo, existing);
        switch (answer.choice) {
        case ImportDuplicateAnswer::Skip: skipPhoto(nullptr); break;
        case ImportDuplicateAnswer::Import: duplicatePhoto(nullptr); break;
        case ImportDuplicateAnswer::Cancel: cancelImport(nullptr); break;
        }
        if (answer.choice != ImportDuplicateAnswer::Cancel) mApplyToAllDuplicates = answer.applyToAll;
        return;
    }
    loadImportPanels();
    if (!mDuplicateImagePanel) return;
    if (photo && existing) showDuplicatePhotos(photo, existing);
    NSApplication::sharedApplication()->runModalForWindow(mDuplicateImagePanel);
}

// The new photo and the library's, each scaled to its view.
void ImportSession2::showDuplicatePhotos(ImportPhoto *photo, KRPhotoInfo *existing) {
    auto longSide = [](NSView *view) { return float(std::max(view->frame().size.width, view->frame().size.height)); };
    const float incoming = longSide(mImportImageView);
    Ref<ImportImage> image =
        photo->isMovie ? ImportImage::importImageFromMovieFile(photo->sourcePath, photo->key, incoming)
                       : ImportImage::importImageFromFile(photo->sourcePath, photo->key, photo->format, incoming,
                                                          false, true);
    mImportImageView->setImage(image ? image->nsImage() : nullptr);
    Ref<NSString> path = existing->hasImage(kKRImageCurrent) ? existing->imagePath(kKRPathResolveWithUI) : nullptr;
    Ref<ImportImage> library =
        path ? ImportImage::importImageFromFile(path, 0, existing->currentImageFormat(), longSide(mExistingImageView),
                                                false, true)
             : nullptr;
    mExistingImageView->setImage(library ? library->nsImage() : nullptr);
}

void ImportSession2::answerDuplicate(bool importIt) {
    mImportDuplicates = importIt;
    mApplyToAllDuplicates = mApplyToAllCheckbox && mApplyToAllCheckbox->state() == 1;
    endDuplicatePanel();
}

void ImportSession2::endDuplicatePanel() {
    if (!mDuplicateImagePanel || !mDuplicateImagePanel->isVisible()) return;
    NSApplication::sharedApplication()->stopModal();
    mDuplicateImagePanel->orderOut(nullptr);
}

void ImportSession2::skipPhoto(const id &) { answerDuplicate(false); }

void ImportSession2::duplicatePhoto(const id &) { answerDuplicate(true); }

// The asking worker holds the lock: the flags are set without it.
void ImportSession2::cancelImport(const id &) {
    mImportDuplicates = false;
    endDuplicatePanel();
    if (!mPhotosPastDuplicateCheck)
        mCancelled = true;
    else
        _requestStopNoLock();
}

void ImportSession2::decrementRemaining() {
    std::lock_guard<std::recursive_mutex> guard(_counterLock);
    --mRemainingCount;
}

void ImportSession2::removeFromRoll(ImportPhoto *photo) {
    if (photo->roll) photo->roll->removeImportPhoto(photo);
}

void ImportSession2::postCopiedPhoto(int32_t remaining, const Ref<ImportImage> &image, const id &original) {
    Ref<ImportSession2> self(this);
    KRPerformOnMainThread(
        [self, remaining, image, original] {
            Ref<NSDictionary> info;
            if (remaining >= 0) {
                auto dictionary = NSMutableDictionary::dictionary();
                dictionary->setObject(NSNumber::numberWithInt(remaining), "remaining_count"_ns);
                if (image) dictionary->setObject(image, "progress_image"_ns);
                if (original) dictionary->setObject(original, "IDBOriginalPhoto"_ns);
                info = dictionary;
            }
            NSNotificationCenter::defaultCenter()->postNotificationName("IDBCopiedPhoto"_ns, self.get(), info);
        },
        false);
}

// The working copy goes with the progress (a live session only) and is
// dropped from the photo either way.
void ImportSession2::photoCompleted(ImportPhoto *photo) {
    int32_t remaining = -1;
    Ref<ImportImage> image;
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mImportedPhotos.push_back(photo);
        decrementRemaining();
        std::swap(image, photo->image);
        if (!mCancelled && !mFailed) {
            photo->completed = true;
            remaining = remainingCount();
        }
    }
    if (remaining >= 0) postCopiedPhoto(remaining, image, originalPhotoProxy(photo));
}

// The scripting object of the photo a device or library import came from,
// read in a transaction of its store; nil for a file.
id ImportSession2::originalPhotoProxy(ImportPhoto *photo) {
    KRLibraryStore *store = photo->photoInfo ? photo->photoInfo->database() : nullptr;
    if (!store) return nullptr;
    store->beginTransaction();
    id proxy(photo->photoInfo->objcProxy());
    store->endTransaction();
    return proxy;
}

void ImportSession2::photoFailed(ImportPhoto *photo, bool fatalFailure, int32_t importError) {
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        removeFromRoll(photo);
        photo->image = nullptr;
        mFailedPhotos.push_back(photo);
        decrementRemaining();
        if (fatalFailure) {
            mFailed = true;
            mFatalFailure = true;
            mImportError = importError;
        } else if (photo->sourcePath) {
            mFailedFilePaths.push_back(photo->sourcePath->UTF8String());
        }
    }
    postCopiedPhoto(-1, nullptr, nullptr);
}

void ImportSession2::photoCanceled(ImportPhoto *photo) {
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        removeFromRoll(photo);
        delete photo;
        ++mCanceledCount;
        decrementRemaining();
    }
    postCopiedPhoto(-1, nullptr, nullptr);
}

void ImportSession2::startImportTask(ImportTask *task) {
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mImportTasks.insert(task);
    }
    ++mStartedTasks;
    task->start();
}

void ImportSession2::importTaskEnding(ImportTask *task) {
    bool last;
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mImportTasks.erase(task);
        last = mImportTasks.empty();
        ++mEndedTasks;
    }
    task->release();
    if (!last) return;
    ImportIO::sharedImportIO()->waitForAndFinisReadAheadTask();
    Ref<ImportSession2> self(this);
    KRPerformOnMainThread([self] { self->_finishImport(); }, false);
}

std::vector<std::string> ImportSession2::failedFilePaths() const {
    std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
    return mFailedFilePaths;
}

void ImportSession2::closeShowingFailedPanel() {
    if (mInFailedImportEvent) _closeFailedPanel();
}

void ImportSession2::displayFailedFilePathsRightNow() {
    if (failedFilePaths().empty()) return;
    Ref<ImportSession2> keep(this);
    loadImportPanels();
    closeShowingFailedPanel();
    mFailedListSelf = keep;
    runFailedFilePanel(nullptr);
}

// The paths one to a line and unwrapped, the reason, then the panel runs
// until its OK.
void ImportSession2::runFailedFilePanel(const id &) {
    const std::vector<std::string> paths = failedFilePaths();
    loadImportPanels();
    if (!mFailedPanel) return;
    mInFailedImportEvent = true;
    std::string text;
    for (const std::string &path : paths) text += path + "\n";
    mFailedCount->setIntValue(int32_t(paths.size()));
    mFailedText->setString(NSString::stringWithUTF8String(text));
    mFailedReasonField->setStringValue(mFailureDescription.empty()
                                           ? DBLocalizedString("ICFailUnknownFormat"_ns)
                                           : NSString::stringWithUTF8String(mFailureDescription));
    constexpr CGFloat kUnlimited = FLT_MAX;
    mFailedText->setMaxSize(NSMakeSize(kUnlimited, kUnlimited));
    mFailedText->setHorizontallyResizable(false);
    mFailedText->textContainer()->setContainerSize(NSMakeSize(kUnlimited, kUnlimited));
    mFailedText->textContainer()->setWidthTracksTextView(false);
    KRLoggerLog("Import"_ns, "Failed"_ns, 3, __FILE__, __LINE__, "%d files not imported:\n%@"_ns, int(paths.size()),
                NSString::stringWithUTF8String(text));
    NSApplication::sharedApplication()->runModalForWindow(mFailedPanel);
}

void ImportSession2::failedPanelOK(const id &) { _closeFailedPanel(); }

void ImportSession2::_closeFailedPanel() {
    if (mFailedPanel) mFailedPanel->orderOut(nullptr);
    mInFailedImportEvent = false;
    if (NSApp && NSApp->modalWindow() == mFailedPanel) NSApp->stopModal();
    Ref<ImportSession2> last = std::move(mFailedListSelf);  // may be the last reference
}

// Half a second later, so that the drop that found them has ended first.
void ImportSession2::displayFailedImageList(const std::vector<std::string> &paths) {
    if (paths.empty()) return;
    loadImportPanels();
    closeShowingFailedPanel();
    {
        std::lock_guard<std::recursive_mutex> guard(_importTaskLock);
        mFailedFilePaths = paths;
    }
    mFailedListSelf = Ref<ImportSession2>(this);
    performSelector(SEL("_runFailedFilePanel:"), nullptr, 0.5);
}

void ImportSession2::writeSegmentCacheData(const std::vector<uint8_t> *jpeg, const void *image64Data,
                                           int32_t image64Size, ImportPhoto *photo) {
    ThumbnailManager *thumbnails = mImageDB ? mImageDB->thumbnailManager() : nullptr;
    if (!jpeg || !image64Data || !thumbnails || !photo) return;
    const int32_t slot =
        thumbnails->addThumbData64(image64Data, image64Size, const_cast<std::vector<uint8_t> *>(jpeg));
    if (slot >= 0) photo->thumbCacheIndex = slot;
}
