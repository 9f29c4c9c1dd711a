// TBPhotoAlbum: the web album facade an album of the library holds. Towards
// web publishing it owns the album's photo database, its plug-in and its
// current update operation; towards the library it speaks the contents
// delegate (photos, properties, credentials, storage of the database) and the
// update delegate (statuses 0 started, 1 tasks determined, 2 progress,
// 3 refused, 4 ended). The queue's messages about the album's operation reach
// it on the main thread, where the library reads and writes its properties.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHUpdateOperation.h"
#include "Publish/TBPhotoRef.h"

#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSGeometry.h"

#include <memory>
#include <vector>

class TBPhotoAlbum;
class TBPhotoShare;

inline constexpr NSStringConstant TBErrorDomain{"TBErrorDomain"};
inline constexpr NSInteger TBErrorUpdateInProgress = 100;
inline constexpr NSInteger TBErrorAlbumHasNoName = 200;
inline constexpr NSInteger TBErrorAlbumHasNoUID = 201;
// No operation could be made for the request (no update services installed).
inline constexpr NSInteger TBErrorNoOperation = 300;

// Statuses told the update delegate.
enum TBPhotoAlbumUpdateStatus : int32_t {
    TBUpdateStatusStarted = 0,
    TBUpdateStatusTasksDetermined = 1,
    TBUpdateStatusProgress = 2,
    TBUpdateStatusRefused = 3,
    TBUpdateStatusEnded = 4,
};

// What the facade asks of the album it serves, beyond what photo records ask.
class TBAlbumContentsDelegate : public KRHAlbumContentsDelegate {
public:
    virtual Ref<NSDictionary> persistentDictionaryForAlbum(TBPhotoAlbum *album) = 0;
    virtual void setPersistentDictionary(const Ref<NSDictionary> &dictionary, TBPhotoAlbum *album) = 0;
    virtual Ref<NSString> loginForAlbum(TBPhotoAlbum *) { return nullptr; }
    virtual Ref<NSString> passwordForAlbum(TBPhotoAlbum *) { return nullptr; }
    virtual Ref<NSArray> orderedPhotoUIDs() = 0;
    virtual Ref<NSArray> orderedVisiblePhotoUIDs() { return orderedPhotoUIDs(); }
    virtual void prepareToSyncWithProperties(const Ref<NSDictionary> &) {}
    virtual void updateProperties(const Ref<NSDictionary> &) {}
};

class TBAlbumUpdateDelegate : public KRHAlbumUpdateDelegate {
public:
    virtual void statusUpdated(int32_t status, TBPhotoAlbum *album, const Ref<NSDictionary> &properties) = 0;
    void beginChangeSession() override {}
    void endChangeSession() override {}
};

class TBPhotoAlbum : public NSObject, public KRHArchivedPhotoDBAlbum {
    KR_DECLARE_CLASS(TBPhotoAlbum, NSObject)
public:
    TBPhotoAlbum();  // init: a new empty photo database
    // initForService: (the contents delegate is set once the facade is made).
    explicit TBPhotoAlbum(const Ref<NSString> &service);
    ~TBPhotoAlbum() override;

