// The album kinds that older libraries hold beside plain albums and folders:
// event and roll albums, the trash, saved slideshows, published and
// subscribed web albums and the saved print project. Each reads its own keys
// of the dictionary form and, where it has one, keeps the row of its kind's
// table under the album's key (added before the album row, removed with it).
#pragma once

#include "Album/Album.h"
#include "Album/AlbumPublishing.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSThread.h"

#include "model/KRImage.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSValue.h"

#include <deque>
#include <memory>
#include <set>
#include <string>

struct SqPrintAlbum;
struct SqPublishedAlbum;
struct SqSlideshowAlbum;
struct SqSubscribedAlbum;
class KRPhotoInfo;
class PasswordItemKeychain;
class AlbumSubscriptionPrompt;
class NSTimer;
class KRRoll;

// A key of the dictionary form of older archives: a number or an archived key object alike.
std::optional<Key> AlbumKeyInDictionary(const Ref<NSDictionary> &dictionary, const char *name);

// The album form of an event of the older library format.
class RollAlbum : public Album {
    KR_DECLARE_CLASS(RollAlbum, Album)
public:
    RollAlbum();
    static Ref<RollAlbum> initWithDB(ImageDB *db, Key key, bool persistent, uint32_t rollID);
    uint64_t defaultGroup() const override { return kRollGroup; }
    bool isVisible() const override { return false; }
    uint32_t rollID() const { return mRollID; }
    // A caption the user gave the roll photo becomes the album's name; else
    // the photo takes the new default name.
    void setRollID(uint32_t rollID);
    uint32_t keyPhotoID() const { return mKeyPhotoID; }
    void setKeyPhotoID(uint32_t key) { mKeyPhotoID = key; }
    // The localized "RollName" filled with the roll number.
    Ref<NSString> rollName() const;
    // The stored name, else the roll name; the roll name itself is stored empty.
    Ref<NSString> name() const override;
    void setName(const Ref<NSString> &name) override;
    // The photo standing for the roll (the one with the album's key), made when missing.
    KRPhotoInfo *photoInfo();
    // The stored key photo while visible and held, else the first visible photo (remembered).
    KRPhotoInfo *keyPhotoInfo();
    bool isCollapsed() const;
    void setCollapsed(bool collapsed);
    NSComparisonResult rollIDCompare(const RollAlbum &other) const;

    void initWithCoder(NSCoder &coder) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;

private:
    KRPhotoInfo *rollPhoto() const;
    uint32_t mRollID = 0;
    uint32_t mKeyPhotoID = 0;
};

// A smart album standing for one event: name and comment are the event's.
class EventAlbum : public FilterAlbum {
    KR_DECLARE_CLASS(EventAlbum, FilterAlbum)
public:
    EventAlbum();
    uint64_t defaultGroup() const override { return kEventGroup; }
    // The event's key (0 for none).
    Key rollID() const { return mRollID; }
    void setRollID(Key key) { mRollID = key; }
    // Out of date photos are brought up to date first.
    bool photosAreComputed() const override;
    Ref<NSString> name() const override;
    // Empty or nil names and comments are ignored; else the event takes them too.
    void setName(const Ref<NSString> &name) override;
    Ref<NSString> comments() const override;
    void setComments(const Ref<NSString> &comments) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    // The smart-album row has no place for the event, so in the library
    // database the album keeps it among its conditions: entering the database
    // without a condition naming a single event, it gains one for its event;
    // loaded, it takes the event that the first such condition names.
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;

protected:
    KRRoll *event() const;
    Key mRollID = 0;
};

// One of the five recent-events albums (the manager sets group and event).
class RecentAlbum : public EventAlbum {
    KR_DECLARE_CLASS(RecentAlbum, EventAlbum)
public:
    RecentAlbum();
    uint64_t defaultGroup() const override { return kRecentGroup; }
    bool photosAreComputed() const override { return FilterAlbum::photosAreComputed(); }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override { FilterAlbum::initWithDictionary(dictionary); }
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override {
        FilterAlbum::encodeWithDictionary(dictionary);
    }
};

// A smart album with a stored switch for following the latest event.
class LatestEventAlbum : public FilterAlbum {
    KR_DECLARE_CLASS(LatestEventAlbum, FilterAlbum)
public:
    LatestEventAlbum();
    uint64_t defaultGroup() const override { return kPredefinedGroup; }
    bool updateEnabled() const;
    // Announces field 0x80000000 and tells the library when the stored value changed.
    void setUpdateEnabled(bool enabled);
    void eject() override;
    bool isEjectable() const override { return false; }
    // The follow switch's image (nil unless the eject action is 6), whatever the highlight.
    Ref<NSString> ejectIconName() const;
    Ref<NSImage> ejectIcon(bool highlighted) const override;
    Ref<NSImage> ejectClickedIcon(bool highlighted) const override;
    Ref<NSImage> ejectHighlightedIcon(bool highlighted) const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
};

