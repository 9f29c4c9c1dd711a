#pragma once
// A remote library's database filled lazily from its server: containers are
// requested the first time anyone asks for them, a container's items the
// first time anyone reads them. Every photo object of a database exists once.

#include "DB/DBNetworkLibrary.h"
#include "Sharing/Client/DPAPModel.h"

#include <memory>
#include <mutex>
#include <optional>

class DMAPClientService;
class DPAPClientDatabase;

// A photo of the remote library as the library store reads it.
class DPAPClientPhoto : public DPAPPhoto, public DBNetworkItem {
public:
    DPAPClientPhoto(uint32_t id, DPAPClientDatabase* database) : DPAPPhoto(id), mDPAPDatabase(database) {}

    DBNetworkDatabase* dpapDatabase() const override;
    DPAPClientDatabase* clientDatabase() const { return mDPAPDatabase; }
    // Width = aspect ratio x 280, height 280.
    float thumbWidth() const override { return dpapAspectRatio() * 280.0f; }
    float thumbHeight() const override { return 280.0f; }
    // <hiResPath>/<id>/<the last component of the remote name, or "<id>.JPG">
    std::string hiResFilePath() const override;
    id networkSource() const override;

    uint32_t dmapId() const override { return DPAPItem::dmapId(); }
    std::string dmapIdString() const override { return DPAPItem::dmapIdString(); }
    std::string dmapName() const override { return DPAPItem::dmapName(); }
    std::optional<int64_t> date() const override { return DPAPPhoto::date(); }
    std::string imageFilename() const override { return DPAPPhoto::imageFilename(); }
    uint32_t rating() const override { return DPAPPhoto::rating(); }
    uint32_t pixelWidth() const override { return DPAPPhoto::pixelWidth(); }
    uint32_t pixelHeight() const override { return DPAPPhoto::pixelHeight(); }
    uint64_t dpapFileSize() const override { return DPAPPhoto::dpapFileSize(); }
    std::string imageFormat() const override { return DPAPPhoto::imageFormat(); }
    std::string comments() const override { return DPAPPhoto::comments(); }

private:
    DPAPClientDatabase* mDPAPDatabase;
};

// What a photo's network images keep: the session, not owned, so that an
// unloaded library is not reached through its photos.
class DPAPClientPhotoSource : public NSObject {
    KR_DECLARE_CLASS(DPAPClientPhotoSource, NSObject)
public:
    DPAPClientPhotoSource() = default;
    explicit DPAPClientPhotoSource(std::weak_ptr<DMAPClientService> service) : mService(std::move(service)) {}
    std::shared_ptr<DMAPClientService> dpapService() const { return mService.lock(); }

private:
    std::weak_ptr<DMAPClientService> mService;
};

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

class DPAPClientDatabase : public DPAPDatabase, public DBNetworkDatabase {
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
    std::shared_ptr<DPAPClientPhoto> localItemWithId(uint32_t id);

    uint32_t dmapId() const override { return DPAPItem::dmapId(); }
    std::string hostAddress() const override;
    // The session's temporary folder + the database id; "Thumbs" inside it;
    // the full images in the same folder. Made on first use.
    std::string tempPath() override;
    std::string thumbPath() override;
    std::string hiResPath() override { return tempPath(); }
    // Forgets the containers; the next use requests them again.
    void unload();

private:
    bool requestContainers();

    std::weak_ptr<DMAPClientService> mDPAPService;
    uint32_t mContainerCount = 0;
    uint32_t mItemCount = 0;
    bool mDidRequestContainers = false;
    std::map<uint32_t, std::shared_ptr<DPAPClientPhoto>> mPhotosById;
    std::mutex mFolderLock;
    std::string mTempPath, mThumbPath;
};
