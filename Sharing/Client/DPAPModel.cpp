#include "Sharing/Client/DPAPModel.h"

#include "Sharing/Client/ClientRaise.h"

void DPAPPhoto::applyItemDictionary(const DMAPDict& values) {
    auto has = [&](const char* key) { return values.has(key); };
    if (has("dmap.itemname")) mName = values.text("dmap.itemname");
    if (has("dpap.imagefilename")) mImageFilename = values.text("dpap.imagefilename");
    if (has("dpap.aspectratio")) mAspectRatio = values.values.at("dpap.aspectratio").real;
    if (has("dpap.imagefilesize")) mFileSize = values.number("dpap.imagefilesize");
    mDate = int64_t(int32_t(uint32_t(values.number("dpap.creationdate"))));
    if (has("dpap.imagepixelwidth")) mPixelWidth = uint32_t(values.number("dpap.imagepixelwidth"));
    if (has("dpap.imagepixelheight")) mPixelHeight = uint32_t(values.number("dpap.imagepixelheight"));
    if (has("dpap.imageformat")) mImageFormat = values.text("dpap.imageformat");
    if (has("dpap.imagerating")) mRating = uint32_t(values.number("dpap.imagerating"));
    if (has("dpap.imagecomments")) mComments = values.text("dpap.imagecomments");
}

bool DPAPPhoto::isModified(const DPAPItem& other) const {
    if (DPAPItem::isModified(other)) return true;
    const auto* photo = dynamic_cast<const DPAPPhoto*>(&other);
    if (!photo) return true;
    return mAspectRatio != photo->mAspectRatio || mImageFilename != photo->mImageFilename ||
           mImageFormat != photo->mImageFormat || mFileSize != photo->mFileSize || mDate != photo->mDate ||
           mPixelWidth != photo->mPixelWidth || mPixelHeight != photo->mPixelHeight || mRating != photo->mRating ||
           mComments != photo->mComments;
}

bool DPAPContainer::isBaseContainer() const {
    if (!mDMAPDatabase) return false;
    try {
        return mDMAPDatabase->baseContainer().get() == this;
    } catch (...) {
        return false;
    }
}

void DPAPContainer::addItem(const std::shared_ptr<DPAPItem>& item) {
    if (!item) ClientRaise("NSInvalidArgumentException", "DPAPContainer", "addItem:");
    if (mOrderedItems) ClientRaise("ImplementationHoleException", "DPAPContainer", "addItem:");
    mItemsById[item->dmapId()] = item;
}

std::shared_ptr<DPAPItem> DPAPContainer::itemWithId(uint32_t id) {
    faultInItems();
    auto found = mItemsById.find(id);
    return found == mItemsById.end() ? nullptr : found->second;
}

std::shared_ptr<DPAPItem> DPAPContainer::itemWithIdString(const std::string& id) {
    if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos) return nullptr;
    const uint64_t value = std::stoull(id);
    return value > UINT32_MAX ? nullptr : itemWithId(uint32_t(value));
}

const std::vector<std::shared_ptr<DPAPItem>>& DPAPContainer::dmapItems() {
    static const std::vector<std::shared_ptr<DPAPItem>> none;
    faultInItems();
    return mOrderedItems ? *mOrderedItems : none;
}

void DPAPContainer::setOrderedItems(std::vector<std::shared_ptr<DPAPItem>> items) {
    if (items.size() != mItemsById.size()) ClientRaise("NSInvalidArgumentException", "DPAPContainer", "setOrderedItems:");
    mOrderedItems = std::move(items);
}

void DPAPDatabase::addContainer(const std::shared_ptr<DPAPContainer>& container) {
    if (!container) ClientRaise("NSInvalidArgumentException", "DPAPDatabase", "addContainer:");
    mContainersById[container->dmapId()] = container;
}

std::shared_ptr<DPAPContainer> DPAPDatabase::containerWithId(uint32_t id) const {
    auto found = mContainersById.find(id);
    return found == mContainersById.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<DPAPContainer>> DPAPDatabase::dmapContainers() const {
    std::vector<std::shared_ptr<DPAPContainer>> out;
    for (const auto& [id, container] : mContainersById) out.push_back(container);
    return out;
}

const std::shared_ptr<DPAPContainer>& DPAPDatabase::baseContainer() const {
    if (!mBaseContainer) ClientRaise("NSObjectNotAvailableException", "DPAPDatabase", "baseContainer");
    return mBaseContainer;
}

// ---------------------------------------------------------------- metaclasses

namespace {

DMAPValue Number(uint64_t number) {
    DMAPValue value;
    value.number = number;
    return value;
}

DMAPValue Text(const std::string& text) {
    DMAPValue value;
    value.kind = DMAPValue::Text;
    value.text = text;
    return value;
}

DMAPValue ItemId(const DPAPItem& item) { return Number(item.dmapId()); }
DMAPValue ItemName(const DPAPItem& item) { return Text(item.dmapName()); }
DMAPValue ItemCount(const DPAPItem& item) {
    const auto* container = dynamic_cast<const DPAPContainer*>(&item);
    return Number(container ? container->dmapItemCount() : 0);
}
DMAPValue AspectRatio(const DPAPItem& item) {
    DMAPValue value;
    value.kind = DMAPValue::Real;
    if (const auto* photo = dynamic_cast<const DPAPPhoto*>(&item)) value.real = photo->dpapAspectRatio();
    return value;
}
DMAPValue ImageFilename(const DPAPItem& item) {
    const auto* photo = dynamic_cast<const DPAPPhoto*>(&item);
    return Text(photo ? photo->imageFilename() : std::string());
}

}  // namespace

const DPAPMetaclass& DPAPMetaclass::itemMetaclass() {
    static const DPAPMetaclass metaclass = [] {
        DPAPMetaclass made;
        made.addField("dmap.itemid", ItemId);
        made.addField("dmap.itemname", ItemName);
        return made;
    }();
    return metaclass;
}

const DPAPMetaclass& DPAPMetaclass::containerMetaclass() {
    static const DPAPMetaclass metaclass = [] {
        DPAPMetaclass made = itemMetaclass();
        made.addField("dmap.itemcount", ItemCount);
        return made;
    }();
    return metaclass;
}

const DPAPMetaclass& DPAPMetaclass::photoMetaclass() {
    static const DPAPMetaclass metaclass = [] {
        DPAPMetaclass made = itemMetaclass();
        made.addField("dpap.aspectratio", AspectRatio);
        made.addField("dpap.imagefilename", ImageFilename);
        return made;
    }();
    return metaclass;
}

std::vector<std::string> DPAPMetaclass::fields() const {
    std::vector<std::string> out;
    for (const auto& [field, accessor] : mSelectorsByField) out.push_back(field);
    return out;
}

DMAPDict DPAPMetaclass::dmapValuesForMetaFields(const std::vector<std::string>& fields, const DPAPItem& object) const {
    DMAPDict values;
    for (const std::string& field : fields) {
        auto entry = mSelectorsByField.find(field);
        if (entry != mSelectorsByField.end()) values.values[field] = entry->second(object);
    }
    return values;
}

std::vector<DMAPDict> DPAPMetaclass::dmapValuesForMetaFields(const std::vector<std::string>& fields,
                                                             const std::vector<std::shared_ptr<DPAPItem>>& objects) const {
    std::vector<DMAPDict> out;
    for (const auto& object : objects) out.push_back(dmapValuesForMetaFields(fields, *object));
    return out;
}
