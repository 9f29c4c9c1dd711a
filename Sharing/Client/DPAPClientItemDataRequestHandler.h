#pragma once
// Thumbnails or full images of a remote library's photos, asked for one photo
// at a time or in batches, fetched in exchanges of up to 20 photos. Pending
// requests wait as groups on a stack, the newest served first and topped up
// from the others; background exchanges run on worker threads through one
// processor, blocking ones at once on the caller's thread. Received files are
// written where the library store placed the photos' images, and each
// photo's network image is marked received, failed or cancelled.

#include "Sharing/Client/DPAPClientItemDataRequest.h"
#include "model/KRPhotoList.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class DMAPClientService;
class DPAPClientDatabase;
class DPAPClientItemDataRequestHandler;
class KRPhotoInfo;

inline constexpr NSStringConstant kDPAPItemDataUpdateWillBeginNotification{"DPAPItemDataUpdateWillBeginNotification"};
inline constexpr NSStringConstant kDPAPItemDataUpdateDidEndNotification{"DPAPItemDataUpdateDidEndNotification"};

class _DPAPClientItemDataRequestGroup {
public:
    _DPAPClientItemDataRequestGroup(const std::shared_ptr<DPAPClientItemDataRequestHandler>& handler,
                                    const KRPhotoList* photos, std::string metaField);
    void addPhoto(KRPhotoInfo* photo);
    void removePhoto(KRPhotoInfo* photo);
    int32_t count() const { return mPhotos.count(); }
    bool contains(KRPhotoInfo* photo) const { return mPhotos.contains(photo); }
    // A new copy, which the caller deletes.
    KRPhotoList* photos() const { return new KRPhotoList(&mPhotos, 0, -1); }
    const std::string& metaField() const { return mMetaField; }
    bool isBeingProcessed() const { return mIsBeingProcessed; }
    void setBeingProcessed(bool processed) { mIsBeingProcessed = processed; }
    // Every photo back to "not requested"; the group becomes empty.
    void cancel();
    void requestSuccessForPhoto(KRPhotoInfo* photo, const std::string& metaField);
    void requestFailureForPhoto(KRPhotoInfo* photo, const std::string& metaField);
    void requestCancelledForPhoto(KRPhotoInfo* photo, const std::string& metaField);

private:
    std::weak_ptr<DPAPClientItemDataRequestHandler> mHandler;
    KRPhotoList mPhotos;
    std::string mMetaField;
    bool mIsBeingProcessed = false;
};

class _DPAPClientItemDataRequestGroupProcessor : public DPAPClientItemDataDelegate {
public:
    explicit _DPAPClientItemDataRequestGroupProcessor(const std::shared_ptr<DPAPClientItemDataRequestHandler>& handler);
    // A connection still open gets a last request asking the server to close it.
    ~_DPAPClientItemDataRequestGroupProcessor() override;

    // One exchange for the group; the session and database are held until it ends.
    void processGroup(const std::shared_ptr<_DPAPClientItemDataRequestGroup>& group);
    std::shared_ptr<DPAPClientItemDataRequestHandler> handler() const { return mHandler.lock(); }
    std::shared_ptr<_DPAPClientItemDataRequestGroup> group() const { return mGroup; }

    bool willReadDataForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString, uint64_t length) override;
    void didRead(DPAPClientItemDataRequest& request, const uint8_t* bytes, size_t count,
                 const std::string& idString) override;
    void didReadDataForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString) override;
    void readErrorForDMAPIdString(DPAPClientItemDataRequest& request, const std::string& idString) override;
    void notFound(DPAPClientItemDataRequest& request, const std::vector<std::string>& idStrings) override;
    void retry(DPAPClientItemDataRequest& request, const std::vector<std::string>& idStrings) override;

    bool _isBlocking() const;
    static std::string _dmapIdStringForPhoto(KRPhotoInfo* photo);
    KRPhotoInfo* _dpapPhotoForDMAPIdString(const std::string& idString) const;
    void _loadDMAPIdStringToPhotoMap();
    void _requestSuccessForDMAPIdString(const std::string& idString, const std::string& metaField);
    void _requestFailureForDMAPIdString(const std::string& idString, const std::string& metaField);
    void _requestFailure();

