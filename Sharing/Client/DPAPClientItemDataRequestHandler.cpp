#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"

#include "DB/DBServices.h"
#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPItemFileStore.h"
#include "Utils/VistroAdditions.h"
#include "model/KRHolders.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

std::mutex gStarterLock;
DPAPClientItemDataRequestHandler::ThreadStarter gStarter;

void StartThread(std::function<void()> work) {
    DPAPClientItemDataRequestHandler::ThreadStarter starter;
    {
        std::lock_guard<std::mutex> hold(gStarterLock);
        starter = gStarter;
    }
    if (starter) starter(std::move(work));
    else std::thread(std::move(work)).detach();
}

int32_t ImageKind(const std::string& metaField) { return metaField == "dpap.thumb" ? kKRImageThumbnail : kKRImageCurrent; }

KRNetworkImage* NetworkImage(KRPhotoInfo* photo, const std::string& metaField) {
    return photo ? photo->networkImage(ImageKind(metaField)) : nullptr;
}

// A setting of the handler: its default, or the configured value (logged).
int32_t Setting(const char* key, int32_t fallback) {
    Ref<NSString> name = NSString::stringWithUTF8String(key);
    id value = objectForDefaultsKey(name);
    Ref<NSString> text = value ? value->description() : nullptr;
    if (!text) return fallback;
    long configured = std::strtol(text->UTF8String().c_str(), nullptr, 10);
    if (configured < 1 || configured > 100000) return fallback;
    NSLog("%@ %d"_ns, name, int(configured));
    return int32_t(configured);
}

void PostOnMainThread(const NSStringConstant& name, const KRPhotoList& photos, bool wait) {
    Ref<PLHolder> holder = PLHolder::hold(&photos);
    KRPerformOnMainThread(
        [name, holder] { NSNotificationCenter::defaultCenter()->postNotificationName(name, id(holder)); }, wait);
}

}  // namespace

// ---------------------------------------------------------------- group

_DPAPClientItemDataRequestGroup::_DPAPClientItemDataRequestGroup(
    const std::shared_ptr<DPAPClientItemDataRequestHandler>& handler, const KRPhotoList* photos, std::string metaField)
    : mHandler(handler), mMetaField(std::move(metaField)) {
    if (photos) mPhotos.insertList(photos, false, 0, false, false);
}

void _DPAPClientItemDataRequestGroup::addPhoto(KRPhotoInfo* photo) { mPhotos.insertPhoto(photo, false, mPhotos.count(), false, false); }

void _DPAPClientItemDataRequestGroup::removePhoto(KRPhotoInfo* photo) { mPhotos.remove(photo); }

void _DPAPClientItemDataRequestGroup::cancel() {
    for (KRPhotoInfo* photo : mPhotos.photos()) requestCancelledForPhoto(photo, mMetaField);
    mPhotos.removeAll();
}

void _DPAPClientItemDataRequestGroup::requestSuccessForPhoto(KRPhotoInfo* photo, const std::string& metaField) {
    KRNetworkImage* image = NetworkImage(photo, metaField);
    if (!image) return;
    image->markArrived();
    if (ImageKind(metaField) != kKRImageCurrent) return;
    // The full image brings the photo's size and its file's real format; the
    // photo changes (and says so) on the main thread, in its store's transaction.
    photo->retain();
    Ref<KRLibraryStore> store(photo->database());  // kept until the change is made
    KRPerformOnMainThread(
        [photo, store] {
            KRNetworkImage* full = photo->networkImage(kKRImageCurrent);
            Ref<NSString> path = full ? full->fileInfo().path(kKRPathRaw) : nullptr;
            if (path && store) {
                store->beginWriteTransaction();
                CGSize size = KRImageServices::shared().bounds(path);
                if (size.width > 0 && size.height > 0)
                    photo->setImageSize(kKRImageCurrent, float(size.width), float(size.height), true);
                uint32_t format = KRImageServices::shared().loadableImageFormatAtPath(path);
                if (format != kKRFormatUnknown) full->fileInfo().setFormat(format, true);
                store->endTransaction();
            }
            photo->release();
        },
        false);
}

