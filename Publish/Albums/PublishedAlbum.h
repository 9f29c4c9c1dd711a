// Web publishing's album kinds: an album published to a web gallery and an
// album subscribed to from a gallery or a feed. The albums below reach them
// through their publication (Album::publication()) and by class name; the
// program registers the classes (PublishRegisterAlbumClasses) before any
// library is read.
#pragma once

#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "platform/Foundation/NSRunLoop.h"

#include <functional>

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
    // Runs the work on the main run loop after the delay, in the modes, then
    // lets go of the album inside a write transaction: the album may have
    // left its library meanwhile, and this may be its last reference.
    void afterDelay(double delay, const KRRunLoopModes &modes, std::function<void(PublishedAlbum &)> work);
    struct HeldForOperation {
        Ref<PublishedAlbum> album;
        std::shared_ptr<AlbumWebAlbum> web;
    };
    void performOperation(const PubSubOperation &operation, AlbumWebAlbum *web);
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

// The library's subscription of the feed reader to the address (cleaned):
// the visible one it already has, else a new one among its albums with the
// library album's slideshow music, its first update started. Null for an
// address that cleans to nothing or a manager without a library.
SubscribedAlbum *AlbumSubscribeToURL(AlbumMgr *manager, const Ref<NSString> &address);