private:
    // The exchange itself; false when it failed.
    bool exchange(const std::shared_ptr<DMAPClientService>& service, const std::shared_ptr<DPAPClientDatabase>& database,
                  const KRPhotoList& photos);
    void closeFile(bool keep);
    void closeConnection();
    std::string filePathForPhoto(KRPhotoInfo* photo) const;

    std::weak_ptr<DPAPClientItemDataRequestHandler> mHandler;
    std::shared_ptr<_DPAPClientItemDataRequestGroup> mGroup;
    std::map<std::string, KRPhotoInfo*> mDMAPIdStringToPhotoMap;
    std::shared_ptr<DPAPClientDatabase> mDatabase;  // during an exchange
    int mSocket = -1;
    int mFile = -1;
    std::string mFilePath;
    bool mWriteFailed = false;
};

class DPAPClientItemDataRequestHandler : public std::enable_shared_from_this<DPAPClientItemDataRequestHandler> {
public:
    using Group = _DPAPClientItemDataRequestGroup;
    using Processor = _DPAPClientItemDataRequestGroupProcessor;

    DPAPClientItemDataRequestHandler(const std::shared_ptr<DPAPClientDatabase>& database, std::string metaField);
    ~DPAPClientItemDataRequestHandler();

    void addRequestForDPAPPhoto(KRPhotoInfo* photo, bool blocking);
    // A batch of background requests (the count is a hint); nesting or
    // closing without one raises NSInternalInconsistencyException.
    void openGroupWithCapacity(int32_t count);
    void closeGroup();
    // Drops every pending group (groups being fetched run to their end).
    void cancel();

    std::shared_ptr<DPAPClientDatabase> database() const;
    void resetDatabase(const std::shared_ptr<DPAPClientDatabase>& database);
    const std::string& metaField() const { return mMetaField; }
    void lock() { mLock.lock(); }
    void unlock() { mLock.unlock(); }

    std::shared_ptr<DPAPClientDatabase> _dpapDatabase() const { return database(); }
    std::shared_ptr<DMAPClientService> _dpapService() const;
    std::shared_ptr<Processor> _blockingProcessor();
    void _addRequestForDPAPPhotos(const KRPhotoList* photos, bool blocking, bool moreComing);
    void _processorIsIdle(const std::shared_ptr<Processor>& processor);
    void _coalescePendingRequestsIntoGroup(const std::shared_ptr<Group>& group);
    void _didProcess(Processor* processor);
    static std::vector<std::string> _dmapIdStringsForPhotos(const KRPhotoList* photos);
    static int32_t _itemsPerGroup();
    static int32_t _maxProcessorsPerService();

    // For tests and the album: what is pending and running now.
    size_t pendingGroupCount();
    bool isIdle();
    // Runs a background group's fetch (a new detached thread by default).
    using ThreadStarter = std::function<void(std::function<void()>)>;
    static void setThreadStarter(ThreadStarter starter);

private:
    void mapPhotos(const std::shared_ptr<Group>& group, const KRPhotoList* photos, bool pending, bool blocking);

    std::weak_ptr<DPAPClientDatabase> mDPAPDatabase;
    std::string mMetaField;
    std::recursive_mutex mLock;
    std::vector<std::shared_ptr<Group>> mGroupStack;
    std::unique_ptr<KRPhotoList> mOpenMetaGroup;
    std::map<KRPhotoInfo*, std::shared_ptr<Group>> mPhotoToGroupMap;
    std::shared_ptr<Processor> mBlockingProcessor;
    std::set<std::shared_ptr<Processor>> mProcessors;
    size_t mRunning = 0;
    int32_t mItemsPerGroup;
    int32_t mMaxProcessors;
};