void _DPAPClientItemDataRequestGroup::requestFailureForPhoto(KRPhotoInfo* photo, const std::string& metaField) {
    if (KRNetworkImage* image = NetworkImage(photo, metaField)) image->setStateOne();
}

void _DPAPClientItemDataRequestGroup::requestCancelledForPhoto(KRPhotoInfo* photo, const std::string& metaField) {
    if (KRNetworkImage* image = NetworkImage(photo, metaField)) image->resetState();
}

// ---------------------------------------------------------------- processor

_DPAPClientItemDataRequestGroupProcessor::_DPAPClientItemDataRequestGroupProcessor(
    const std::shared_ptr<DPAPClientItemDataRequestHandler>& handler)
    : mHandler(handler) {}

_DPAPClientItemDataRequestGroupProcessor::~_DPAPClientItemDataRequestGroupProcessor() {
    closeFile(false);
    if (mSocket < 0) return;
    HTTPRequest last(ClientURL::urlWithString("http://0.0.0.0:80/this_request_is_simply_to_send_a_close_connection_header/"));
    last.setHeaderValue("Close", "Connection");
    last.writeToSocket(mSocket);
    closeConnection();
}

void _DPAPClientItemDataRequestGroupProcessor::closeConnection() {
    if (mSocket >= 0) close(mSocket);
    mSocket = -1;
}

bool _DPAPClientItemDataRequestGroupProcessor::_isBlocking() const {
    auto handler = mHandler.lock();
    return handler && handler->_blockingProcessor().get() == this;
}

std::string _DPAPClientItemDataRequestGroupProcessor::_dmapIdStringForPhoto(KRPhotoInfo* photo) {
    if (!photo || !photo->networkImage(kKRImageCurrent)) return {};
    return std::to_string(photo->key());
}

KRPhotoInfo* _DPAPClientItemDataRequestGroupProcessor::_dpapPhotoForDMAPIdString(const std::string& idString) const {
    auto found = mDMAPIdStringToPhotoMap.find(idString);
    return found == mDMAPIdStringToPhotoMap.end() ? nullptr : found->second;
}

void _DPAPClientItemDataRequestGroupProcessor::_loadDMAPIdStringToPhotoMap() {
    mDMAPIdStringToPhotoMap.clear();
    std::unique_ptr<KRPhotoList> photos(mGroup->photos());
    for (KRPhotoInfo* photo : photos->photos()) {
        std::string idString = _dmapIdStringForPhoto(photo);
        if (!idString.empty()) mDMAPIdStringToPhotoMap[idString] = photo;
    }
}

void _DPAPClientItemDataRequestGroupProcessor::_requestSuccessForDMAPIdString(const std::string& idString,
                                                                             const std::string& metaField) {
    if (KRPhotoInfo* photo = _dpapPhotoForDMAPIdString(idString)) mGroup->requestSuccessForPhoto(photo, metaField);
}

void _DPAPClientItemDataRequestGroupProcessor::_requestFailureForDMAPIdString(const std::string& idString,
                                                                             const std::string& metaField) {
    if (KRPhotoInfo* photo = _dpapPhotoForDMAPIdString(idString)) mGroup->requestFailureForPhoto(photo, metaField);
}

void _DPAPClientItemDataRequestGroupProcessor::_requestFailure() {
    std::unique_ptr<KRPhotoList> photos(mGroup->photos());
    for (KRPhotoInfo* photo : photos->photos()) mGroup->requestFailureForPhoto(photo, mGroup->metaField());
    closeConnection();
}

void _DPAPClientItemDataRequestGroupProcessor::processGroup(const std::shared_ptr<_DPAPClientItemDataRequestGroup>& group) {
    auto handler = mHandler.lock();
    if (!handler || !group) return;
    mGroup = group;
    std::unique_ptr<KRPhotoList> photos(group->photos());
    auto database = handler->database();
    auto service = database ? database->dpapService() : nullptr;
    bool ok = false;
    if (service && mSocket < 0) mSocket = service->newSocket(false);
    if (service && mSocket >= 0) {
        _loadDMAPIdStringToPhotoMap();
        PostOnMainThread(kDPAPItemDataUpdateWillBeginNotification, *photos, !_isBlocking());
        ok = exchange(service, database, *photos);
    }
    if (!ok) _requestFailure();
    PostOnMainThread(kDPAPItemDataUpdateDidEndNotification, *photos, false);
    mDatabase = nullptr;
    handler->_didProcess(this);
}