    // Reads the delegate's stored database (none: a fresh one); keeps the
    // current database's local properties over it.
    void setAlbumContentsDelegate(TBAlbumContentsDelegate *delegate);
    // The object behind the delegates, kept as long as the facade is: a sync
    // that still holds the facade can still call its delegates.
    void keepDelegates(std::shared_ptr<void> owner) { mDelegatesOwner = std::move(owner); }
    // Main thread, by an owner letting go of the facade: while an operation is
    // set, the facade keeps itself until that operation's end message has been
    // handled, so that the sync's threads never reach a facade that is gone.
    void keepUntilOperationEnds();
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return mAlbumContentsDelegate; }
    TBAlbumContentsDelegate *tbAlbumContentsDelegate() const { return mAlbumContentsDelegate; }
    void setUpdateDelegate(TBAlbumUpdateDelegate *delegate) { mUpdateDelegate = delegate; }
    KRHAlbumUpdateDelegate *updateDelegate() override { return mUpdateDelegate; }
    TBPhotoShare *tbPhotoShare() const { return mPhotoShare; }
    void setPhotoShare(TBPhotoShare *share) { mPhotoShare = share; }
    Ref<NSString> service() const { return mService; }

    Ref<KRHUpdateOperation> updateOperation() const { return mUpdateOperation; }
    // Moves the main-thread subscriptions (tasks 2, 3 and 4) to the new operation.
    void setUpdateOperation(const Ref<KRHUpdateOperation> &operation);
    Ref<KRHArchivedPhotoDB> photoDB() const { return mPrivateData; }

    void resetPhotoDB();
    // The application's keys fall back to the library's (reading only).
    id propertyForKey(const Ref<NSString> &key) const;
    void setProperty(const id &value, const Ref<NSString> &key);
    void removePropertyForKey(const Ref<NSString> &key);

    Ref<NSString> UID() const;
    bool isPublished() const;
    NSUInteger photoCount() const;
    Ref<NSArray> orderedPhotoUIDs() const;
    Ref<NSArray> orderedVisiblePhotoUIDs() const;
    bool hasPhotoWithUID(const Ref<NSString> &uid) const;
    id photoWithUID(const Ref<NSString> &uid) const;
    id photoWithPublicationUID(const Ref<NSString> &uid) const;
    bool photoWithUIDIsPending(const Ref<NSString> &uid) const;
    Ref<NSDictionary> propertiesForPhotoDB() const;
    void updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties);
    Ref<NSDictionary> propertiesForPhotoWithUID(const Ref<NSString> &uid) const;
    Ref<NSDictionary> propertiesForPhotoWithPublicationUID(const Ref<NSString> &uid) const;

    virtual bool needsUpdate() const { return true; }
    bool isUpdating() const { return mUpdateOperation && !_updateCanceled; }
    Ref<NSError> updateNowIfNeeded();
    virtual Ref<NSError> updateNow() { return nullptr; }
    virtual Ref<NSError> publishNow() { return nullptr; }
    virtual Ref<NSError> publishOrSync(bool) { return nullptr; }
    void prepareToSync() override;
    void setRemoteDirectory(const Ref<NSString> &) override {}
    void prioritizeUpdate();
    // Error 100 when it cancelled the operation; nil when there was none or it was cancelled already.
    Ref<NSError> cancelUpdate();

    id servicePlugin();
    virtual id _ensurePluginWithUsername(const Ref<NSString> &username, const Ref<NSString> &password);
    virtual id _pluginForService(const Ref<NSString> &service, const Ref<NSString> &username,
                                 const Ref<NSString> &password);

    void operationStarted(const Ref<DVMessage> &message);
    void operationMarked(const Ref<DVMessage> &message);
    void operationEnded(const Ref<DVMessage> &message);
    bool _albumIsConcernedByOperationNotification(const Ref<DVMessage> &message) const;

    // Writes the photo database through the contents delegate (other entries it keeps stay).
    void savePhotoDB();

protected:
    virtual Ref<NSString> _updateStatusOperationType() const { return "ABSTRACT_METHOD"_ns; }
    virtual void _resetContentOfInternalPhotoDB() {}
    void sendStatus(int32_t status, const Ref<NSDictionary> &properties);
    Ref<NSError> refusal(NSInteger code);
    Ref<NSString> operationTypeFor(const Ref<DVMessage> &message) const;
    void setNeedsUpdate(bool needs) { mNeedsUpdate = needs; }
    bool rawNeedsUpdate() const { return mNeedsUpdate; }
    void dropPlugin() { mPlugin = nullptr; }
    id plugin() const { return mPlugin; }
    void setAlbumOrder(const Ref<NSString> &order) { mAlbumOrder = order; }
    // The database's photo records, in order.
    std::vector<Ref<KRHPhotoObjectImpl>> records() const;

private:
    void adoptDatabase(const Ref<KRHArchivedPhotoDB> &db);
    void unsubscribeFromOperation();
    Ref<NSMutableDictionary> statusProperties(double progress, const Ref<DVMessage> &message) const;
    void takePublicationOrder();

    TBPhotoShare *mPhotoShare = nullptr;  // the library's, not owned
    TBAlbumContentsDelegate *mAlbumContentsDelegate = nullptr;
    TBAlbumUpdateDelegate *mUpdateDelegate = nullptr;
    Ref<KRHArchivedPhotoDB> mPrivateData;
    Ref<KRHUpdateOperation> mUpdateOperation;
    bool _updateCanceled = false;
    bool mNeedsUpdate = false;
    Ref<NSString> mAlbumOrder;
    Ref<NSString> mService;
    id mPlugin;
    std::shared_ptr<void> mDelegatesOwner;
    Ref<TBPhotoAlbum> mKeptUntilOperationEnds;  // main thread
};

// The application key a property is also known by in the photo database (nil: none).
Ref<NSString> TBLibraryKeyForPropertyKey(const Ref<NSString> &key);
