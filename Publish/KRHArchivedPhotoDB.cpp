#include "Publish/KRHArchivedPhotoDB.h"

#include "Publish/KRHFatalStop.h"
#include "Publish/KRHPluginManager.h"

#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cstdint>

KR_DEFINE_CLASS(KRHArchivedPhotoDB, NSObject)

namespace {

constexpr NSStringConstant kPhotosKey{"photos"};
constexpr NSStringConstant kPropertiesKey{"properties"};
constexpr NSStringConstant kBagListKey{"diffBagPersistencePropertyList"};
constexpr NSStringConstant kBagPolicyKey{"diffBagPersistenceResolvePolicy"};
constexpr NSStringConstant kVersionKey{"KRHPublishSetVersionKey"};
constexpr NSStringConstant kUserOrderKey{"KRHPublishSetUserOrderKey"};
constexpr NSStringConstant kSourceUIDKey{"KRHPublicationSourceUIDKey"};
// Asked at every photo added.
const Ref<NSString> &sourceUIDKeyString() {
    static const Ref<NSString> key = kSourceUIDKey.str();
    return key;
}
constexpr NSStringConstant kIsLiveKey{"IsLiveKey"};

KRHPhotoObjectImpl *recordOf(const id &photo) { return kr_cast<KRHPhotoObjectImpl>(photo.get()); }

Ref<KRHDiffBag> bagWithPolicy(NSInteger policy) {
    auto bag = makeRef<KRHDiffBag>();
    bag->setResolvePolicy(policy);
    return bag;
}

}  // namespace

// ---- creation and persistence -------------------------------------------------------------

KRHArchivedPhotoDB::KRHArchivedPhotoDB() : mDiffBag(bagWithPolicy(KRHDiffResolveTwoWayLocalWins)) {}

KRHArchivedPhotoDB::KRHArchivedPhotoDB(const Ref<NSArray> &photos, const Ref<NSDictionary> &properties)
    : KRHArchivedPhotoDB() {
    if (properties) mProperties->addEntriesFromDictionary(properties);
    if (photos)
        for (const auto &p : *photos) mPhotos.push_back(p);
}

Ref<KRHArchivedPhotoDB> KRHArchivedPhotoDB::databaseWithDictionary(const id &dictionary) {
    auto db = makeRef<KRHArchivedPhotoDB>();
    db->loadDictionary(kr_cast<NSDictionary>(dictionary));
    return db;
}

void KRHArchivedPhotoDB::loadDictionary(const Ref<NSDictionary> &stored) {
    auto properties = stored ? kr_cast<NSDictionary>(stored->objectForKey(kPropertiesKey.str())) : nullptr;
    mProperties = NSMutableDictionary::dictionaryWithDictionary(properties);
    auto photos = stored ? kr_cast<NSArray>(stored->objectForKey(kPhotosKey.str())) : nullptr;
    if (photos)
        for (const auto &p : *photos)
            if (auto d = kr_cast<NSDictionary>(p)) mPhotos.push_back(makeRef<KRHPhotoObjectImpl>(d));
    auto list = stored ? kr_cast<NSDictionary>(stored->objectForKey(kBagListKey.str())) : nullptr;
    if (list) {
        auto policy = kr_cast<NSNumber>(stored->objectForKey(kBagPolicyKey.str()));
        mDiffBag = bagWithPolicy(policy ? policy->integerValue() : KRHDiffResolveDistantIsTruth);
        mDiffBag->loadWithPersistencePropertyList(list);
    } else {
        mDiffBag = bagWithPolicy(KRHDiffResolveLocalIsTruth);
        resetDiffBag();
    }
}

Ref<KRHArchivedPhotoDB> KRHArchivedPhotoDB::databaseWithSerializedPropertyListData(const Ref<NSData> &data) {
    id list = data ? NSPropertyListSerialization::propertyListFromData(data, NSPropertyListMutableContainersAndLeaves)
                   : nullptr;
    return databaseWithDictionary(list);
}

Ref<KRHArchivedPhotoDB> KRHArchivedPhotoDB::copy() const {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    return makeRef<KRHArchivedPhotoDB>(NSArray::arrayWithVector(mPhotos), mProperties);
}