// The library's trash: putting a photo in hides it everywhere else.
class TrashAlbum : public Album {
    KR_DECLARE_CLASS(TrashAlbum, Album)
public:
    enum State : int32_t { kComputed = 0, kEmpty = 1, kFull = 2, kEjectDisc = 3, kUnmountLibrary = 4 };
    TrashAlbum();
    uint64_t defaultGroup() const override { return kTrashGroup; }
    uint32_t aeAlbumType() const override { return FourCC("tral"); }
    int32_t trashState() const { return mTrashState; }
    // State 0 computes empty or full from the contents; states 1-4 set icons and name.
    void setTrashState(int32_t state);
    bool isEmptyingTrash() const { return mIsEmptying; }
    void setEmptyingTrash(bool emptying) { mIsEmptying = emptying; }
    // The trash shows every photo it holds, hidden or not, in its sorted order.
    int32_t visibleCount(int32_t mode = 0) override { return count(); }
    Key visiblePhotoAtIndex(int32_t index, int32_t mode = 0) override;
    // -1 for key 0 and for a photo the trash does not hold.
    int32_t visibleIndexOfPhoto(Key key, int32_t mode = 0) override;
    // Every photo of the trash, in stored order.
    Ref<NSArray> aeVisiblePhotos() override;
    bool ignoresPhotoVisibility() const override { return true; }
    std::vector<Key> unsortedVisibleRecs() { return unsortedVisiblePhotoKeys(); }
    std::vector<Key> invisibleImageRecs() { return hiddenOrDeletedPhotoKeys(); }
    bool addPhoto(Key key, bool unique) override;
    bool removePhoto(Key key) override;
    bool doneWithChanges(bool send) override;
    Album *acceptAlbumDrop(const std::vector<Ref<Album>> &dropped) override;

private:
    void tellRecentAlbums();
    int32_t mTrashState = 0;
    bool mIsEmptying = false;
};

// A saved slideshow: its stored slideshow dictionary in the slideshow table.
class SlideshowAlbum : public Album {
    KR_DECLARE_CLASS(SlideshowAlbum, Album)
public:
    SlideshowAlbum();
    ~SlideshowAlbum() override;
    uint64_t defaultGroup() const override { return kSlideshowGroup; }
    uint32_t aeAlbumType() const override { return FourCC("slds"); }
    SqSlideshowAlbum *sqSlideshowAlbum() const { return mSqSlideshowAlbum; }
    // A copy of the stored dictionary (an empty one when none is stored).
    Ref<NSMutableDictionary> slideshowDict() const;
    void setSlideshowDict(const Ref<NSDictionary> &dictionary);
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;
    // A copy of another saved slideshow keeps its show and attributes.
    void initWithAlbum(const Album &other) override;
    // The fixed answers of a saved slideshow; the song is the first of the
    // show's songs ("" without one).
    int32_t secondsPerSlide() const override { return 3; }
    int32_t slideShowTransitionDirection() const override { return 1; }
    float slideShowTransitionSpeed() const override { return 1.0f; }
    Ref<NSString> slideshowSongPath() const override;
    bool allowsMovies() const override { return true; }
    // A face-data message of the face detector (task 1), on the main thread:
    // the show's live document hears of this library's member photos; none
    // is made for it.
    void _faceDataChanged(const Ref<DVMessage> &message);

    // -- The themed show, made by the slideshow engine from the stored
    // dictionary when first needed (nil without one).
    id slideshow();
    // Made only to convert a stored show of the older form ("Slides").
    id _slideshowIfConverting();
    void setSlideshow(const id &slideshow);
    void newSlideshow();
    void saveSlideshowToDatabase();
    bool photosRemoved() const { return _photosRemoved; }
    // The show's photo order, and that order given to the album.
    std::vector<Key> slideshowPhotoList();
    void forceSlideshowOrderOnAlbum();

    // Photo changes reach the show.
    void add(KRPhotoInfo *photo) override;
    bool addUnique(KRPhotoInfo *photo);
    void addWithArray(const std::vector<Key> &keys) override;
    std::vector<Key> addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) override;
    void remove(KRPhotoInfo *photo) override;
    void removeWithArray(const std::vector<Key> &keys) override;
    // Renaming (not the first naming) retitles the show.
    void setName(const Ref<NSString> &name) override;
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;

private:
    id makeSlideshow(bool reconfigure);
    void _slideshowContentsChanged();
    std::vector<KRPhotoInfo *> photosOf(const std::vector<Key> &keys) const;
    // Ends the observation of the show's contents when the album goes.
    struct ContentsObservation {
        id token;
        void end();
        ~ContentsObservation() { end(); }
    };
    id mSlideshow;
    ContentsObservation mContentsObservation;  // after the show: ended first
    bool _photosRemoved = false;
    // Ends the album's face-data subscription when the album goes.
    struct FaceDataSubscription {
        NSObject *subscriber = nullptr;
        ~FaceDataSubscription();
    };
    SqSlideshowAlbum *mSqSlideshowAlbum = nullptr;
    FaceDataSubscription mFaceDataSubscription;  // last: ended before the rest goes
};

