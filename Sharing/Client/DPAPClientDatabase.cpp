#include "Sharing/Client/DPAPClientDatabase.h"

#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPItemFileStore.h"
#include "Sharing/Client/HTTPMessage.h"

KR_DEFINE_CLASS(DPAPClientPhotoSource, NSObject)
KR_METHODS(DPAPClientPhotoSource) {}

// ---------------------------------------------------------------- photo

DBNetworkDatabase* DPAPClientPhoto::dpapDatabase() const { return mDPAPDatabase; }

std::string DPAPClientPhoto::hiResFilePath() const {
    std::string folder = mDPAPDatabase ? mDPAPDatabase->hiResPath() : std::string();
    return folder + "/" + dmapIdString() + "/" + DPAPItemFileStore::safeFileName(imageFilename(), dmapIdString(), "JPG");
}

id DPAPClientPhoto::networkSource() const {
    return makeRef<DPAPClientPhotoSource>(mDPAPDatabase ? mDPAPDatabase->dpapService() : nullptr);
}

// ---------------------------------------------------------------- container

DPAPClientContainer::DPAPClientContainer(uint32_t id, DPAPClientDatabase* database, std::optional<uint32_t> itemCount)
    : DPAPContainer(id, database), mItemCount(itemCount) {}

uint32_t DPAPClientContainer::dmapItemCount() const {
    return mDidRequestItems ? DPAPContainer::dmapItemCount() : mItemCount.value_or(0);
}

void DPAPClientContainer::faultInItems() {
    if (!mDidRequestItems) requestItems();
}

bool DPAPClientContainer::requestItems() {
    auto* database = static_cast<DPAPClientDatabase*>(mDMAPDatabase);
    auto service = database->dpapService();
    if (!service) return false;
    DMAPClientContainerItemsRequest request(service, int32_t(database->dmapId()), int32_t(mId));
    if (!request.response()) return false;
    database->writeLock("DPAPClientContainer _requestItems");
    mDidRequestItems = true;
    loadItems(request.items(), [database](uint32_t id) { return database->localItemWithId(id); });
    database->writeUnlock("DPAPClientContainer _requestItems");
    return true;
}

// ---------------------------------------------------------------- database

DPAPClientDatabase::DPAPClientDatabase(const std::shared_ptr<DMAPClientService>& service)
    : DPAPDatabase(0), mDPAPService(service) {
    if (service) setName(service->name());
    setBaseContainer(std::make_shared<DPAPClientContainer>(0, this, std::nullopt));
}

bool DPAPClientDatabase::requestContainers() {
    auto service = dpapService();
    if (!service) return false;
    DMAPClientContainersRequest request(service, int32_t(mId));
    if (!request.response()) return false;
    auto base = std::static_pointer_cast<DPAPClientContainer>(baseContainer());
    writeLock("DPAPClientDatabase _requestContainers");
    base->setItemId(request.baseContainerId());
    clearContainers();
    for (const DMAPDict& values : request.containers()) {
        auto id = uint32_t(values.number("dmap.itemid"));
        std::shared_ptr<DPAPContainer> container = base;
        if (id != base->dmapId())
            container = std::make_shared<DPAPClientContainer>(id, this, uint32_t(values.number("dmap.itemcount")));
        container->setName(values.text("dmap.itemname"));
        addContainer(container);
    }
    mDidRequestContainers = true;
    writeUnlock("DPAPClientDatabase _requestContainers");
    return true;
}

std::shared_ptr<DPAPContainer> DPAPClientDatabase::clientBaseContainer() {
    if (!mDidRequestContainers) requestContainers();
    return baseContainer();
}

uint32_t DPAPClientDatabase::clientContainerCount() {
    return mDidRequestContainers ? dmapContainerCount() : mContainerCount;
}

uint32_t DPAPClientDatabase::clientItemCount() {
    auto base = std::static_pointer_cast<DPAPClientContainer>(clientBaseContainer());
    return base->didRequestItems() ? base->dmapItemCount() : mItemCount;
}

std::shared_ptr<DPAPClientPhoto> DPAPClientDatabase::localItemWithId(uint32_t id) {
    auto& photo = mPhotosById[id];
    if (!photo) photo = std::make_shared<DPAPClientPhoto>(id, this);
    return photo;
}

std::string DPAPClientDatabase::hostAddress() const {
    auto service = dpapService();
    try {
        return service ? HTTP::hostNameForSocketAddress(service->socketAddress()) : std::string();
    } catch (...) {
        return {};  // not resolved
    }
}

std::string DPAPClientDatabase::tempPath() {
    std::lock_guard<std::mutex> hold(mFolderLock);
    if (mTempPath.empty()) {
        auto service = dpapService();
        std::string session = service ? service->tempPath() : std::string();
        if (!session.empty()) mTempPath = session + "/" + dmapIdString();
        if (!mTempPath.empty()) DPAPItemFileStore::makeFolderPath(mTempPath);
    }
    return mTempPath;
}

std::string DPAPClientDatabase::thumbPath() {
    std::string base = tempPath();
    std::lock_guard<std::mutex> hold(mFolderLock);
    if (mThumbPath.empty() && !base.empty()) {
        mThumbPath = base + "/Thumbs";
        DPAPItemFileStore::makeFolderPath(mThumbPath);
    }
    return mThumbPath;
}

void DPAPClientDatabase::unload() {
    writeLock("DPAPClientDatabase unload");
    clearContainers();
    mDidRequestContainers = false;
    writeUnlock("DPAPClientDatabase unload");
}