Ref<NSDictionary> KRHArchivedPhotoDB::dictionaryToSave() const {
    std::vector<id> photos;
    {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        for (const auto &p : mPhotos)
            if (auto r = recordOf(p)) photos.push_back(r->dictionaryToSave());
    }
    auto out = NSMutableDictionary::dictionary();
    out->setObject(NSArray::arrayWithVector(std::move(photos)), kPhotosKey.str());
    out->setObject(mProperties, kPropertiesKey.str());
    if (auto list = mDiffBag->persistencePropertyList()) out->setObject(list, kBagListKey.str());
    out->setObject(NSNumber::numberWithInteger(mDiffBag->resolvePolicy()), kBagPolicyKey.str());
    return out->copy();
}

Ref<NSData> KRHArchivedPhotoDB::serializedPropertyListData() const {
    return NSPropertyListSerialization::dataFromPropertyList(dictionaryToSave(), NSPropertyListXMLFormat_v1_0);
}

id KRHArchivedPhotoDB::informationForKey(const Ref<NSString> &key) const {
    if (!key) KRHFatalStop("informationForKey: without a key"_ns);
    return mProperties->objectForKey(key);
}

void KRHArchivedPhotoDB::setInformation(const id &value, const Ref<NSString> &key) {
    if (!key) KRHFatalStop("setInformation:forKey: without a key"_ns);
    id before = mProperties->objectForKey(key);
    if (!value) mProperties->removeObjectForKey(key);
    else if (!before || !before->isEqual(value)) mProperties->setObject(value, key);
}

// ---- lookups --------------------------------------------------------------------------------

// Asked for every photo added: the properties mostly hold it already, and
// are looked into with the key's hash kept.
Ref<NSString> KRHArchivedPhotoDB::UID() {
    static const NSUInteger keyHash = KRHPublicationUIDKeyString()->hash();
    if (auto uid = kr_cast<NSString>(mProperties->storedObjectForKey(KRHPublicationUIDKeyString(), keyHash))) return uid;
    return publicationUID(id(this));
}

Ref<NSString> KRHArchivedPhotoDB::readableName() { return publicationName(id(this)); }

void KRHArchivedPhotoDB::setReadableName(const Ref<NSString> &name) { setInformation(name, KRHPublishSetNameKey.str()); }

id KRHArchivedPhotoDB::photoShare() const { return mPhotoAlbum ? mPhotoAlbum->photoShare() : nullptr; }

NSUInteger KRHArchivedPhotoDB::photoCount() const {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    return mPhotos.size();
}

Ref<NSArray> KRHArchivedPhotoDB::allPhotos() {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    return NSArray::arrayWithVector(mPhotos);
}

std::vector<id> KRHArchivedPhotoDB::photoList() {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    return mPhotos;
}

// Read under the list's lock, without a copy of the list: a record's UID is
// only read.
Ref<NSArray> KRHArchivedPhotoDB::orderedPhotoUIDs() {
    std::vector<id> uids;
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    uids.reserve(mPhotos.size());
    for (const auto &p : mPhotos)
        if (auto r = recordOf(p))
            if (auto uid = r->UID()) uids.push_back(std::move(uid));
    return NSArray::arrayWithVector(std::move(uids));
}

Ref<NSDictionary> KRHArchivedPhotoDB::allPhotosByUID() {
    auto photos = allPhotos();
    auto out = NSMutableDictionary::dictionaryWithCapacity(photos->count());
    for (const auto &p : *photos)
        if (auto r = recordOf(p))
            if (auto uid = r->UID()) out->setObject(p, uid);
    return out;
}

bool KRHArchivedPhotoDB::sameUID(const Ref<NSString> &a, const Ref<NSString> &b) const {
    if (!a || !b) return false;
    return mUIDsAreCaseInsensitive ? a->caseInsensitiveCompare(b) == NSOrderedSame : a->isEqualToString(b);
}

namespace {

Ref<NSString> positionKey(const Ref<NSString> &uid, bool ignoreCase) { return ignoreCase ? uid->uppercaseString() : uid; }

}  // namespace

void KRHArchivedPhotoDB::UIDPositions::clear() {
    mSlots.clear();
    mCount = 0;
    mKeyAt.clear();
    mNext = 0;
}

// The slot holding the key, else the free slot where it belongs.
size_t KRHArchivedPhotoDB::UIDPositions::slotFor(const Ref<NSString> &key, NSUInteger hash) const {
    const size_t mask = mSlots.size() - 1;
    for (size_t i = size_t(hash * 0x9E3779B97F4A7C15u) & mask;; i = (i + 1) & mask) {
        const Slot &slot = mSlots[i];
        if (!slot.key || (slot.hash == hash && slot.key->utf16() == key->utf16())) return i;
    }
}