// An album published to a web gallery: its published-album row.
class PublishedAlbum : public Album, public AlbumPublication {
    KR_DECLARE_CLASS(PublishedAlbum, Album)
public:
    PublishedAlbum();
    ~PublishedAlbum() override;
    AlbumPublication *publication() override { return this; }
    uint64_t defaultGroup() const override { return kPublishedGroup; }
    uint32_t aeAlbumType() const override { return FourCC("pubs"); }
    SqPublishedAlbum *sqPublishedAlbum() const { return mSqPublishedAlbum; }
    Ref<NSString> publishedURL() const override;
    // The announcement mail of a web album this library published (not of a subscription's).
    void createEmailWithPublishAnnouncement() override;
    Ref<NSString> publishedName() const;
    Ref<NSString> serviceUsername() const override;
    Ref<NSString> publishServiceKey() const override;
    Ref<NSDictionary> publishedSettings() const;
    // (AlbumPublishing.cpp) The service side of a new published album.
    static Ref<PublishedAlbum> initWithDB(ImageDB *db, Key key, bool persistent);
    void resetLastSyncDate();
    void setPublishServiceKey(const Ref<NSString> &key);
    void setServiceUsername(const Ref<NSString> &name) override;
    void setKeyPhotoUID(const Ref<NSString> &uid) override;
    Ref<NSString> keyPhotoUID() const override;
    // Stores the settings (a protection password in the service's own
    // settings goes to the keychain instead), announces what changed as the
    // plug-in compares them, and then syncs.
    void setPublishSettings(const Ref<NSDictionary> &settings);
    // The password visitors of the web album give. It lives in the keychain
    // (a generic item "kestro-protection://<album UID>"), never in the
    // settings, the row or the album's dictionary form.
    Ref<NSString> protectionPassword() const;
    // Replaces the item (nil or "": removes it); false when the keychain
    // refused or the album has no UID.
    bool setProtectionPassword(const Ref<NSString> &password);
    // Where protection passwords are kept (nullptr: the desktop's keychain).
    static void setProtectionKeychain(PasswordItemKeychain *keychain);
    // The web album's "KRHPublishServerDisplayNameKey", else the name last set (nil: kept).
    void setDisplayName(const Ref<NSString> &name);
    Ref<NSString> displayName() const override;
    // The photo limit of the album's service (0: none) and the alert that it was reached.
    int32_t maxPhotos() const override;
    void alertMaxPhotos() override;
    // The album's service starts publishing it (nothing without a plug-in).
    void publish();
    // A published album is published from the moment it exists (a
    // subscription never is); whether it is on the web is publishedURL's.
    bool isPublished() const override { return true; }
    Ref<NSString> publishedURLForExport() const override { return publishedURL(); }

    // ---- What the service's own settings say (AlbumPublishingSettings.cpp)
    // 0 to 3 as the plug-in answers, any other answer 4.
    int32_t showCaptionsSetting() const override;
    Ref<NSString> publishUsername() const;
    void setPublishUsername(const Ref<NSString> &name);
    bool allowsContributions() const;
    Ref<NSString> contributionEmailAddress() const override;
    // The service's name in the album export file; "Other" without service or plug-in.
    Ref<NSString> publishServiceXMLName() const override;
    // The subgroup is the service key: the source list's section of the service.
    id subgroup() const override { return publishServiceKey(); }
    void setSubgroup(const id &subgroup) override;
    using Album::isInGroup;
    bool isInGroup(uint64_t group, const Ref<NSString> &subgroup) const override;
    Ref<NSString> aeAlbumURL() const override;
    // Nothing in a library mounted read-only; else the album's own flag.
    bool allowsModification() const override;
    // The count a running sync expects, else the visible photos.
    int32_t previousVisibleCount() override;
    // The slideshow settings also reach the web album (changed field 0x4000000).
    void setEnableBackgroundMusic(bool enable) override;
    void setSlideShowPlaylistName(const Ref<NSString> &name) override;
    void setSlideShowSongPath(const Ref<NSString> &path) override;
    void setSecondsPerSlide(int32_t seconds) override;
    void setRepeatSlideShow(bool on) override;
    void setRandomSlideShow(bool on) override;
    void setSlideShowUseTitles(bool on) override;
    void setSlideShowUseRankings(bool on) override;
    void setSlideShowShowControls(bool on) override;
    void setSlideShowFillScreen(bool on) override;
    void setSlideShowTransitionName(const Ref<NSString> &name) override;
    void setSlideshowTransitionIdentifier(const Ref<NSString> &identifier) override;
    void setSlideShowTransitionDirection(int32_t direction) override;
    void setSlideShowTransitionSpeed(float speed) override;
    void setSlideShowAutoPanAndZoom(bool on) override;
    // The account the web album signs in with: none of its own for a published album.
    virtual Ref<NSString> loginForAlbum() const { return nullptr; }
    virtual Ref<NSString> passwordForAlbum() const { return nullptr; }
    // A published album (not a subscription) gives a fresh unique id to each
    // photo whose id an earlier photo of the album already has.
    void checkForUIDDuplicates() override;
    // The service's album order ("TBPhotoShareAlbumOrder": album UIDs joined
    // by ","), walked from its last UID to its first, takes the places from
    // the first published album on; each UID counts once (case ignored),
    // UIDs of no album are passed over, and the walk ends at the list's end.
    // False when the list stays as it was (also without a published album).
    static bool orderAlbumsByServiceOrder(std::vector<Ref<Album>> &albums, const Ref<NSString> &order);
    // The library's album list in that order; the source list is rebuilt when it changed.
    void _updateAlbumsOrder(const Ref<NSString> &order);
    // The unique ids changed by the last repair, each once (what the web album must hear again).
    const std::vector<Ref<NSString>> &modifiedUIDs() const { return mModifiedUIDs; }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;

