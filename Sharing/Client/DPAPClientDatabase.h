#pragma once
// A remote library's database filled lazily from its server: containers are
// requested the first time anyone asks for them, a container's items the
// first time anyone reads them. Every photo object of a database exists once.

#include "Sharing/Client/DPAPModel.h"

#include <memory>
#include <optional>

class DMAPClientService;
class DPAPClientDatabase;

class DPAPClientContainer : public DPAPContainer {
public:
    DPAPClientContainer(uint32_t id, DPAPClientDatabase* database, std::optional<uint32_t> itemCount);

    void setItemId(uint32_t id) { mId = id; }
    void setItemCount(uint32_t count) { mItemCount = count; }
    bool didRequestItems() const { return mDidRequestItems; }
    uint32_t dmapItemCount() const override;

protected:
    void faultInItems() override;

private:
    bool requestItems();

    std::optional<uint32_t> mItemCount;
    bool mDidRequestItems = false;
};

class DPAPClientDatabase : public DPAPDatabase {
public:
    explicit DPAPClientDatabase(const std::shared_ptr<DMAPClientService>& service);

    std::shared_ptr<DMAPClientService> dpapService() const { return mDPAPService.lock(); }
    void setId(uint32_t id) { mId = id; }
    void setItemCount(uint32_t count) { mItemCount = count; }
    void setContainerCount(uint32_t count) { mContainerCount = count; }

    // The base container, the containers requested first when they were not.
    std::shared_ptr<DPAPContainer> clientBaseContainer();
    uint32_t clientContainerCount();
    uint32_t clientItemCount();
    // The one photo object for the id, made when there is none.
    std::shared_ptr<DPAPPhoto> localItemWithId(uint32_t id);
    // Forgets the containers; the next use requests them again.
    void unload();

private:
    bool requestContainers();

    std::weak_ptr<DMAPClientService> mDPAPService;
    uint32_t mContainerCount = 0;
    uint32_t mItemCount = 0;
    bool mDidRequestContainers = false;
    std::map<uint32_t, std::shared_ptr<DPAPPhoto>> mPhotosById;
};
