#pragma once
// The shared-library object model: items with a DMAP id and a name,
// containers of items in the server's order, the database with its
// containers, base container, revision and lock, and photos with their
// remote values. A container's order is set once, after its items.

#include "Sharing/Client/DMAPResponse.h"
#include "Sharing/Client/DPAPLock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DPAPDatabase;
class DPAPItem;

// A model class described as DMAP field names with the accessors that answer
// them; a class has its superclass's entries first.
class DPAPMetaclass {
public:
    using Accessor = DMAPValue (*)(const DPAPItem& item);

    void addField(const std::string& field, Accessor accessor) { mSelectorsByField[field] = accessor; }
    std::vector<std::string> fields() const;
    // The object's values for the fields that the table knows; others are skipped.
    DMAPDict dmapValuesForMetaFields(const std::vector<std::string>& fields, const DPAPItem& object) const;
    std::vector<DMAPDict> dmapValuesForMetaFields(const std::vector<std::string>& fields,
                                                  const std::vector<std::shared_ptr<DPAPItem>>& objects) const;

    static const DPAPMetaclass& itemMetaclass();
    static const DPAPMetaclass& containerMetaclass();
    static const DPAPMetaclass& photoMetaclass();

private:
    std::map<std::string, Accessor> mSelectorsByField;
};

class DPAPItem {
public:
    explicit DPAPItem(uint32_t id) : mId(id) {}
    virtual ~DPAPItem() = default;

    uint32_t dmapId() const { return mId; }
    uint32_t dmapIdU32() const { return mId; }
    std::string dmapIdString() const { return std::to_string(mId); }
    const std::string& dmapName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    virtual bool isModified(const DPAPItem& other) const { return mName != other.mName; }
    virtual const DPAPMetaclass& dmapMetaclass() const { return DPAPMetaclass::itemMetaclass(); }

protected:
    uint32_t mId;
    std::string mName;
};

class DPAPPhoto : public DPAPItem {
public:
    using DPAPItem::DPAPItem;

    uint32_t imageRevision() const { return mImageRevision; }
    float dpapAspectRatio() const { return mAspectRatio; }
    uint64_t dpapFileSize() const { return mFileSize; }
    uint32_t pixelWidth() const { return mPixelWidth; }
    uint32_t pixelHeight() const { return mPixelHeight; }
    uint32_t rating() const { return mRating; }
    const std::string& imageFilename() const { return mImageFilename; }
    const std::string& thumbPath() const { return mThumbPath; }
    const std::string& comments() const { return mComments; }
    std::optional<int64_t> date() const { return mDate; }  // seconds since 1970, unset at first
    const std::string& imageFormat() const { return mImageFormat; }

    // Each setter leaves the field as it was when given no value.
    void setImageRevision(std::optional<uint32_t> v) { keep(mImageRevision, v); }
    void setAspectRatio(std::optional<float> v) { keep(mAspectRatio, v); }
    void setFileSize(std::optional<uint64_t> v) { keep(mFileSize, v); }
    void setPixelWidth(std::optional<uint32_t> v) { keep(mPixelWidth, v); }
    void setPixelHeight(std::optional<uint32_t> v) { keep(mPixelHeight, v); }
    void setRating(std::optional<uint32_t> v) { keep(mRating, v); }
    void setImageFilename(std::optional<std::string> v) { keep(mImageFilename, v); }
    void setComments(std::optional<std::string> v) { keep(mComments, v); }
    void setDate(std::optional<int64_t> v) {
        if (v) mDate = v;
    }
    void setImageFormat(std::optional<std::string> v) { keep(mImageFormat, v); }
    void setThumbPath(const std::string& path) { mThumbPath = path; }
    // Values of a container-items answer; keys that are missing leave fields as they were.
    void applyItemDictionary(const DMAPDict& values);
    bool isModified(const DPAPItem& other) const override;
    const DPAPMetaclass& dmapMetaclass() const override { return DPAPMetaclass::photoMetaclass(); }

private:
    template <class T>
    static void keep(T& field, const std::optional<T>& value) {
        if (value) field = *value;
    }