    // ---- The web album and the album's state (PublishedAlbumState.cpp)
    // 0 published from the library, 1 subscribed.
    int32_t publishType() const { return mPublishedAlbumType; }
    const std::shared_ptr<AlbumWebAlbum> &publishedAlbum() const override { return mPublishedAlbum; }
    bool syncNeeded() const;
    void setSyncNeeded(bool needed);
    // -1: none.
    int32_t expectedSyncCount() const;
    void setExpectedSyncCount(int32_t count);
    bool trashPhotosOnRemove() const { return mTrashPhotosOnRemove; }
    void setTrashPhotosOnRemove(bool trash) override { mTrashPhotosOnRemove = trash; }
    // The album with a library listens for imports (operations wait while one runs).
    void setDB(ImageDB *db) override;
    // Binds the album to a new web album of its service at the location
    // (nil: the one the web album's own properties name).
    void createPublishedAlbumAtLocation(const Ref<NSString> &location);
    // Leaving the tree: photos made from downloads join the library (to the
    // trash when the album's photos go there) and the album is unpublished.
    void willBeRemoved() override;
    void willUndoRemove() override;
    void republishAtLocation(const Ref<NSString> &location, const Ref<NSString> &name);
    // A photo the service dropped: out of a published album; a subscription's
    // goes back to the library (writable, to the trash when no other album
    // holds it), then out of the album. In a publish write transaction.
    void _deletePublishedPhoto(const Ref<NSString> &uid);
    void _deleteSubscribedPhoto(const Ref<NSString> &uid);
    bool photoWithUIDIsPending(const Ref<NSString> &uid) const;
    bool photoIsPending(KRPhotoInfo *photo) const override;
    // The service's plug-in of the web album first.
    AlbumPublishPlugin *publishPluginForServiceKey(const Ref<NSString> &key) const override;

