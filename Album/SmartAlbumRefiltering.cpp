// Smart albums: when to filter again. The conditions' change masks select the
// library, album and album-manager messages that make the photos out of date;
// with live filtering a 1-second timer then runs the pass, otherwise the
// photos are computed when next read.
#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRRoll.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

namespace {

constexpr uint64_t kKeywordsChanged = 0x200;        // photo change bit of keywords
constexpr uint64_t kRollFilterBits = 0x1c0;         // event changes that concern event conditions
constexpr uint64_t kFaceDataBit = 0x8000000000ull;  // photo change bit of faces (high word bit 7)

bool liveFilteringDefault() { return NSUserDefaults::standardUserDefaults()->boolForKey("CountInAlbumNames"_ns); }

void FilterAlbumAlbumMessageHandler(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3, void *album) {
    if (album) static_cast<FilterAlbum *>(album)->_handleAlbumMessage(code, data1, data2, data3);
}

void FilterAlbumAlbumMgrMessageHandler(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3, void *album) {
    if (album) static_cast<FilterAlbum *>(album)->_handleAlbumMgrMessage(code, data1, data2, data3);
}

const uint64_t *maskIn(SupportWord word) { return reinterpret_cast<const uint64_t *>(word); }

}  // namespace

void FilterAlbum::setUpRefiltering() {
    mLiveFilteringEnabled = liveFilteringDefault();
    MessageReceiverInit(&mAlbumMessageReceiver, FilterAlbumAlbumMessageHandler, this);
    MessageReceiverInit(&mAlbumMgrMessageReceiver, FilterAlbumAlbumMgrMessageHandler, this);
    NSInteger faces = DVMessage::registerMessageCategoryForName("NewFaceDetector"_ns);
    DVThread::mainThread()->addSubscriber(this, [this](const Ref<DVMessage> &) { _faceDataChanged(); }, faces, 1);
}

AlbumMgr *FilterAlbum::albumMgr() const {
    if (mAlbumMgr) return mAlbumMgr;
    DBDocument *doc = mDB ? mDB->document() : nullptr;
    return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
}

void FilterAlbum::removeObservers(std::vector<id> &tokens) {
    for (const id &o : tokens) NSNotificationCenter::defaultCenter()->removeObserver(o.get());
    tokens.clear();
}

void FilterAlbum::stopObserving() {
    removeObservers(mObservers);
    removeObservers(mInterestObservers);
}

void FilterAlbum::prepareForRelease() {
    if (mRefilterTimer) mRefilterTimer->invalidate();
    mRefilterTimer = nullptr;
    DVThread::mainThread()->removeSubscriber(this);
    stopObserving();
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    mLinkedMgrSender = nullptr;
    mObservedAlbums.clear();
    mAlbumMgr = nullptr;
    if (mSqFilterAlbum && mSqFilterAlbum->owner) mSqFilterAlbum = nullptr;
    Album::prepareForRelease();
}

void FilterAlbum::runOnMainThread(const std::function<void()> &work) {
    if (mDB) mDB->callPerformSelectorOnMainThread(work);
    else work();
}

// ---- Scheduling ------------------------------------------------------------------------------------------------

void FilterAlbum::scheduleRefiltering(NSNotification *notification) {
    if (notification && dynamic_cast<FilterAlbum *>(notification->object().get())) return;
    _doFilterScheduling();
}

void FilterAlbum::nameAfterLastEmptyEvent() {
    KRRoll *roll = mDB && mDB->lastEmptyEventKey() ? mDB->rollForKey(mDB->lastEmptyEventKey()) : nullptr;
    Ref<NSString> name;
    if (roll && !(roll->count() == 0 && roll->hasDefaultName())) name = roll->displayName(true, true);
    if (!name || name->length() == 0) {
        name = StringUtil::stringFromTable("Album"_ns, "AEmptyEvent"_ns, nullptr);
        if (!name || name->length() < 3) name = "New Event"_ns;
    }
    if (!name->isEqualToString(this->name() ? this->name() : ""_ns)) setCoreName(name);
}