void KRHArchivedPhotoDB::UIDPositions::grow() {
    std::vector<Slot> old(std::max<size_t>(16, mSlots.size() * 2));
    old.swap(mSlots);
    for (Slot &slot : old)
        if (slot.key) mSlots[slotFor(slot.key, slot.hash)] = std::move(slot);
}

void KRHArchivedPhotoDB::UIDPositions::add(const Ref<NSString> &key, size_t position) {
    if ((mCount + 1) * 2 > mSlots.size()) grow();
    Ref<NSString> kept = key->copy();  // a mutable key changing later cannot move it
    const NSUInteger hash = kept->hash();
    Slot &slot = mSlots[slotFor(kept, hash)];
    if (slot.key) return;
    if (mKeyAt.size() <= position) mKeyAt.resize(position + 1);
    mKeyAt[position] = kept.get();
    slot = {hash, std::move(kept), position};
    ++mCount;
}

// A key equal to the one held for the position after the last found is
// held for that position alone: the table would answer the same.
size_t KRHArchivedPhotoDB::UIDPositions::find(const Ref<NSString> &key) {
    if (mSlots.empty()) return SIZE_MAX;
    const NSString *held = mNext < mKeyAt.size() ? mKeyAt[mNext] : nullptr;
    if (held && (held == key.get() || held->utf16() == key->utf16())) return mNext++;
    const Slot &slot = mSlots[slotFor(key, key->hash())];
    if (!slot.key) return SIZE_MAX;
    mNext = slot.position + 1;
    return slot.position;
}

void KRHArchivedPhotoDB::indexUIDs() const {
    mUIDPositions.clear();
    mUIDPositionsIgnoreCase = mUIDsAreCaseInsensitive;
    for (size_t i = 0; i < mPhotos.size(); ++i)
        if (auto r = recordOf(mPhotos[i]))
            if (auto uid = r->UID()) mUIDPositions.add(positionKey(uid, mUIDsAreCaseInsensitive), i);
}

// The index answers when the photo it names still has the UID; otherwise
// (photos moved, came or went, or a UID changed) the list is walked, and a
// photo found that way makes a new index.
id KRHArchivedPhotoDB::photoWithUID(const Ref<NSString> &uid) {
    if (!uid) return nullptr;
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    auto matches = [&](size_t i) {
        auto r = recordOf(mPhotos[i]);
        return r && sameUID(r->UID(), uid);
    };
    if (mUIDPositionsIgnoreCase == mUIDsAreCaseInsensitive) {
        const size_t at = mUIDPositions.find(positionKey(uid, mUIDsAreCaseInsensitive));
        if (at < mPhotos.size() && matches(at)) return mPhotos[at];
    }
    for (size_t i = 0; i < mPhotos.size(); ++i) {
        if (!matches(i)) continue;
        indexUIDs();
        return mPhotos[i];
    }
    return nullptr;
}

id KRHArchivedPhotoDB::photoWithPublicationUID(const Ref<NSString> &uid) {
    auto photos = allPhotos();
    for (const auto &p : *photos)
        if (auto r = recordOf(p); r && sameUID(r->publicationUID(), uid)) return p;
    return nullptr;
}

NSUInteger KRHArchivedPhotoDB::indexOfPhoto(const id &photo) const {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    auto it = std::find(mPhotos.begin(), mPhotos.end(), photo);
    return it == mPhotos.end() ? NSNotFound : NSUInteger(it - mPhotos.begin());
}

id KRHArchivedPhotoDB::photoAtIndex(NSUInteger index) const {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    return index < mPhotos.size() ? mPhotos[index] : nullptr;
}

id KRHArchivedPhotoDB::photoWithFilepath(const Ref<NSString> &path) {
    auto photos = allPhotos();
    for (const auto &p : *photos)
        if (auto r = recordOf(p); r && path && r->imageFilePath() && r->imageFilePath()->isEqualToString(path)) return p;
    return nullptr;
}

id KRHArchivedPhotoDB::neighbour(const id &photo, bool loop, int step) {
    auto photos = allPhotos();
    NSUInteger count = photos->count();
    NSUInteger at = NSNotFound;
    for (NSUInteger i = 0; i < count; ++i)
        if (photos->objectAtIndex(i) == photo) at = i;
    if (at == NSNotFound) return nullptr;
    if (step > 0 && at + 1 < count) return photos->objectAtIndex(at + 1);
    if (step < 0 && at > 0) return photos->objectAtIndex(at - 1);
    return loop ? photos->objectAtIndex(step > 0 ? 0 : count - 1) : nullptr;
}

