// AlbumMgr: writing the album export files from the library's albums,
// events, keywords and photos.
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/AlbumSlideshow.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "Utils/ThreadManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr NSStringConstant kFamilyDomain{"vnd.zenta.Tamix"};

bool defaultOn(const char *key) {
    auto d = NSUserDefaults::standardUserDefaults();
    Ref<NSString> k = NSString::stringWithUTF8String(key);
    return d->objectForKey(k) ? d->boolForKey(k) : true;
}


}  // namespace

void AlbumMgr::setShouldWriteXMLFile(bool write) {
    mNeedsToWriteXMLFile = write;
    mNeedsToWriteNewXMLFile = write;
}

void AlbumMgr::writeAlbumExportFiles(bool) { queueXMLFileAsynch(false, false); }

namespace {

// The task the task runner performs for a manager. The runner's thread
// takes the manager inside a transaction of the manager's library, and the
// manager is forgotten inside one: a manager that goes away waits for a run
// under way (whose writer gives way to it), and a run that comes later finds
// no manager. The task keeps the library until it is forgotten; the library
// is let go of on the main thread.
class AlbumXMLTask : public NSObject, public KRTask {
    KR_DECLARE_CLASS(AlbumXMLTask, NSObject)
public:
    AlbumXMLTask() = default;
    explicit AlbumXMLTask(AlbumMgr *mgr) : mMgr(mgr), mLibrary(mgr ? Ref<ImageDB>(mgr->db()) : nullptr) {}
    void performTask() override {
        Ref<ImageDB> library = heldLibrary();
        if (!library) return;
        library->beginTransaction(false);
        if (AlbumMgr *mgr = mMgr.load()) mgr->performTask();
        library->endTransaction();
        KRPerformOnMainThread([library = std::move(library)] {}, false);
    }
    // On the main thread, when the manager goes or stops writing.
    void forget() {
        Ref<ImageDB> library;
        {
            std::lock_guard<std::mutex> guard(mLock);
            library = std::move(mLibrary);
        }
        if (library) library->beginTransaction();
        mMgr = nullptr;
        if (library) library->endTransaction();
    }
    // The manager's answer while the task waits in the terminate queue.
    int32_t _canTerminate() const { return AlbumMgr::_canTerminate(); }
    std::atomic<AlbumMgr *> mMgr{nullptr};

private:
    Ref<ImageDB> heldLibrary() {
        std::lock_guard<std::mutex> guard(mLock);
        return mLibrary;
    }
    std::mutex mLock;  // over mLibrary
    Ref<ImageDB> mLibrary;
};
KR_DEFINE_CLASS(AlbumXMLTask, NSObject)
KR_METHODS(AlbumXMLTask) { cls.addMethod("_canTerminate", &AlbumXMLTask::_canTerminate); }

}  // namespace

void AlbumMgr::stopExportWrites() {
    if (mXMLTimer) mXMLTimer->invalidate();
    mXMLTimer = nullptr;
    if (mXMLTask) AlbumApp().removeFromTerminateQueue(mXMLTask);
    if (auto task = kr_cast<AlbumXMLTask>(mXMLTask)) task->forget();
    mXMLTask = nullptr;
    mNeedsToWriteXMLFile = mNeedsToWriteNewXMLFile = false;
}

double AlbumMgr::xmlWaitInterval() {
    static const double interval = [] {
        auto d = NSUserDefaults::standardUserDefaults();
        return d->objectForKey("AlbumMgr.xmlWaitInterval"_ns) ? double(d->floatForKey("AlbumMgr.xmlWaitInterval"_ns)) : 2.0;
    }();
    return interval;
}

void AlbumMgr::queueXMLFileAsynch(bool asynch, bool withDelay) {
    if (mIsWritingXMLFile || !shouldWriteXMLFile() || !mDB) return;
    if (!asynch) {
        performTask();
        return;
    }
    if (!defaultOn("PeriodicSaving2")) return;
    if (mXMLTimer) mXMLTimer->invalidate();
    mXMLTimer = NSTimer::scheduledTimerWithTimeInterval(withDelay ? xmlWaitInterval() : 0.001, false,
                                                        [this](NSTimer *) { timerWriteXML(); });
}