void FilterAlbum::_doFilterScheduling() {
    if (mKey == kEmptyEventAlbumKey) nameAfterLastEmptyEvent();
    if (mNeedsToFilter.exchange(true)) return;
    if (mParentX) mParentX->childChangedPhotos(this, nullptr);
    clearSort();
    if (!mLiveFilteringEnabled) return;  // computed when next read
    if (mRefilterTimer) mRefilterTimer->invalidate();
    mRefilterTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, false, [this](NSTimer *) {
        mRefilterTimer = nullptr;
        _filterPhotos();
    });
}

void FilterAlbum::_forceFilterScheduling() {
    mNeedsToFilter = false;
    _doFilterScheduling();
}

void FilterAlbum::_filterPhotos() {
    AlbumMgr *mgr = albumMgr();
    if (mgr && !mFilteringCanceled) filterPhotos(*mgr);
    _didEndFiltering();
}

void FilterAlbum::_enableLiveFiltering() {
    mLiveFilteringEnabled = liveFilteringDefault();
    if (mLiveFilteringEnabled) _forceFilterScheduling();
}

std::vector<Key> FilterAlbum::photoKeys() const {
    if (mNeedsToFilter && !mInFilterPass) const_cast<FilterAlbum *>(this)->_filterPhotos();
    return Album::photoKeys();
}

// ---- What the conditions watch -----------------------------------------------------------------------------------

void FilterAlbum::reobserveAllNotifications() {
    mPhotoInfoChangeMask = mAlbumChangeMask = mAlbumMgrChangeMask = 0;
    mObserveLastImport = false;
    std::vector<Album *> albums;
    bool observeRolls = false;
    AlbumMgr *mgr = albumMgr();
    auto addAlbum = [&](Album *a) {
        if (a && std::find(albums.begin(), albums.end(), a) == albums.end()) albums.push_back(a);
    };
    // An empty list held here: a temporary one in the loop's head would be
    // gone before the loop reads it.
    const Ref<NSArray> filters = mFilters ? Ref<NSArray>(mFilters) : NSArray::array();
    for (const id &o : *filters) {
        auto f = kr_cast<Filter>(o);
        if (!f) continue;
        mPhotoInfoChangeMask |= f->photoInfoChangeMask();
        mAlbumChangeMask |= f->albumChangeMask();
        mAlbumMgrChangeMask |= f->albumMgrChangeMask();
        switch (f->type()) {
        case kFilterAlbum:
            f->setAlbumMgr(mgr);
            for (const FilterAlbumKeys &k : f->matchingAlbums().value_or(std::vector<FilterAlbumKeys>{}))
                addAlbum(mDB ? dynamic_cast<Album *>(mDB->albumForKey(k.albumKey)) : nullptr);
            break;
        case kFilterRoll:
            f->setAlbumMgr(mgr);
            observeRolls = true;
            break;
        case kFilterPhotoAttribute:
            if (f->intArg1() == 4 && mgr) addAlbum(mgr->firstAlbumInGroup(kShelfGroup));
            break;
        case kFilterLastImport:
            mObserveLastImport = true;
            break;
        default:
            break;
        }
    }
    // The notifications the album was told to observe stay observed.
    removeObservers(mInterestObservers);
    auto center = NSNotificationCenter::defaultCenter();
    if (!AlbumApp().finishedLaunching()) {
        mInterestObservers.push_back(center->addObserverForName(
            "AppDidFinishLaunching"_ns, nullptr, [this](NSNotification *n) { _appFinishedLaunching(n); }));
        return;
    }
    observeAlbums(albums, observeRolls);
    MessageSender *mgrSender = mgr ? mgr->messageSender() : nullptr;
    if (mAlbumMgrChangeMask && mgrSender && mLinkedMgrSender != mgrSender) {
        if (mLinkedMgrSender) MessageSenderRemoveReceiver(mLinkedMgrSender, &mAlbumMgrMessageReceiver);
        MessageSenderAddReceiver(mgrSender, &mAlbumMgrMessageReceiver);
        mLinkedMgrSender = mgrSender;
    } else if (!mAlbumMgrChangeMask && mLinkedMgrSender) {
        MessageSenderRemoveReceiver(mLinkedMgrSender, &mAlbumMgrMessageReceiver);
        mLinkedMgrSender = nullptr;
    }
    mInterestObservers.push_back(center->addObserverForName(
        "FALiveFilterPrefChanged"_ns, nullptr, [this](NSNotification *) { _enableLiveFiltering(); }));
    _forceFilterScheduling();
}