id KRHArchivedPhotoDB::nextPhoto(const id &photo, bool loop) { return neighbour(photo, loop, 1); }

id KRHArchivedPhotoDB::previousPhoto(const id &photo, bool loop) { return neighbour(photo, loop, -1); }

KRHAlbumContentsDelegate *KRHArchivedPhotoDB::albumContentsDelegate() const {
    return mPhotoAlbum ? mPhotoAlbum->albumContentsDelegate() : nullptr;
}

KRHAlbumUpdateDelegate *KRHArchivedPhotoDB::updateDelegate() const {
    return mPhotoAlbum ? mPhotoAlbum->updateDelegate() : nullptr;
}

Ref<NSString> KRHArchivedPhotoDB::ensureOriginalForPhoto(const id &photo) {
    auto r = recordOf(photo);
    if (!r) return nullptr;
    if (auto delegate = albumContentsDelegate()) return delegate->ensureOriginalForPhotoWithUID(r->UID());
    return r->imageFilePath();
}

NSSize KRHArchivedPhotoDB::sizeOfPhoto(const id &photo) {
    auto r = recordOf(photo);
    auto delegate = albumContentsDelegate();
    return r && delegate ? delegate->sizeOfPhotoWithUID(r->UID()) : NSZeroSize;
}

Ref<TBPhotoRefImpl> KRHArchivedPhotoDB::refForPhoto(const id &photo, uint32_t format, int quality,
                                                    NSUInteger maxDimensions) {
    auto r = recordOf(photo);
    if (!r) return nullptr;
    Ref<TBPhotoRefImpl> ref;
    if (auto delegate = albumContentsDelegate())
        ref = delegate->refForPhotoWithUID(r->UID(), format, quality, maxDimensions);
    return ref ? ref : r->photoRef();
}

id KRHArchivedPhotoDB::prepareSpriteForPhotos(const Ref<NSArray> &photos, float qualityValue,
                                              NSUInteger maxDimensions) {
    auto delegate = albumContentsDelegate();
    if (!delegate) return nullptr;
    auto uids = NSMutableArray::array();
    if (photos)
        for (const id &photo : *photos)
            if (auto r = recordOf(photo); r && r->UID()) uids->addObject(r->UID());
    return delegate->prepareSpriteForUIDs(uids, qualityValue, maxDimensions);
}

void KRHArchivedPhotoDB::setPublishServerSetUID(const Ref<NSString> &directoryName) {
    if (!directoryName) return;
    setInformation(directoryName, "KRHPublishServerSetUIDKey"_ns);
    KRHNimboUtilsProtocol *utilities = KRHNimboUtils(KRHPluginManager::classNimboUtils());
    auto url = utilities ? utilities->downloadURLForAlbumNamed(directoryName) : nullptr;
    if (url) setInformation(url->absoluteString(), "KRHSubscribeURLKey"_ns);
    if (mPhotoAlbum) mPhotoAlbum->setRemoteDirectory(directoryName);
}

// ---- changes ----------------------------------------------------------------------------------

Ref<NSDictionary> KRHArchivedPhotoDB::initialPropertiesFor(KRHPhotoObjectImpl *r, const Ref<NSString> &publicationUID) {
    auto initial = NSMutableDictionary::dictionary();
    initial->setObject(publicationUID, "TBPhotoUID"_ns);
    if (id source = r->informationForKey(kSourceUIDKey.str())) initial->setObject(source, kSourceUIDKey.str());
    if (id roll = r->informationForKey("TBPhotoRollID"_ns)) initial->setObject(roll, "TBPhotoRollID"_ns);
    auto original = kr_cast<NSString>(r->informationForKey("KRHPublishPhotoOriginalFilename"_ns));
    id uploadPath = original ? id(original->stringByDeletingPathExtension())
                             : r->informationForKey("KRHPublishPhotoUploadPath"_ns);
    if (uploadPath) initial->setObject(uploadPath, "KRHPublishPhotoUploadPath"_ns);
    if (id originalPath = r->informationForKey("KRHPublishPhotoOriginalImagePath"_ns)) {
        initial->setObject(originalPath, "KRHPublishPhotoOriginalImagePath"_ns);
        if (original) initial->setObject(original, "KRHPublishPhotoOriginalFilename"_ns);
    }
    if (r->isMovie()) initial->setObject(NSNumber::numberWithBool(true), "KRHPublishPhotoIsMovie"_ns);
    return initial;
}