    uint32_t mImageRevision = 0;
    float mAspectRatio = 0;
    uint64_t mFileSize = 0;
    uint32_t mPixelWidth = 0;
    uint32_t mPixelHeight = 0;
    uint32_t mRating = 0;
    std::string mImageFilename, mThumbPath, mComments;
    std::optional<int64_t> mDate;
    std::string mImageFormat;
};

class DPAPContainer : public DPAPItem {
public:
    DPAPContainer(uint32_t id, DPAPDatabase* database) : DPAPItem(id), mDMAPDatabase(database) {}

    DPAPDatabase* dmapDatabase() const { return mDMAPDatabase; }
    bool isBaseContainer() const;
    // Raises NSInvalidArgumentException for no item, ImplementationHoleException once the order is set.
    void addItem(const std::shared_ptr<DPAPItem>& item);
    std::shared_ptr<DPAPItem> itemWithId(uint32_t id);
    // The id in decimal digits; null for any other text.
    std::shared_ptr<DPAPItem> itemWithIdString(const std::string& id);
    const std::vector<std::shared_ptr<DPAPItem>>& dmapItems();
    const std::vector<std::shared_ptr<DPAPItem>>& orderedItems() { return dmapItems(); }
    // Raises NSInvalidArgumentException unless it holds exactly the stored items.
    void setOrderedItems(std::vector<std::shared_ptr<DPAPItem>> items);
    virtual uint32_t dmapItemCount() const { return uint32_t(mItemsById.size()); }
    const DPAPMetaclass& dmapMetaclass() const override { return DPAPMetaclass::containerMetaclass(); }
    // Items of a container-items answer in the server's order; a repeated id
    // is dropped. photoForId gives the database's one object for an id.
    template <class PhotoForId>
    void loadItems(const std::vector<DMAPDict>& answer, PhotoForId photoForId);

protected:
    virtual void faultInItems() {}

    DPAPDatabase* mDMAPDatabase;
    std::map<uint32_t, std::shared_ptr<DPAPItem>> mItemsById;
    std::optional<std::vector<std::shared_ptr<DPAPItem>>> mOrderedItems;
};

class DPAPDatabase : public DPAPItem, public DPAPLocking {
public:
    explicit DPAPDatabase(uint32_t id) : DPAPItem(id) {}

    void addContainer(const std::shared_ptr<DPAPContainer>& container);
    void clearContainers() { mContainersById.clear(); }
    std::shared_ptr<DPAPContainer> containerWithId(uint32_t id) const;
    std::vector<std::shared_ptr<DPAPContainer>> dmapContainers() const;
    uint32_t dmapContainerCount() const { return uint32_t(mContainersById.size()); }
    // Raises NSObjectNotAvailableException when none is set.
    const std::shared_ptr<DPAPContainer>& baseContainer() const;
    void setBaseContainer(std::shared_ptr<DPAPContainer> container) { mBaseContainer = std::move(container); }
    uint32_t revision() const { return mRevision; }
    void setRevision(uint32_t revision) { mRevision = revision; }
    DPAPLock* dpapLock() override { return &mLock; }

private:
    std::map<uint32_t, std::shared_ptr<DPAPContainer>> mContainersById;
    std::shared_ptr<DPAPContainer> mBaseContainer;
    uint32_t mRevision = 1;
    DPAPLock mLock;
};

template <class PhotoForId>
void DPAPContainer::loadItems(const std::vector<DMAPDict>& answer, PhotoForId photoForId) {
    std::vector<std::shared_ptr<DPAPItem>> order;
    for (const DMAPDict& values : answer) {
        auto id = uint32_t(values.number("dmap.itemid"));
        if (mItemsById.count(id)) continue;  // a repeated id: the first one counts
        std::shared_ptr<DPAPPhoto> photo = photoForId(id);
        photo->applyItemDictionary(values);
        addItem(photo);
        order.push_back(photo);
    }
    setOrderedItems(std::move(order));
}