    // ---- The operation queue and what starts a sync (PublishedAlbumQueue.cpp)
    // One operation: a message to the web album or to this album, recorded
    // with its arguments. The first three are network operations.
    struct PubSubOperation {
        enum Kind {
            PublishNow, UpdateNow, UnpublishNow, MarkModified, DeletePhotos, NewPhotos, ThreadedUnpublish,
            UpdateNowIfNeeded, UpdatePhoto  // a subscription's
        };
        Kind kind = UpdateNow;
        Ref<NSString> uid;  // MarkModified, UpdatePhoto
        bool propertiesOnly = false;  // UpdatePhoto: previews only
        Ref<NSSet> uids;     // DeletePhotos, NewPhotos
        Ref<NSError> error;  // ThreadedUnpublish
        bool isNetwork() const { return kind == PublishNow || kind == UpdateNow || kind == UnpublishNow; }
    };
    // From any thread: queued on the main thread (the caller waits).
    void queuePubSubOperation(const PubSubOperation &operation);
    // Runs the operation at once when the queue is idle, else queues it.
    void _queuePubSubOnMainThread(const PubSubOperation &operation);
    void forceQueuePubSubOperation(const PubSubOperation &operation);
    void _clearPubSubQueue();
    size_t queuedOperationCount() const { return mPubSubOperationQueue.size(); }
    bool isQueueHalted() const { return mHaltPubSubQueue; }
    bool isImporting() const { return mIsImporting; }
    bool publishIsUpdating() const { return mPublishIsUpdating; }
    void _processPubSubQueue();
    // After the delay on the main run loop (modal modes included); at once below the double epsilon.
    void _processPubSubQueue(double delay);
    void _processPubSubOperation(const PubSubOperation &operation);
    // Asks the web album's plug-in; the answer is under "validated".
    virtual void _validateCredentialsMainThread(const Ref<NSMutableDictionary> &answer);
    void _setPluginError(const Ref<NSError> &error);
    void publishNow();
    void updateNow() override;
    void unpublish() override;
    void goThereNow();
    // The service's settings sheet for the album (its timer stopped).
    void showPublishSettings() override;
    // An album that already has a web album asks whether to remove it
    // instead (answers null); otherwise the settings sheet as for any album.
    AlbumPublishPlugin *publishSelection(const KRPhotoList *photos, const Ref<NSString> &service,
                                         const Ref<NSString> &title, const id &embedded, bool forceLogin) override;
    // Return code 1 (the default button) unpublishes.
    void _republishSheetDidEnd(NSInteger returnCode);
    bool canPublish() const override;
    void _syncWithNimbo();
    // The account check of the maker's gallery: the queue waits while a
    // thread of its own asks; a refusal empties the queue and reports the
    // error; the end works the queue again (main thread).
    void _checkNimbo();
    void _threadedCheckNimbo();
    void _checkNimboDone();
    // The thread of the running (or last) account check.
    Ref<NSThread> checkNimboThread() const { return mCheckNimboThread; }
    // An import holds new operations in the queue until it ends.
    void _importStarted();
    void _importEnded();
    // The album's changed fields (the 64-bit mask), as the base class reports
    // them after the changes went out.
    void noteChangedFields(uint64_t fields) override;
    void _resetAutoPublish();
    void _noteModifiedUID(const Ref<NSString> &uid, bool propertiesOnly);
    void albumWillBeSelected() override;
    // The pending sets handed to the web album (from any thread: the main
    // thread's forms run, the caller waits); the UIDs leave the set.
    void newPhotosWithUID(const Ref<NSSet> &uids);
    void deletePhotosWithUID(const Ref<NSSet> &uids);
    void _newPhotosWithUIDMainThread(const Ref<NSSet> &uids);
    void _deletePhotosWithUIDMainThread(const Ref<NSSet> &uids);
    void newPhotoWithUID(const Ref<NSString> &uid);
    void deletePhotoWithUID(const Ref<NSString> &uid);
    Ref<NSSet> pendingPublish() const;
    Ref<NSSet> pendingUnpublish() const;
    // A photo of a web album joins or leaves the publishing queue (outside publish transactions).
    void _addChangedPhoto(Key key) override;
    void _removeChangedPhoto(Key key) override;
    // Also kept in the settings ("TBPhotoAlbumName", "TBPhotoAlbumComments") and told the web album.
    void setName(const Ref<NSString> &name) override;
    void setComments(const Ref<NSString> &comments) override;
    void addWithArray(const std::vector<Key> &keys) override;
    std::vector<Key> addUniqueWithArray(const std::vector<Key> &keys, bool returnResults) override;
    void removeWithArray(const std::vector<Key> &keys) override;
    // The change masks of photos and of the album that a sync sends.
    static constexpr uint64_t kPublishRollMask = 0x28, kPublishImageMask = 0x84400000,
                              kPublishMetadataMask = 0x1810001B7B8ull, kPublishAlbumProtectionMask = 0x2000000,
                              kPublishAlbumMask = kPublishAlbumProtectionMask | 0x4500400C;
    uint64_t _publishPhotoProtectionMask() const;

    // ---- The end of a sync and its errors (PublishedAlbumErrors.cpp)
    // The web album's reports, on the main thread: 0 started, 1 tasks
    // determined, 2 progress, 3 refused, 4 ended.
    virtual void statusUpdated(int32_t code, const Ref<NSDictionary> &properties);
    // One publish operation: paths handed out and photos whose full image arrived.
    void _beginPublishOperation();
    void _endPublishOperation();
    const std::set<std::string> *reservedPaths() const { return mReservedPaths.get(); }
    // Reserves the path for this operation; false when it was handed out already (or no operation runs).
    bool reservePath(const std::string &path);
    const KRPhotoList *syncedPhotos() const { return mSyncedPhotos.get(); }
    void addSyncedPhoto(KRPhotoInfo *photo);
    void _publishStarted(const Ref<NSString> &url);
    void _publishIsLive();
    // At the end of a sync without error: the service's photo and album orders.
    void _updateComplete(const Ref<NSDictionary> &properties);
    Ref<NSString> currentUpdatingUID() const { return mCurrentUpdatingUID; }
    // The photo's row hears that it changed (change bit 0x2000000000).
    void _notifyUIDChanged(const Ref<NSString> &uid);
    // Albums with a sync running; while there are any, the quit asks first.
    static void _registerSelectorInTerminateQueue(PublishedAlbum *album);
    static void _removeSelectorFromTerminateQueue(PublishedAlbum *album);
    static size_t syncingAlbumCount();
    // The terminate queue's question: a sheet on the library window, answered later (2).
    static Ref<NSNumber> _canTerminate();
    static void _terminateSheetDidEnd(NSInteger returnCode);
    static void _sendCancelToAlbumList(const std::vector<Ref<Album>> &albums);
    // The progress's stop button, or the quit: asks (unless quitting), then cancels.
    void albumProgressCanceled(const Ref<DVMessage> &message) override;
    void _cancelProgressSheetDidEnd(NSInteger returnCode);
    void _doCancelProgress();
    void registerPublishError(const Ref<NSError> &error, const Ref<NSString> &title);
    bool _showPublishError();
    Ref<NSError> publishError() const { return mPublishError; }
    void setPublishError(const Ref<NSError> &error);
    bool hasPublishError() const;
    bool publishRequested() const { return mPublishRequested; }
    bool unpublishRequested() const { return mUnpublishRequested; }
    void _markAsUnpublished();
    void _doPublish(const Ref<NSError> &error);
    void _doUnpublish(const Ref<NSError> &error);
    void _threadedUnpublish(const Ref<NSError> &error);
    void _proceedWithUnpublish(bool keep);
    // The answer of either error sheet (1: keep the album with its error).
    void _albumErrorSheetEnded(NSInteger returnCode, bool option, const Ref<NSError> &error);
    void _unpublishErrorSheetEnded(NSInteger returnCode, bool option, const Ref<NSError> &error);
    void _nimboError(const Ref<NSError> &error);
    virtual void _showSubscriptionError(const Ref<NSError> &error) {}
    bool publishCompletePrompt();
    // The quit confirmation sheet shows (cancelled errors are not shown then).
    static bool quitSheetShowing() { return sQuitSheetShowing; }
    static void setQuitSheetShowing(bool showing) { sQuitSheetShowing = showing; }