// A new library photo for the record; its movie flag is copied onto the record.
Ref<NSString> KRHArchivedPhotoDB::createLibraryPhoto(KRHPhotoObjectImpl *r, const Ref<NSDictionary> &initial) {
    auto delegate = albumContentsDelegate();
    auto uid = delegate ? delegate->createNewPhotoWithInitialProperties(initial) : nullptr;
    if (!uid) return nullptr;
    auto library = delegate->allPropertiesForPhotoWithUID(uid);
    if (id movie = library ? library->objectForKey("TBPhotoIsMovie"_ns) : nullptr)
        r->setInformation(movie, "KRHPublishPhotoIsMovie"_ns);
    return uid;
}

void KRHArchivedPhotoDB::link(const id &photo) {
    if (auto r = recordOf(photo)) r->setPhotoAlbum(mPhotoAlbum);
}

void KRHArchivedPhotoDB::addPhoto(const id &photo) {
    auto r = recordOf(photo);
    if (!r) return;
    UID();
    auto publicationUID = kr_cast<NSString>(r->informationForKey(KRHPublicationUIDKeyString()));
    if (mPhotoAlbum && publicationUID)
        if (auto uid = createLibraryPhoto(r, initialPropertiesFor(r, publicationUID))) r->setUID(uid);
    link(photo);
    {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        mPhotos.push_back(photo);
    }
    auto albumSource = kr_cast<NSString>(informationForKey(sourceUIDKeyString()));
    if (sameUID(r->sourceUID(), albumSource)) return;
    mDiffBag->notifyThatLocalResource(r->UID(), KRHDiffStateAdded);
}

void KRHArchivedPhotoDB::insertPhoto(const id &photo, NSUInteger index) {
    auto r = recordOf(photo);
    if (!r) return;
    Ref<NSString> uid;
    if (mPhotoAlbum && r->informationForKey(KRHPublicationUIDKey.str())) uid = createLibraryPhoto(r, nullptr);
    else uid = uuidString();
    r->setUID(uid);
    link(photo);
    {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        mPhotos.insert(mPhotos.begin() + std::min<NSUInteger>(index, mPhotos.size()), photo);
    }
    mDiffBag->notifyThatLocalResource(r->UID(), KRHDiffStateAdded);
}

void KRHArchivedPhotoDB::removePhoto(const id &photo) {
    auto r = recordOf(photo);
    if (!r) return;
    {
        std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
        mPhotos.erase(std::remove(mPhotos.begin(), mPhotos.end(), photo), mPhotos.end());
    }
    if (auto delegate = albumContentsDelegate()) delegate->deleteOldPhotoWithUID(r->UID());
    mDiffBag->notifyThatLocalResource(r->publicationUID(), KRHDiffStateDeleted);
}

void KRHArchivedPhotoDB::removePhotoAtIndex(NSUInteger index) {
    if (id photo = photoAtIndex(index)) removePhoto(photo);
}

void KRHArchivedPhotoDB::removePhotoWithPublicationUID(const Ref<NSString> &uid) {
    if (id photo = photoWithPublicationUID(uid)) removePhoto(photo);
    mDiffBag->removeLinkForResouce(uid);
}

void KRHArchivedPhotoDB::replacePhototAtIndex(NSUInteger index, const id &photo) {
    removePhotoAtIndex(index);
    insertPhoto(photo, index);
}

void KRHArchivedPhotoDB::removeAllPhotos() {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    mPhotos.clear();
}

void KRHArchivedPhotoDB::movePhotoAtIndex(NSUInteger from, NSUInteger to) {
    std::lock_guard<std::recursive_mutex> g(mPhotoListLock);
    if (from < mPhotos.size() && to < mPhotos.size()) std::swap(mPhotos[from], mPhotos[to]);
}

void KRHArchivedPhotoDB::movePhotosAtIndexes(const Ref<NSArray> &, NSUInteger) {
    KRHFatalStop("movePhotosAtIndexes:toIndex: is not supported"_ns);
}