void AlbumMgr::_queueXMLWithDelay() { queueXMLFileAsynch(true, true); }

void AlbumMgr::timerWriteXML() {
    if (mXMLTimer) mXMLTimer->invalidate();
    mXMLTimer = nullptr;
    if (!shouldWriteXMLFile()) {
        // Whoever waits for current export files hears it on the main thread.
        KRPerformOnMainThread([] { NSNotificationCenter::defaultCenter()->postNotificationName("AMXMLIsCurrent"_ns, nullptr); },
                              false);
        return;
    }
    // Only the application's own library keeps export files: not a library
    // read from another volume, a temporary store or another document.
    if (!mDB || mDB->isTemporary() || !mDocument || mDocument->isMounted() || !mDocument->isApplicationLibraryDocument())
        return;
    if (AlbumApp().slideshowIsPlaying()) {
        _queueXMLWithDelay();
        return;
    }
    if (!mXMLTask) mXMLTask = makeRef<AlbumXMLTask>(this);
    AlbumApp().addToTerminateQueue(mXMLTask, SEL("_canTerminate"));
    ThreadManager::sharedManager()->registerNewTask(mXMLTask, kThreadManagerXMLFileWritingTaskID);
}

// Queued tasks wait for the task runner's start: before it nothing runs them.
bool AlbumMgr::hasQueuedAlbumExportWrite() const {
    auto manager = ThreadManager::sharedManager();
    return mXMLTask && manager->isStarted() && manager->alreadyHasTask(mXMLTask, kThreadManagerXMLFileWritingTaskID);
}

void AlbumMgr::performTask() {
    mDB->beginTransaction(false);
    // Both files show one document, gathered once (only the old style lists
    // the photos).
    std::optional<AlbumXMLDocument> doc;
    if (mNeedsToWriteNewXMLFile) _writeToXMLNewStyle(true, doc);
    if (mNeedsToWriteXMLFile) _writeToXMLNewStyle(false, doc);
    mDB->endTransaction();
    if (mXMLTask) AlbumApp().removeFromTerminateQueue(mXMLTask);
}

bool AlbumMgr::_writeToXMLNewStyle(bool newStyle, std::optional<AlbumXMLDocument> &doc) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    bool writeXML = !defaults->objectForKey("WriteXML"_ns) || defaults->integerForKey("WriteXML"_ns) != 0;
    if (!writeXML || mReadOnly || !mDB) {
        mNeedsToWriteXMLFile = mNeedsToWriteNewXMLFile = false;
        return false;
    }
    if (!newStyle && !defaultOn("WriteOldXML")) return false;
    if (mIsWritingXMLFile || !(newStyle ? mNeedsToWriteNewXMLFile : mNeedsToWriteXMLFile)) return false;
    // Edited images still being rendered: the file waits for them (and stays out of date).
    if (AlbumApp().backgroundRenderMgrIsActive()) {
        NSLog("XML waiting for background rendering.");
        retryXMLLater();
        return false;
    }
    // A folder given for the files is made when missing; the library's own
    // folder is not: a library removed while open is not made again.
    Ref<NSString> root = mExportFolder ? mExportFolder : mDB->root();
    if (mExportFolder ? !FilePath::createDir(root) : !FilePath::doesDirectoryExist(root)) return false;
    AlbumXMLFile file(root->stringByAppendingPathComponent(newStyle ? kAlbumXMLNewFileName : kAlbumXMLOldFileName)->UTF8String());
    // A folder of its own is the upgrade's, whose commit syncs the files.
    file.setSyncedByCaller(mExportFolder != nullptr);
    mIsWritingXMLFile = true;
    bool written = false, aborted = false;
    if (file.open()) {
        AlbumXMLWriter writer(file, newStyle, [this] {
            if (mExportStepHook) mExportStepHook();
            return mDB->highPriorityThreadWaiting();
        });
        if (!doc) doc = exportDocument();
        if (writer.writeDocument(*doc)) written = file.commit();
        if (writer.aborted()) {
            NSLog("XML write aborted because the GUI thread wants to use the database.");
            aborted = true;
        } else if (!written && file.moveError()) {
            mXMLErrorCode = file.moveError();
            NSLog("Could not move new AlbumData file into proper place; error: %d", mXMLErrorCode);
        } else if (!written) {
            NSLog("XML write aborted because of error: %s", file.error().c_str());
        }
    }
    if (written) {
        FilePath::copyParentPermissionsForPath(NSString::stringWithUTF8String(file.path()));
        // An upgrade's files are written before its commit, while the new
        // library's other files are still being written (the preferences'
        // flush would wait for them all); its finishing steps name the
        // library, once it is committed.
        if (!mExportFolder) writeLibraryLocationToGlobalPrefs(mDB->root());
        (newStyle ? mNeedsToWriteNewXMLFile : mNeedsToWriteXMLFile) = false;
    }
    mIsWritingXMLFile = false;
    // The interface thread wanted the library: give way and try again later.
    if (aborted) retryXMLLater();
    return written;
}