bool _DPAPClientItemDataRequestGroupProcessor::exchange(const std::shared_ptr<DMAPClientService>& service,
                                                        const std::shared_ptr<DPAPClientDatabase>& database,
                                                        const KRPhotoList& photos) {
    mDatabase = database;
    DPAPClientItemDataRequest request(service, int32_t(database->dmapId()));
    request.setShouldSendRevision(false);
    request.setMetaField(mGroup->metaField());
    request.setIdStrings(DPAPClientItemDataRequestHandler::_dmapIdStringsForPhotos(&photos));
    request.setDelegate(this);
    request.setSocket(mSocket);
    bool ok = request.response();
    closeFile(false);
    return ok;
}

std::string _DPAPClientItemDataRequestGroupProcessor::filePathForPhoto(KRPhotoInfo* photo) const {
    KRNetworkImage* image = NetworkImage(photo, mGroup->metaField());
    Ref<NSString> path = image ? image->fileInfo().path(0) : nullptr;
    return path ? path->UTF8String() : std::string();
}

void _DPAPClientItemDataRequestGroupProcessor::closeFile(bool keep) {
    if (mFile < 0) return;
    close(mFile);
    mFile = -1;
    if (!keep && mDatabase) DPAPItemFileStore(mDatabase->hiResPath()).removeFileAtPath(mFilePath);
}

bool _DPAPClientItemDataRequestGroupProcessor::willReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString,
                                                            uint64_t length) {
    closeFile(false);
    KRPhotoInfo* photo = _dpapPhotoForDMAPIdString(idString);
    auto handler = mHandler.lock();
    // An unloaded library takes no more files.
    if (!photo || !mDatabase || !handler || handler->database() != mDatabase) return false;
    mFilePath = filePathForPhoto(photo);
    uint64_t space = DBApplication::freeSpaceAtPath(NSString::stringWithUTF8String(mFilePath.c_str()));
    if (space < length && space < (uint64_t(4) << 30)) {
        if (auto service = mDatabase->dpapService()) service->dpapClientItemDataRequestHandlerDiskSpaceError(handler.get());
        mGroup->requestFailureForPhoto(photo, mGroup->metaField());
        return false;
    }
    mFile = DPAPItemFileStore(mDatabase->hiResPath()).openForWritingAtPath(mFilePath);
    mWriteFailed = false;
    if (mFile < 0) NSLog("could not open %s for the data of %s"_ns, mFilePath.c_str(), idString.c_str());
    return mFile >= 0;
}

void _DPAPClientItemDataRequestGroupProcessor::didRead(DPAPClientItemDataRequest&, const uint8_t* bytes, size_t count,
                                                       const std::string& idString) {
    if (mFile < 0 || mWriteFailed || DPAPItemFileStore::writeAll(mFile, bytes, count)) return;
    NSLog("could not write the data of %s"_ns, idString.c_str());
    mWriteFailed = true;
}

void _DPAPClientItemDataRequestGroupProcessor::didReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) {
    bool ok = mFile >= 0 && !mWriteFailed;
    closeFile(ok);
    if (ok) _requestSuccessForDMAPIdString(idString, mGroup->metaField());
    else _requestFailureForDMAPIdString(idString, mGroup->metaField());
}

void _DPAPClientItemDataRequestGroupProcessor::readErrorForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) {
    closeFile(false);
    closeConnection();
    _requestFailureForDMAPIdString(idString, mGroup->metaField());
}

void _DPAPClientItemDataRequestGroupProcessor::notFound(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) {
    for (const std::string& idString : ids) _requestFailureForDMAPIdString(idString, mGroup->metaField());
}