void KRHArchivedPhotoDB::updatePhotosOrder(bool byPublicationUID) {
    auto order = kr_cast<NSString>(informationForKey(kUserOrderKey.str()));
    if (!order) return;
    if (mUIDsAreCaseInsensitive) order = order->uppercaseString();
    auto remaining = NSMutableDictionary::dictionaryWithDictionary(byPublicationUID ? allPhotosByPublicationUID(id(this))
                                                                                    : allPhotosByUID());
    auto ids = order->componentsSeparatedByString(","_ns);
    NSUInteger misses = 0;
    for (NSUInteger i = 0; i < ids->count(); ++i) {
        id key = ids->objectAtIndex(i);
        id photo = remaining->objectForKey(key);
        if (!photo) {
            ++misses;
            continue;
        }
        NSUInteger at = indexOfPhoto(photo), wanted = i - misses;
        if (at != NSNotFound && at != wanted) movePhotoAtIndex(at, wanted);
        remaining->removeObjectForKey(key);
    }
}

Ref<NSString> KRHDownloadableURLString(const Ref<NSString> &urlString) {
    if (!urlString) return nullptr;
    auto url = urlString;
    if (url->hasPrefix("feed"_ns)) url = "http"_ns->stringByAppendingString(url->substringFromIndex(4));
    if (url->hasPrefix("wpp"_ns)) url = "http"_ns->stringByAppendingString(url->substringFromIndex(3));
    return url;
}

bool KRHArchivedPhotoDB::loadPhotos(const Ref<NSArray> &elements, KRHPublishServicePhotoReader *service,
                                    const Ref<NSString> &downloadedAtURL) {
    try {
        auto url = KRHDownloadableURLString(downloadedAtURL);
        mProperties->removeAllObjects();
        removeAllPhotos();
        if (service) setInformation(service->serviceKey(), "KRHPublicationServiceKey"_ns);
        setInformation(KRHPublishedSetType.str(), KRHPublicationTypeKey.str());
        if (!elements || !service) return true;
        for (const auto &e : *elements) {
            auto element = kr_cast<NSXMLElement>(e);
            auto properties = element ? service->photoPropertiesFromXML(element, url) : nullptr;
            if (!properties) continue;
            auto record = makeRef<KRHPhotoObjectImpl>();
            record->updateInformation(properties);
            addPhoto(record);
        }
        return true;
    } catch (const NSExceptionError &) {
        return false;
    }
}

// ---- versions, sessions and the diff bag -----------------------------------------------------

Ref<NSNumber> KRHArchivedPhotoDB::version() {
    if (!kr_cast<NSNumber>(informationForKey(kVersionKey.str()))) bumpVersion();
    return kr_cast<NSNumber>(informationForKey(kVersionKey.str()));
}

void KRHArchivedPhotoDB::setVersion(const Ref<NSNumber> &version) { setInformation(version, kVersionKey.str()); }

void KRHArchivedPhotoDB::bumpVersion() {
    auto stored = kr_cast<NSNumber>(informationForKey(kVersionKey.str()));
    setVersion(NSNumber::numberWithUnsignedLongLong(stored ? stored->unsignedLongLongValue() + 1 : 1));
}

void KRHArchivedPhotoDB::beginChangeSession() {
    if (auto d = updateDelegate()) d->beginChangeSession();
}

void KRHArchivedPhotoDB::endChangeSession() {
    if (auto d = updateDelegate()) d->endChangeSession();
}

void KRHArchivedPhotoDB::prepareToSync() {
    if (mPhotoAlbum) mPhotoAlbum->prepareToSync();
}

bool KRHArchivedPhotoDB::isLive() const {
    auto flag = kr_cast<NSNumber>(informationForKey(kIsLiveKey.str()));
    return flag && flag->boolValue();
}

void KRHArchivedPhotoDB::setIsLive(bool live) { setInformation(NSNumber::numberWithBool(live), kIsLiveKey.str()); }

void KRHArchivedPhotoDB::setDiffBag(const Ref<KRHDiffBag> &bag) {
    if (bag != mDiffBag) mDiffBag = bag;
}

void KRHArchivedPhotoDB::resetDiffBag() {
    auto photos = allPhotos();
    for (const auto &p : *photos)
        if (auto r = recordOf(p)) mDiffBag->notifyThatLocalResource(r->UID(), KRHDiffStateNone);
}

void KRHArchivedPhotoDB::markDiffBagChangedToState(NSInteger state, const id &photo) {
    if (auto r = recordOf(photo)) mDiffBag->notifyThatLocalResource(r->UID(), state);
}

void KRHArchivedPhotoDB::markDiffBagChangedToStateForDistantPhotoObject(NSInteger state, const id &photo) {
    if (auto r = recordOf(photo)) mDiffBag->notifyThatDistantResource(r->UID(), state);
}