// Through the task, which forgets a manager that went away meanwhile.
void AlbumMgr::retryXMLLater() {
    if (auto task = kr_cast<AlbumXMLTask>(mXMLTask))
        KRPerformOnMainThread([task] {
            if (AlbumMgr *mgr = task->mMgr.load()) mgr->_queueXMLWithDelay();
        }, false);
    else
        performLater(&AlbumMgr::_queueXMLWithDelay);
}

bool AlbumMgr::writeExportFilesNow(DBDocument *document, const Ref<NSString> &folder) {
    auto *mgr = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    if (!mgr || !mgr->mDB) return false;
    mgr->mExportFolder = folder;
    mgr->setShouldWriteXMLFile(true);
    mgr->writeAlbumExportFiles(true);
    mgr->mExportFolder = nullptr;
    return !mgr->shouldWriteXMLFile();
}

void AlbumMgr::writeLibraryLocationToGlobalPrefs(const Ref<NSString> &root) {
    if (!root) return;
    Ref<NSString> url = NSString::stringWithFormat("file://%@", root->stringByAppendingPathComponent(kAlbumXMLOldFileName));
    auto recent = NSArray::arrayWithObject(url);
    id stored = CFPreferencesCopyAppValue("KestroRecentDatabases"_ns, kFamilyDomain);
    bool changed = !stored || !stored->isEqual(recent);
    if (changed) CFPreferencesSetAppValue("KestroRecentDatabases"_ns, recent, kFamilyDomain);
    Ref<NSString> folder = StringUtil::stringFromTable("ImageDB"_ns, "IDBAutoImportDirectory"_ns);
    Ref<NSString> autoImport = root->stringByAppendingPathComponent(folder)->stringByAbbreviatingWithTildeInPath();
    id storedPath = CFPreferencesCopyAppValue("KestroAutoImportPath"_ns, kFamilyDomain);
    if (storedPath && storedPath->isEqual(autoImport) && !changed) return;
    CFPreferencesSetAppValue("KestroAutoImportPath"_ns, autoImport, kFamilyDomain);
    CFPreferencesAppSynchronize(kFamilyDomain);
}

// The last-import, empty-event and (shown) last-months albums are written as
// they are; every other album as its hierarchical entry.
std::optional<AlbumXMLAlbum> AlbumMgr::exportEntry(Album *album) {
    const bool special = album == mLastImportAlbum.get() || album->key() == kEmptyEventAlbumKey ||
                         (album == mLastNMonthsAlbum.get() && mShowLastNMonthsAlbum);
    return special ? albumEntry(album) : hierarchicalEntry(album);
}