void _DPAPClientItemDataRequestGroupProcessor::retry(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) {
    for (const std::string& idString : ids) _requestFailureForDMAPIdString(idString, mGroup->metaField());
}

// ---------------------------------------------------------------- handler

DPAPClientItemDataRequestHandler::DPAPClientItemDataRequestHandler(const std::shared_ptr<DPAPClientDatabase>& database,
                                                                   std::string metaField)
    : mDPAPDatabase(database), mMetaField(std::move(metaField)), mItemsPerGroup(_itemsPerGroup()),
      mMaxProcessors(_maxProcessorsPerService()) {}

DPAPClientItemDataRequestHandler::~DPAPClientItemDataRequestHandler() = default;

void DPAPClientItemDataRequestHandler::setThreadStarter(ThreadStarter starter) {
    std::lock_guard<std::mutex> hold(gStarterLock);
    gStarter = std::move(starter);
}

int32_t DPAPClientItemDataRequestHandler::_itemsPerGroup() {
    return Setting("DPAPClientItemDataRequestHandler.itemsPerGroup", 20);
}

int32_t DPAPClientItemDataRequestHandler::_maxProcessorsPerService() {
    int32_t count = Setting("DPAPClientItemDataRequestHandler.maxProcessorsPerService", 1);
    if (count > 1) ClientRaise("NSInvalidArgumentException", "DPAPClientItemDataRequestHandler", "_maxProcessorsPerService");
    return count;
}

std::shared_ptr<DPAPClientDatabase> DPAPClientItemDataRequestHandler::database() const { return mDPAPDatabase.lock(); }

void DPAPClientItemDataRequestHandler::resetDatabase(const std::shared_ptr<DPAPClientDatabase>& database) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mDPAPDatabase = database;
}

std::shared_ptr<DMAPClientService> DPAPClientItemDataRequestHandler::_dpapService() const {
    auto owner = database();
    return owner ? owner->dpapService() : nullptr;
}

std::shared_ptr<DPAPClientItemDataRequestHandler::Processor> DPAPClientItemDataRequestHandler::_blockingProcessor() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mBlockingProcessor;
}

std::vector<std::string> DPAPClientItemDataRequestHandler::_dmapIdStringsForPhotos(const KRPhotoList* photos) {
    std::vector<std::string> ids;
    for (KRPhotoInfo* photo : photos->photos()) {
        std::string idString = Processor::_dmapIdStringForPhoto(photo);
        if (!idString.empty()) ids.push_back(idString);
    }
    return ids;
}

void DPAPClientItemDataRequestHandler::addRequestForDPAPPhoto(KRPhotoInfo* photo, bool blocking) {
    if (!photo) return;
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!blocking && mOpenMetaGroup) {
            mOpenMetaGroup->insertPhoto(photo, false, mOpenMetaGroup->count(), false, false);
            return;
        }
    }
    KRPhotoList one;
    one.insertPhoto(photo, false, 0, false, false);
    _addRequestForDPAPPhotos(&one, blocking, false);
}

void DPAPClientItemDataRequestHandler::openGroupWithCapacity(int32_t) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mOpenMetaGroup) ClientRaise("NSInternalInconsistencyException", "DPAPClientItemDataRequestHandler", "openGroupWithCapacity:");
    mOpenMetaGroup = std::make_unique<KRPhotoList>();
}

void DPAPClientItemDataRequestHandler::closeGroup() {
    std::unique_ptr<KRPhotoList> batch;
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mOpenMetaGroup) ClientRaise("NSInternalInconsistencyException", "DPAPClientItemDataRequestHandler", "closeGroup");
        batch = std::move(mOpenMetaGroup);
    }
    for (int32_t first = 0; first < batch->count(); first += mItemsPerGroup) {
        KRPhotoList part(batch.get(), first, std::min(mItemsPerGroup, batch->count() - first));
        _addRequestForDPAPPhotos(&part, false, first + mItemsPerGroup < batch->count());
    }
}