void FilterAlbum::_appFinishedLaunching(NSNotification *) {
    _requireTransaction();
    reobserveAllNotifications();
}

void FilterAlbum::observeNotifications(const std::vector<Ref<NSString>> &names) {
    if (names.empty()) return;
    removeObservers(mObservers);
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto &name : names)
        mObservers.push_back(
            center->addObserverForName(name, nullptr, [this](NSNotification *n) { scheduleRefiltering(n); }));
}

void FilterAlbum::observeAlbums(const std::vector<Album *> &albums, bool observeRolls) {
    if (albums.empty()) return;
    mListenToRolls = observeRolls;
    // A new receiver: disposing the old one leaves every sender it was connected to.
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverInit(&mAlbumMessageReceiver, FilterAlbumAlbumMessageHandler, this);
    mObservedAlbums = albums;
    for (Album *a : albums) MessageSenderAddReceiver(a->messageSender(), &mAlbumMessageReceiver);
}

// ---- Messages ---------------------------------------------------------------------------------------------------------

void FilterAlbum::_handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) {
    Album::_handleDBMessage(code, data1, data2, data3);
    const uint64_t *mask = maskIn(data2);
    switch (code) {
    case kMsgPhotosChanged:
        if (mask && (*mask & mPhotoInfoChangeMask)) _doFilterScheduling();
        break;
    case kMsgEventChanged:
        if (mask && (*mask & kRollFilterBits)) _doFilterScheduling();
        break;
    case kMsgKeywordsChanged:
        if (mPhotoInfoChangeMask & kKeywordsChanged) _doFilterScheduling();
        break;
    default:
        break;
    }
}

void FilterAlbum::_handleAlbumMessage(uint32_t code, SupportWord, SupportWord data2, SupportWord) {
    const uint64_t *fields = maskIn(data2);
    if (code == kMsgAlbumChanged && fields && (*fields & mAlbumChangeMask)) _doFilterScheduling();
}

void FilterAlbum::_handleAlbumMgrMessage(uint32_t code, SupportWord, SupportWord data2, SupportWord data3) {
    const uint64_t *mask = maskIn(data2);
    auto *album = reinterpret_cast<Album *>(data3);
    if (code == kMsgAlbumListChanged && mask && (*mask & mAlbumMgrChangeMask)) {
        bool computed = dynamic_cast<FilterAlbum *>(album) || dynamic_cast<FolderAlbum *>(album);
        bool addedOrRemoved = *mask & (kAlbumListAdded | kAlbumListRemoved);
        if (!computed && (!addedOrRemoved || (album && album->isInGroup(kUserCreatedGroup)))) _doFilterScheduling();
    } else if (code == kMsgDone && mNeedsToFilter) {
        runOnMainThread([this] { _handleDoneWithChanges(); });
    }
}

void FilterAlbum::_handleDoneWithChanges() {
    reobserveAllNotifications();
    _doFilterScheduling();
}

void FilterAlbum::_faceDataChanged() {
    if (mPhotoInfoChangeMask & kFaceDataBit) _doFilterScheduling();
}