// Nothing for an album not persistent or not visible; else its entry with
// (for folders, subscriptions and published albums) the hierarchical entries
// of its visible children.
std::optional<AlbumXMLAlbum> AlbumMgr::hierarchicalEntry(Album *album) {
    if (!album->isPersistent() || !album->isVisible()) return std::nullopt;
    AlbumXMLAlbum a = albumEntry(album);
    if (album->isInGroup(kFolderGroup | kSubscriptionGroup | kPublishedGroup))
        for (const auto &child : album->children())
            if (child->isVisible())
                if (auto entry = hierarchicalEntry(child.get())) a.children.push_back(std::move(*entry));
    return a;
}

void AlbumMgr::_hierAddAlbum(Album *album, AlbumXMLFile &file, bool newStyle) {
    std::optional<AlbumXMLAlbum> entry = album ? hierarchicalEntry(album) : std::nullopt;
    if (!entry) return;
    AlbumXMLDocument names;
    names.albumNameForKey = albumNameForKey();
    AlbumXMLWriter(file, newStyle).writeHierarchicalAlbum(*entry, names);
}

AlbumXMLAlbum AlbumMgr::albumEntry(Album *album) {
    AlbumXMLAlbum a;
    a.key = album->key();
    a.name = album->name();
    a.uid = album->uid();
    a.parentKey = album->parent() ? album->parent()->key() : 0;
    a.isEmptyEventAlbum = album->key() == kEmptyEventAlbumKey;
    a.isTrash = album->isInGroup(kTrashGroup);
    a.isLibraryAlbum = album->key() == kLibraryAlbumKey;
    a.albumType = album->className();
    a.publishURL = album->publishedURLForExport();
    Album *settings = album->isInGroup(kArchiveAlbumGroup | kPredefinedGroup) ? archiveAlbum() : nullptr;
    AlbumExportSlideshowValues(a, *album, settings ? *settings : *album);
    // The trash lists all its photos; the others their visible ones, with
    // (new style) or without (old style) the photos the user hid.
    a.newStyleKeys = a.isTrash ? album->sortedPhotoKeys() : album->visiblePhotoKeys(1);
    a.oldStyleKeys = album->visiblePhotoKeys(2);
    if (auto smart = kr_cast<FilterAlbum>(album->self())) {
        a.filters = smart->filters();
        a.matchAllFilters = smart->matchAllFilters();
    }
    return a;
}

std::function<Ref<NSString>(Key)> AlbumMgr::albumNameForKey() {
    return [this](Key key) -> Ref<NSString> {
        auto *album = dynamic_cast<Album *>(mDB->albumForKey(key));
        return album ? album->name() : nullptr;
    };
}

// The Events album's visible photos in its order (the new style with the
// photos the user hid); without an Events album, every event's photos in
// the store's event order.
std::vector<KRPhotoInfo *> AlbumMgr::eventExportPhotos(bool newStyle) {
    std::vector<KRPhotoInfo *> out;
    if (Album *events = mEventsAlbum ? mEventsAlbum.get() : firstAlbumInGroup(kAllEventsGroup)) {
        for (Key key : events->visiblePhotoKeys(newStyle ? 1 : 2))
            if (KRPhotoInfo *p = mDB->photoForKey(key)) out.push_back(p);
        return out;
    }
    for (const auto &[key, roll] : mDB->rollsNoCopy())
        for (int32_t i = 0; roll && i < roll->count(); ++i) {
            KRPhotoInfo *p = roll->photoAtIndex(i);
            if (p && p->isVisible() && p->showInLibrary() && (newStyle || !p->isUserHidden())) out.push_back(p);
        }
    return out;
}