    // ---- What a sync brings into the library (PublishedAlbumDownloads.cpp)
    // A photo for a downloaded item, on the main thread: the library's photo
    // of the item's UID when it has one (not for a subscription), else a new
    // photo of the web album only, in the item's event (else the album's,
    // else a new one named after the album), whose files are reserved paths
    // of the library; answers its UID.
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &properties);
    void _createNewPhotoOnMainThread(const Ref<NSMutableDictionary> &properties);
    // The service's values for the photo, and the files the download wrote.
    void updatePropertiesForPhoto(const Ref<NSDictionary> &properties, KRPhotoInfo *photo);
    void _updatePhotoPropertiesMainThread(const Ref<NSDictionary> &properties, KRPhotoInfo *photo);
    void _notifyImageChanged(KRPhotoInfo *photo, bool previewOnly);
    void _threadedRebuildThumbnail(KRPhotoInfo *photo);
    // The thumbnail's look changed; a photo the web album has no date for gets one.
    void _markChangedMainThread(KRPhotoInfo *photo);
    // The album's own values the service sends (name, comments, order, key
    // photo, events, slideshow, sizes), and those a sync sends first.
    void _updatePropertiesMainThread(const Ref<NSDictionary> &properties);
    void prepareToSyncWithProperties(const Ref<NSMutableDictionary> &properties);

protected:
    // The album's web album is replaced (nil: it has none).
    void resetWebAlbum(std::shared_ptr<AlbumWebAlbum> web) { mPublishedAlbum = std::move(web); }
    // Listens for "SubscriptionUpdateRequested" (once).
    void observeUpdateRequests();
    // What the album does when all subscriptions are asked to update.
    virtual void _updateRequested() { _syncWithNimbo(); }
    int32_t mPublishedAlbumType = 0;

