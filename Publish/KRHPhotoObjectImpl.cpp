#include "Publish/KRHPhotoObjectImpl.h"

#include "Publish/KRHFatalStop.h"
#include "Publish/KRHPublicationProperties.h"

#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <typeinfo>

KR_DEFINE_CLASS(KRHPhotoObjectImpl, NSObject)

namespace {

struct KeyPair {
    std::string_view facade, record;
};

// Facade key -> record key. The facade's "comments" is the record's title and
// its "description" the record's comments.
const KeyPair kKeyMap[] = {
    {"TBPhotoReadOnly", "KRHPublishPhotoReadOnlyKey"},
    {"TBPhotoKeywords", "KRHPublishPhotoKeywordsKey"},
    {"TBPhotoIsMovie", "KRHPublishPhotoIsMovie"},
    {"TBPhotoPeople", "KRHPublishPhotoPeopleKey"},
    {"TBPhotoComments", "KRHPublishPhotoTitleKey"},
    {"TBPhotoDescription", "KRHPublishPhotoCommentsKey"},
    {"TBPhotoRanking", "KRHPublishPhotoRanking"},
    {"TBPhotoDate", "KRHPublishPhotoDate"},
    {"TBPhotoRollID", "KRHPublishPhotoRollID"},
    {"TBPhotoGeoLatitude", "KRHPublishPhotoLatitudeKey"},
    {"TBPhotoGeoLongitude", "KRHPublishPhotoLongitudeKey"},
    {"TBPhotoGeoRadius", "KRHPublishPhotoLocationRadiusKey"},
    {"TBPhotoPublishDate", "KRHPublishLatestDateKey"},
};
// Only when taking the library photo's properties, and only once.
const KeyPair kSourceKey = {"TBPhotoSourceUID", "KRHPublicationSourceUIDKey"};

// The distant URLs a record stores and what the facade calls them.
struct URLNotice {
    std::string_view record;
    const char *facade;
    bool previewFlag;
};
const URLNotice kURLNotices[] = {
    {"KRHPublishPhotoPreviewURLKey", "TBPhotoDistantThumbnailURLKey", true},
    {"KRHPublishPhotoURLKey", "TBPhotoDistantImageURLKey", false},
    {"KRHPublishPhotoLinkURLKey", "TBPhotoDistantLinkURLKey", false},
};

// Key names are ASCII: compared unit by unit, without making a UTF-8 copy.
bool is(const Ref<NSString> &key, std::string_view name) {
    if (!key) return false;
    const std::u16string &units = key->utf16();
    const size_t n = name.size();
    if (units.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (units[i] != char16_t(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

const char *recordKeyFor(const Ref<NSString> &facadeKey) {
    for (const auto &k : kKeyMap)
        if (is(facadeKey, k.facade)) return k.record.data();
    return nullptr;
}

const char *facadeKeyFor(const Ref<NSString> &recordKey) {
    for (const auto &k : kKeyMap)
        if (is(recordKey, k.record)) return k.facade.data();
    return nullptr;
}

Ref<NSString> K(const char *s) { return NSString::stringWithUTF8String(s); }

// The keys every lookup of identity and versions names, made once with
// their hashes (these lookups run for every photo of a sync).
struct HashedKey {
    Ref<NSString> name;
    NSUInteger hash;
    explicit HashedKey(const Ref<NSString> &key) : name(key), hash(key->hash()) {}
    operator const Ref<NSString> &() const { return name; }
};
const HashedKey &uidKey() {
    static const HashedKey key("KRHPhotoUIDKey"_ns);
    return key;
}
const HashedKey &publicationUIDKey() {
    static const HashedKey key(KRHPublicationUIDKeyString());
    return key;
}
const HashedKey &sourceUIDKey() {
    static const HashedKey key("KRHPublicationSourceUIDKey"_ns);
    return key;
}
const HashedKey &contentVersionKey() {
    static const HashedKey key("KRHContentVersionKey"_ns);
    return key;
}
const HashedKey &propertiesVersionKey() {
    static const HashedKey key("KRHPropertiesVersionKey"_ns);
    return key;
}

// The value as a T, nil when it is none; a value of exactly that class is
// told by its type.
template <class T>
Ref<T> as(const id &value) {
    return Ref<T>(kr_exact_or_cast<T>(value.get()));
}

bool flagValue(const id &value) {
    auto n = kr_cast<NSNumber>(value);
    return n && n->boolValue();
}

}  // namespace

// A record is told by its type; other objects pay for the cast.
KRHPhotoObjectProtocol *KRHPhotoObject(const id &object) {
    NSObject *o = object.get();
    if (o && typeid(*o) == typeid(KRHPhotoObjectImpl)) return static_cast<KRHPhotoObjectImpl *>(o);
    return dynamic_cast<KRHPhotoObjectProtocol *>(o);
}

KRHPhotoObjectImpl::KRHPhotoObjectImpl(const id &dictionary) {
    if (auto d = kr_cast<NSDictionary>(dictionary)) mProperties = NSMutableDictionary::dictionaryWithDictionary(d);
}

struct KRHPhotoObjectImpl::Holding {};

// Made holding the dictionary: no empty one is made first to be replaced.
Ref<KRHPhotoObjectImpl> KRHPhotoObjectImpl::recordHolding(const Ref<NSMutableDictionary> &properties) {
    if (!properties) return makeRef<KRHPhotoObjectImpl>();
    return makeRef<KRHPhotoObjectImpl>(Holding{}, properties);
}

Ref<NSMutableDictionary> KRHPhotoObjectImpl::informationDictionary() const {
    std::lock_guard<std::mutex> g(mPropertiesLock);
    mHandedOut = true;
    forgetKept();
    return mProperties;
}

Ref<NSMutableDictionary> KRHPhotoObjectImpl::dictionaryToSave() const {
    std::lock_guard<std::mutex> g(mPropertiesLock);
    return mProperties->mutableCopy();
}

id KRHPhotoObjectImpl::stored(const Ref<NSString> &key) const {
    std::lock_guard<std::mutex> g(mPropertiesLock);
    return mProperties->objectForKey(key);
}

id KRHPhotoObjectImpl::stored(const Ref<NSString> &key, NSUInteger keyHash) const {
    std::lock_guard<std::mutex> g(mPropertiesLock);
    return mProperties->storedObjectForKey(key, keyHash);
}

bool KRHPhotoObjectImpl::storedFlag(const char *key) const { return flagValue(stored(K(key))); }

// Both identifiers are read at once: a sync asks for one and then the other.
const id &KRHPhotoObjectImpl::keptIdentity(bool publication) const {
    if (!mKept.identityValid) {
        const id &uid = mProperties->storedObjectForKey(uidKey().name, uidKey().hash);
        const id &publicationUID = mProperties->storedObjectForKey(publicationUIDKey().name, publicationUIDKey().hash);
        if (mHandedOut) return publication ? publicationUID : uid;
        mKept.uid = uid;
        mKept.publicationUID = publicationUID;
        const NSObject *text = publicationUID.get();
        if (text && typeid(*text) == typeid(NSString)) mKept.publicationUIDHash = static_cast<const NSString *>(text)->hash();
        mKept.identityValid = true;
    }
    return publication ? mKept.publicationUID : mKept.uid;
}

id KRHPhotoObjectImpl::informationForKey(const Ref<NSString> &key) {
    if (!key) KRHFatalStop("informationForKey: without a key"_ns);
    if (key == uidKey().name || key == publicationUIDKey().name) {  // the key objects themselves
        std::lock_guard<std::mutex> g(mPropertiesLock);
        return keptIdentity(key == publicationUIDKey().name);
    }
    const char *mapped = recordKeyFor(key);
    return stored(mapped ? K(mapped) : key);
}

KRHAlbumContentsDelegate *KRHPhotoObjectImpl::contentsDelegate() const {
    return mPhotoAlbum ? mPhotoAlbum->albumContentsDelegate() : nullptr;
}

void KRHPhotoObjectImpl::tellDelegate(const Ref<NSDictionary> &notice) {
    if (auto delegate = contentsDelegate()) delegate->updatePropertiesForPhotoWithUID(notice, UID());
}

// A record that no album's contents delegate hears of has nobody to tell:
// the value is only stored.
void KRHPhotoObjectImpl::setInformation(const id &value, const Ref<NSString> &key) {
    if (contentsDelegate()) setInformation(value, key, true);
    else store(value, key);
}

id KRHPhotoObjectImpl::store(const id &value, const Ref<NSString> &key) {
    if (!key) KRHFatalStop("setInformation:forKey: without a key"_ns);
    std::lock_guard<std::mutex> g(mPropertiesLock);
    forgetKept();
    id before = mProperties->objectForKey(key);
    if (!value) mProperties->removeObjectForKey(key);
    else if (!before || !before->isEqual(value)) mProperties->setObject(value, key);
    return mProperties->objectForKey(key);
}

Ref<NSDictionary> KRHPhotoObjectImpl::setInformation(const id &value, const Ref<NSString> &key, bool notify) {
    id now = store(value, key);
    auto notice = NSMutableDictionary::dictionary();
    bool isURL = false;
    for (const auto &u : kURLNotices) {
        if (!is(key, u.record)) continue;
        isURL = true;
        if (!now) break;
        if (u.previewFlag) notice->setObject(NSNumber::numberWithBool(true), K("TBPhotoDistantPreviewIsAvailable"));
        notice->setObject(now, K(u.facade));
    }
    if (!isURL) {
        const char *facade = facadeKeyFor(key);
        id told = facade ? now : informationForKey(key);
        if (told) notice->setObject(told, facade ? K(facade) : key);
    }
    if (notify) tellDelegate(notice);
    return notice;
}

void KRHPhotoObjectImpl::updateInformation(const Ref<NSDictionary> &information) {
    if (!information) return;
    auto merged = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : information->entries())
        if (auto k = kr_cast<NSString>(key)) merged->addEntriesFromDictionary(setInformation(value, k, false));
    tellDelegate(merged);
}

void KRHPhotoObjectImpl::remapTBPubSubKeysToKRHKeys() {
    auto delegate = contentsDelegate();
    auto library = delegate ? delegate->allPropertiesForPhotoWithUID(UID()) : nullptr;
    if (!library) return;
    std::lock_guard<std::mutex> g(mPropertiesLock);
    forgetKept();
    for (const auto &[key, value] : library->entries()) {
        auto k = kr_cast<NSString>(key);
        if (!k) continue;
        if (is(k, kSourceKey.facade)) {
            if (!mProperties->objectForKey(K(kSourceKey.record.data()))) mProperties->setObject(value, K(kSourceKey.record.data()));
            continue;
        }
        const char *mapped = recordKeyFor(k);
        mProperties->setObject(value, mapped ? K(mapped) : k);
    }
}

void KRHPhotoObjectImpl::updatePublishPhotoInformationFromPhoto(const Ref<KRHPhotoObjectImpl> &photo) {
    if (photo) updateInformation(photo->dictionaryToSave());  // read: its own dictionary is not handed out
}

// ---- identity ----------------------------------------------------------------------------

Ref<NSString> KRHPhotoObjectImpl::UID() {
    std::lock_guard<std::mutex> g(mPropertiesLock);
    return as<NSString>(keptIdentity(false));
}

void KRHPhotoObjectImpl::setUID(const Ref<NSString> &uid) { setInformation(uid, uidKey()); }

Ref<NSString> KRHPhotoObjectImpl::publicationUID() { return publicationUID(nullptr); }

Ref<NSString> KRHPhotoObjectImpl::publicationUID(NSUInteger *hash) {
    {
        std::lock_guard<std::mutex> g(mPropertiesLock);
        if (auto uid = as<NSString>(keptIdentity(true))) {
            if (hash) *hash = mKept.identityValid && mKept.publicationUIDHash ? mKept.publicationUIDHash : uid->hash();
            return uid;
        }
    }
    auto uid = UID();
    if (uid) setPublicationUID(uid);
    if (uid && hash) *hash = uid->hash();
    return uid;
}

void KRHPhotoObjectImpl::setPublicationUID(const Ref<NSString> &uid) { setInformation(uid, KRHPublicationUIDKeyString()); }

Ref<NSString> KRHPhotoObjectImpl::sourceUID() { return as<NSString>(stored(sourceUIDKey().name, sourceUIDKey().hash)); }

bool KRHPhotoObjectImpl::isEqual(const id &other) const {
    auto record = kr_cast<KRHPhotoObjectImpl>(other);
    if (!record) return false;
    auto mine = kr_cast<NSString>(stored(uidKey()));
    auto theirs = kr_cast<NSString>(record->stored(uidKey()));
    return mine && theirs && mine->isEqualToString(theirs);
}

NSUInteger KRHPhotoObjectImpl::hash() const {
    auto mine = kr_cast<NSString>(stored(uidKey()));
    return mine ? mine->hash() : 0;
}

Ref<NSString> KRHPhotoObjectImpl::description() const {
    auto self = const_cast<KRHPhotoObjectImpl *>(this);
    return NSObject::description()->stringByAppendingString(
        NSString::stringWithFormat(" UID: %@ - PublicationUID: %@"_ns, self->UID(), self->publicationUID()));
}

// ---- the library photo -----------------------------------------------------------------------

id KRHPhotoObjectImpl::libraryValue(const char *facadeKey) {
    auto delegate = contentsDelegate();
    auto library = delegate ? delegate->allPropertiesForPhotoWithUID(UID()) : nullptr;
    return library ? library->objectForKey(K(facadeKey)) : nullptr;
}

Ref<NSString> KRHPhotoObjectImpl::imageFilePath() { return kr_cast<NSString>(libraryValue("TBPhotoLocalPath")); }

Ref<TBPhotoRefImpl> KRHPhotoObjectImpl::photoRef() {
    auto ref = makeRef<TBPhotoRefImpl>(UID());
    if (auto delegate = contentsDelegate()) ref->setImageSize(delegate->sizeOfPhotoWithUID(UID()));
    ref->setPath(imageFilePath());
    return ref;
}

Ref<NSString> KRHPhotoObjectImpl::thumbnailFilePath() {
    return kr_cast<NSString>(libraryValue("TBPhotoThumbnailLocalPath"));
}

Ref<NSString> KRHPhotoObjectImpl::originalFilePath() {
    return kr_cast<NSString>(libraryValue("TBPhotoOriginalLocalPath"));
}

id KRHPhotoObjectImpl::keywords() { return libraryValue("TBPhotoKeywords"); }

bool KRHPhotoObjectImpl::isMovie() {
    if (id own = stored("KRHPublishPhotoIsMovie"_ns)) return flagValue(own);
    return flagValue(libraryValue("TBPhotoIsMovie"));
}

float KRHPhotoObjectImpl::movieDuration() {
    id value = stored("TBPhotoMovieDuration"_ns);
    if (!value) value = libraryValue("TBPhotoMovieDuration");
    auto n = kr_cast<NSNumber>(value);
    return n ? float(n->doubleValue()) : 0.0f;
}

// ---- transfers ------------------------------------------------------------------------------

bool KRHPhotoObjectImpl::originalIsNeeded() {
    if (mPhotoAlbum && mPhotoAlbum->subscribeToPreviewsOnly()) return false;
    return storedFlag("KRHPhotoObjectMustDownloadOriginalImage");
}

bool KRHPhotoObjectImpl::imageIsNeeded() {
    if (mPhotoAlbum && mPhotoAlbum->subscribeToPreviewsOnly()) return false;
    return storedFlag("KRHPhotoObjectMustDownloadFullImage");
}

bool KRHPhotoObjectImpl::thumbnailIsNeeded() { return storedFlag("KRHPhotoObjectMustDownloadPreviewImage"); }

void KRHPhotoObjectImpl::noticeAvailability(const char *flagKey, bool available, const char *widthKey,
                                            const char *heightKey) {
    auto notice = NSMutableDictionary::dictionary();
    notice->setObject(NSNumber::numberWithBool(available), K(flagKey));
    for (const char *key : {"KRHPublicationSourceUIDKey", widthKey, heightKey})
        if (id value = stored(K(key))) notice->setObject(value, K(key));
    tellDelegate(notice);
}

void KRHPhotoObjectImpl::setOriginalIsAvailable(bool available) {
    noticeAvailability("TBPhotoLocalOriginalIsUpdated", available, "KRHPublishPhotoWidthKey", "KRHPublishPhotoHeightKey");
}

void KRHPhotoObjectImpl::setFileIsAvailable(bool available) {
    noticeAvailability("TBPhotoLocalFileIsUpdated", available, "KRHPublishPhotoWidthKey", "KRHPublishPhotoHeightKey");
}

void KRHPhotoObjectImpl::setPreviewIsAvailable(bool available) {
    noticeAvailability("TBPhotoLocalPreviewIsUpdated", available, "KRHPublishPhotoPreviewWidthKey",
                       "KRHPublishPhotoPreviewHeightKey");
}

// ---- versions -------------------------------------------------------------------------------

Ref<NSNumber> KRHPhotoObjectImpl::version(const Ref<NSString> &key) {
    if (auto n = kr_cast<NSNumber>(stored(key))) return n;
    auto first = NSNumber::numberWithUnsignedLongLong(1);
    setInformation(first, key);
    return first;
}

void KRHPhotoObjectImpl::bumpVersion(const Ref<NSString> &key) {
    auto n = kr_cast<NSNumber>(stored(key));
    unsigned long long v = n ? n->unsignedLongLongValue() : 0;
    if (v < std::numeric_limits<unsigned long long>::max()) ++v;
    setInformation(NSNumber::numberWithUnsignedLongLong(v), key);
}

Ref<NSNumber> KRHPhotoObjectImpl::contentVersion() { return version(contentVersionKey()); }

void KRHPhotoObjectImpl::setContentVersion(const Ref<NSNumber> &v) {
    if (v) setInformation(v, contentVersionKey());
}

void KRHPhotoObjectImpl::bumpContentVersion() {
    if (!storedFlag("KRHPublishPhotoReadOnlyKey")) bumpVersion(contentVersionKey());
}

Ref<NSNumber> KRHPhotoObjectImpl::propertiesVersion() { return version(propertiesVersionKey()); }

void KRHPhotoObjectImpl::setPropertiesVersion(const Ref<NSNumber> &v) {
    if (v) setInformation(v, propertiesVersionKey());
}

void KRHPhotoObjectImpl::bumpPropertiesVersion() { bumpVersion(propertiesVersionKey()); }

// Read under one lock while both versions are there (a missing one is
// stored first, which the calls do); what is read so is kept.
KRHPhotoObjectImpl::Versions KRHPhotoObjectImpl::versionsAndSource() {
    {
        std::lock_guard<std::mutex> g(mPropertiesLock);
        auto value = [&](const HashedKey &key) -> const id & { return mProperties->storedObjectForKey(key.name, key.hash); };
        auto content = as<NSNumber>(value(contentVersionKey()));
        auto properties = as<NSNumber>(value(propertiesVersionKey()));
        if (content && properties) {
            Versions read{content, properties, as<NSString>(value(sourceUIDKey()))};
            if (!mHandedOut) {
                mKept.versions = {KRHDiffVersionValue(content), KRHDiffVersionValue(properties), read.source};
                mKept.versionsValid = true;
            }
            return read;
        }
    }
    return {contentVersion(), propertiesVersion(), sourceUID()};
}

KRHDiffPhotoVersions KRHPhotoObjectImpl::versionNumbers() {
    {
        std::lock_guard<std::mutex> g(mPropertiesLock);
        if (mKept.versionsValid) return mKept.versions;
    }
    const Versions v = versionsAndSource();
    return {KRHDiffVersionValue(v.content), KRHDiffVersionValue(v.properties), v.source};
}