void DPAPClientItemDataRequestHandler::mapPhotos(const std::shared_ptr<Group>& group, const KRPhotoList* photos,
                                                 bool pending, bool blocking) {
    for (KRPhotoInfo* photo : photos->photos()) {
        auto mapped = pending ? mPhotoToGroupMap.find(photo) : mPhotoToGroupMap.end();
        if (mapped == mPhotoToGroupMap.end()) {
            mPhotoToGroupMap[photo] = group;
        } else if (mapped->second->isBeingProcessed()) {
            if (!blocking) group->removePhoto(photo);  // already on its way
        } else {
            mapped->second->removePhoto(photo);
            mapped->second = group;
        }
    }
}

void DPAPClientItemDataRequestHandler::_addRequestForDPAPPhotos(const KRPhotoList* photos, bool blocking, bool moreComing) {
    if (photos->count() > mItemsPerGroup)
        ClientRaise("ImplementationHoleException", "DPAPClientItemDataRequestHandler", "_addRequestForDPAPPhotos:blocking:moreComing:");
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const bool pending = !mGroupStack.empty();
    auto group = std::make_shared<Group>(shared_from_this(), photos, mMetaField);
    mapPhotos(group, photos, pending, blocking);
    if (blocking) {
        if (!mBlockingProcessor) mBlockingProcessor = std::make_shared<Processor>(shared_from_this());
        group->setBeingProcessed(true);
        mBlockingProcessor->processGroup(group);
        return;
    }
    mGroupStack.push_back(group);
    if (!moreComing && int32_t(mProcessors.size()) < mMaxProcessors) {
        auto processor = std::make_shared<Processor>(shared_from_this());
        mProcessors.insert(processor);
        _processorIsIdle(processor);
    }
}

void DPAPClientItemDataRequestHandler::_processorIsIdle(const std::shared_ptr<Processor>& processor) {
    if (processor == mBlockingProcessor) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    while (!mGroupStack.empty()) {
        std::shared_ptr<Group> group = mGroupStack.back();
        mGroupStack.pop_back();
        if (group->count() == 0) continue;
        group->setBeingProcessed(true);
        _coalescePendingRequestsIntoGroup(group);
        ++mRunning;
        StartThread([processor, group, self = shared_from_this()] { processor->processGroup(group); });
        return;
    }
    mProcessors.erase(processor);
}

void DPAPClientItemDataRequestHandler::_coalescePendingRequestsIntoGroup(const std::shared_ptr<Group>& group) {
    for (auto pending = mGroupStack.rbegin(); pending != mGroupStack.rend() && group->count() < mItemsPerGroup; ++pending) {
        std::unique_ptr<KRPhotoList> photos((*pending)->photos());
        for (int32_t i = 0; i < photos->count() && group->count() < mItemsPerGroup; ++i) {
            KRPhotoInfo* photo = photos->at(i);
            (*pending)->removePhoto(photo);
            group->addPhoto(photo);
            mPhotoToGroupMap[photo] = group;
        }
    }
}

void DPAPClientItemDataRequestHandler::_didProcess(Processor* processor) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    auto group = processor->group();
    if (group) {
        std::unique_ptr<KRPhotoList> photos(group->photos());
        for (KRPhotoInfo* photo : photos->photos()) {
            auto mapped = mPhotoToGroupMap.find(photo);
            if (mapped != mPhotoToGroupMap.end() && mapped->second == group) mPhotoToGroupMap.erase(mapped);
        }
    }
    if (processor == mBlockingProcessor.get()) return;
    if (mRunning > 0) --mRunning;
    for (const auto& known : mProcessors)
        if (known.get() == processor) {
            auto kept = known;  // the set may let it go
            _processorIsIdle(kept);
            break;
        }
}

void DPAPClientItemDataRequestHandler::cancel() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    for (auto group = mGroupStack.rbegin(); group != mGroupStack.rend(); ++group) (*group)->cancel();
    mGroupStack.clear();
}

size_t DPAPClientItemDataRequestHandler::pendingGroupCount() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mGroupStack.size();
}

bool DPAPClientItemDataRequestHandler::isIdle() {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mProcessors.empty() && mRunning == 0;
}