private:
    void performOperation(const PubSubOperation &operation);
    void _queuePendingPubsOnMainThread();
    void queueNetworkOperation(PubSubOperation::Kind kind);
    void sendProgress(bool wanted, double value);
    void sendProgress(const Ref<NSDictionary> &values);
    void _statusStarted();
    void _statusProgress(const Ref<NSDictionary> &properties);
    void _statusEnded(const Ref<NSDictionary> &properties);
    // The service order of the web album's photos, then the album's others.
    void takeServicePhotoOrder();
    void announceSlideshowChange();
    Ref<NSDictionary> storedServiceSettings() const;
    void sendPending(const Ref<NSSet> &uids, bool additions);
    void notePendingChange(const Ref<NSString> &uid, bool joined);
    void _addPhotoWithUIDToPublish(const Ref<NSString> &uid);
    void _removePhotoWithUIDFromPublish(const Ref<NSString> &uid);
    void _noteChangedPublishSize();
    void _noteChangedPublishProtection();
    void markOwnPhotos(int32_t state, bool skipMovies);
    void _handleDBMessage(uint32_t code, SupportWord data1, SupportWord data2, SupportWord data3) override;
    void pickKeyPhotoAfterRemoval(const Ref<NSString> &uid);
    void invalidateSyncTimer();
    void optionAlertForError(const Ref<NSError> &error, const char *titleKey, bool unpublishSheet);
    void stopObservingUpdateRequests();
    // The timer, the queue and the observers end (release and destruction).
    void endSyncState();
    // Photos of the album the library does not show (made from downloads).
    std::vector<KRPhotoInfo *> downloadedPhotos() const;
    bool anotherAlbumHolds(Key photo) const;
    void moveTrash(const std::vector<Key> &toTrash, const std::vector<Key> &fromTrash);
    // A loaded album with an address gets its web album back (the account name it had before loading).
    void loadWebAlbum(const Ref<NSString> &username);
    void readGallerySettings(const Ref<NSDictionary> &dictionary);
    // The settings stored, their password in the keychain.
    void storePublishSettings(const Ref<NSDictionary> &settings);
    KRRoll *downloadEvent(const Ref<NSString> &rollUID);
    Ref<NSString> reserveDownloadPath(const Ref<NSString> &wanted);
    void setDownloadImage(KRPhotoInfo *photo, int32_t kind, const Ref<NSString> &relative, uint32_t format);
    void addDownloadFiles(KRPhotoInfo *photo, const Ref<NSDictionary> &properties);
    KRPhotoInfo *reusedDownloadPhoto(const Ref<NSString> &uid);
    KRPhotoInfo *newDownloadPhoto(const Ref<NSDictionary> &properties, const Ref<NSString> &rollUID);
    void previewArrived(KRPhotoInfo *photo, const Ref<NSDictionary> &properties);
    void fullImageArrived(KRPhotoInfo *photo);
    double settledDownloadDate(KRPhotoInfo *photo);  // a PhotoDate
    void takeReceivedTexts(const Ref<NSDictionary> &properties, const Ref<NSMutableDictionary> &settings);
    void takeReceivedKeyPhoto(const Ref<NSDictionary> &properties);
    void takeReceivedEvents(const Ref<NSString> &xml);
    void putAlbumTexts(const Ref<NSMutableDictionary> &properties);
    Ref<NSString> publishedEventsXML();
    Ref<NSString> siblingOrder(const Ref<NSString> &service);
    void keepInSettingsAndWebAlbum(const char *key, const Ref<NSString> &value);
    // On reopening: a service key only an older plug-in knew, settings of rows older than them.
    void migrateServiceKey();
    void migrateSettings();
    // A password of an older store moved to the keychain (logged, without
    // it, when the keychain refuses).
    bool moveProtectionPassword(const Ref<NSString> &password);
    SqPublishedAlbum *mSqPublishedAlbum = nullptr;
    std::vector<Ref<NSString>> mModifiedUIDs;
    std::shared_ptr<AlbumWebAlbum> mPublishedAlbum;
    bool mPublishRequested = false;
    bool mUnpublishRequested = false;
    bool mPublishIsUpdating = false;
    Ref<NSTimer> mPubSyncTimer;
    std::deque<PubSubOperation> mPubSubOperationQueue;
    bool mHaltPubSubQueue = false;
    bool mIsImporting = false;
    Ref<NSError> mPublishError;
    Ref<NSString> mCurrentUpdatingUID;
    bool mTrashPhotosOnRemove = false;
    Ref<NSString> mDisplayName;
    std::vector<id> mImportObservers;
    Ref<NSThread> mCheckNimboThread;
    id mUpdateRequestObserver;
    Ref<PublishedAlbum> mUnpublishReference;  // held from a queued unpublish to its end
    std::vector<Key> mShownOnRemoval;         // downloaded photos the removal showed in the library
    std::unique_ptr<std::set<std::string>> mReservedPaths;  // during one publish operation
    std::unique_ptr<KRPhotoList> mSyncedPhotos;             // during one publish operation
    static bool sQuitSheetShowing;
};

// An album subscribed to from a web gallery or feed; its photos' images ask
// it for their files.
class SubscribedAlbum : public PublishedAlbum, public KRSubscribedImageAlbum {
    KR_DECLARE_CLASS(SubscribedAlbum, PublishedAlbum)
public:
    SubscribedAlbum();
    ~SubscribedAlbum() override;
    uint64_t defaultGroup() const override { return kSubscriptionGroup; }
    uint32_t aeAlbumType() const override { return FourCC("subs"); }
    // Spaces and control characters out, "photo://" and "feed://" cut, "http://" when no scheme is left.
    static Ref<NSString> cleanSubscriptionURL(const Ref<NSString> &url);
    SqSubscribedAlbum *sqSubscribedAlbum() const { return mSqSubscribedAlbum; }
    Ref<NSString> subscriptionURL() const;
    void setSubscriptionURL(const Ref<NSString> &url);
    bool urlIsValid() const;
    Ref<NSString> publishedURLForExport() const override { return subscriptionURL(); }
    bool isPublished() const override { return false; }
    Ref<NSString> aeAlbumURL() const override;
    // The subscription's user name; the password of the keychain item of the
    // address with that user (else an older row's password column).
    Ref<NSString> loginForAlbum() const override;
    Ref<NSString> passwordForAlbum() const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;

    // Forgets the keychain item of the address with the user, then leaves as a published album does.
    void willBeRemoved() override;