std::vector<AlbumXMLEvent> AlbumMgr::exportEvents(bool newStyle, std::map<Key, AlbumXMLEvent> &events) {
    // The event sort: the store's, or the event detail album's when there is one.
    int32_t order = mDB->eventSortOrder(), direction = mDB->eventSortDirection();
    if (auto *detail = dynamic_cast<Album *>(mDB->albumForKey(kEventDetailAlbumKey))) {
        order = detail->sortOrder();
        direction = detail->sortDirection();
    }
    std::vector<AlbumXMLEvent> out;
    const std::vector<KRPhotoInfo *> photos = eventExportPhotos(newStyle);
    for (size_t first = 0, end = 0; first < photos.size(); first = end) {
        const uint32_t eventKey = photos[first]->eventKey();
        for (end = first; end < photos.size() && photos[end]->eventKey() == eventKey; ++end) {}
        auto known = events.find(eventKey);
        if (known == events.end()) {
            KRRoll *roll = eventKey ? mDB->rollForKey(eventKey) : nullptr;
            if (!roll) continue;  // a run of photos without an event writes nothing
            AlbumXMLEvent e;
            e.key = eventKey;
            e.name = roll->displayName(true, true);
            e.date = PhotoDateToAbsoluteTime(roll->rollDate(), PhotoDateTimeZone());
            e.keyPhoto = roll->effectiveKeyPhotoKey();
            e.comments = roll->comment(false);
            known = events.emplace(eventKey, std::move(e)).first;
        }
        KRPhotoList run;
        for (size_t i = first; i < end; ++i) run.insertPhoto(photos[i], false, -1, false, false);
        run.sortByKind(order, direction != 0, 0);
        AlbumXMLEvent e = known->second;
        for (KRPhotoInfo *p : run.photos()) e.keys.push_back(p->key());
        out.push_back(std::move(e));
    }
    return out;
}

// The People album's order (by name in its direction, else the manual
// order); without a People album, by name descending. No People album is
// made for the export.
AlbumPersonOrder AlbumMgr::exportPersonOrder() {
    Album *people = mPeopleAlbum ? mPeopleAlbum.get() : firstAlbumInGroup(kPeopleGroup);
    if (people && people->sortOrder() != 4) return AlbumPersonOrder::kManual;
    return people && people->sortDirection() == 0 ? AlbumPersonOrder::kNameAscending
                                                  : AlbumPersonOrder::kNameDescending;
}

AlbumXMLDocument AlbumMgr::exportDocument() {
    AlbumXMLDocument doc;
    doc.bundleVersion = AlbumApp().bundleVersion();
    doc.rootPath = mDB->root();
    doc.archiveId = mDB->key();
    // Albums, section by section as the source list shows them (none headless).
    if (auto sections = AlbumApp().albumMasksForSections())
        for (const id &s : *sections) {
            auto mask = kr_cast<NSNumber>(kr_cast<NSDictionary>(s)->objectForKey(AMSectionEntryGroupMaskKey));
            if (!mask) continue;
            for (const auto &album : mAlbumList)
                if (album->isInGroup(mask->unsignedLongLongValue()))
                    if (auto entry = exportEntry(album.get())) doc.albums.push_back(std::move(*entry));
        }
    std::map<Key, AlbumXMLEvent> events;
    doc.events = exportEvents(true, events);
    doc.oldStyleEvents = exportEvents(false, events);
    if (auto *keywords = mDB->keywordMgr())
        for (const auto &k : keywords->keywords()) doc.keywords.emplace_back(k.key, k.title);
    ImageDBPhotoIterator it(mDB);
    while (KRPhotoInfo *p = it.next()) {
        if (p->isMovie()) doc.movieKeys.push_back(p->key());
        if (p->isUserHidden()) doc.hiddenKeys.push_back(p->key());
    }
    doc.faces = AlbumFaces().namedPersons(mDB, exportPersonOrder());
    doc.writePhotoEntries = [this](AlbumXMLFile &file) {
        ImageDBPhotoIterator photos(mDB);
        while (KRPhotoInfo *p = photos.next()) {
            if (!p->isVisible() || p->isUserHidden()) continue;
            Ref<NSString> faces = KRFaceServices::shared().faceXMLForImageKey(mDB, p->key());
            file.withStream([&](FILE *out) { p->printLibraryXMLEntry(out, faces); });
            if (mDB->highPriorityThreadWaiting()) return false;
        }
        return true;
    };
    doc.albumNameForKey = albumNameForKey();
    return doc;
}