    // ---- Polling all subscriptions (SubscribedAlbum.cpp)
    // The class's first use: the schedule is made, and made again whenever the defaults change.
    static void initialize();
    // Last poll ("PublishLastPollTime", the reference date when absent) plus
    // "PublishPollingInterval2" hours, now when that has passed; nil for an
    // interval of 0 or less.
    static void calculateNextPollDate();
    static Ref<NSDate> nextPollDate();
    // The one-shot timer to the next poll date (none without one).
    static NSTimer *pollTimer();
    static void _resetNextPollTimer();
    // The timer's user information says whether errors show (YES without it).
    static void updateAllSubscriptionsFromTimer(NSTimer *timer);
    // Stores the poll time, posts "SubscriptionTimerFired", asks every
    // subscription to update ("SubscriptionUpdateRequested") and schedules the next poll.
    static void updateAllSubscriptions(bool showErrors);
    // The text after the scheme (compared without case), else the text.
    static Ref<NSString> _stripScheme(const Ref<NSString> &scheme, const Ref<NSString> &url);

    // ---- Updating the subscription (SubscribedAlbum.cpp)
    using PublishedAlbum::updateNow;
    void updateNow(const id &sender);
    // The eject button refreshes the subscription.
    void eject() override { updateNow(nullptr); }
    // A web album exists and no update shows its progress.
    bool isEjectable() const override;
    void updateNowIfNeeded();
    void _updateRequested() override { updateNowIfNeeded(); }
    void _retryUpdate();
    void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) override;
    void albumProgressCanceled(const Ref<DVMessage> &message) override;
    // Renames the album's event too (unless photos are still being made) and marks the address as working.
    void setName(const Ref<NSString> &name) override;
    void _setSubscribedAlbumName(const Ref<NSString> &name);
    // The web album's reports: its name on progress, the sign-in it asks for at the end.
    void statusUpdated(int32_t code, const Ref<NSDictionary> &properties) override;
    void _subUpdateComplete(const Ref<NSDictionary> &properties);
    void _showAuthentication();
    // The prompt's answer: 1 signs in again with what was typed; anything else gives up.
    void _authenticationDidEnd(NSInteger returnCode, AlbumSubscriptionPrompt &prompt);
    void _showSubscriptionError(const Ref<NSError> &error) override;
    void _validateCredentialsMainThread(const Ref<NSMutableDictionary> &answer) override;
    bool imagesArePending() const { return mImagesArePending; }
    void setImagesArePending(bool pending) { mImagesArePending = pending; }
    bool failedAuthentication() const { return mFailedAuthentication; }
    bool triedKeychain() const { return mTriedKeychain; }

private:
    // An address read with "user:password@": the user goes to the row's
    // publishUsername, the password to the keychain item of the address with
    // that user, and the address is kept without either.
    void keepCredentialsApart();
    // The password of the address with the user: in the keychain (replacing
    // the item) when it is to be remembered, else for this session only.
    void keepPassword(const Ref<NSString> &user, const Ref<NSString> &password, bool remember);
    void forgetKeychainItem();
    // A new web album of the subscription service for the address (none for nil).
    void makeSubscriptionWebAlbum(const Ref<NSString> &url);
    void signInAs(const Ref<NSString> &user, const Ref<NSString> &password, bool remember);
    SqSubscribedAlbum *mSqSubscribedAlbum = nullptr;
    bool mImagesArePending = false;
    bool mFailedAuthentication = false;
    bool mTriedKeychain = false;
    Ref<NSString> mSessionPassword;  // typed without "remember": this run only
};

// The album behind the print project: the print settings in the print table.
class PrintAlbum : public BookAlbum {
    KR_DECLARE_CLASS(PrintAlbum, BookAlbum)
public:
    PrintAlbum();
    ~PrintAlbum() override;
    uint64_t defaultGroup() const override { return kPrinterGroup; }
    SqPrintAlbum *sqPrintAlbum() const { return mSqPrintAlbum; }
    int32_t photoLayoutPreference() const;
    void setPhotoLayoutPreference(int32_t value);
    int32_t numberOfContactSheetColumns() const;
    void setNumberOfContactSheetColumns(int32_t value);
    NSSize paperSize() const;
    void setPaperSize(NSSize size);
    NSRect photoRect() const;
    void setPhotoRect(NSRect rect);
    Ref<NSString> printer() const;
    void setPrinter(const Ref<NSString> &name);
    Ref<NSString> paperID() const;
    void setPaperID(const Ref<NSString> &paperID);
    Ref<NSString> presetID() const;
    void setPresetID(const Ref<NSString> &presetID);
    // Replaces the photos by the list's, in its order.
    void setPhotoList(const std::vector<Key> &photos);
    // The print theme (the print layer's object), held while the album lives; never stored.
    id theme() const { return mTheme; }
    void setTheme(const id &theme) { mTheme = theme; }
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const override;
    bool addToSqDB(SqDB *db) override;
    void loadFromSqDB(SqAlbum *record) override;
    void removeFromSqDB() override;
    void prepareForRelease() override;

private:
    SqPrintAlbum *mSqPrintAlbum = nullptr;
    id mTheme;
};
