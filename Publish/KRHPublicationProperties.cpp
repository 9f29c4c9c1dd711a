#include "Publish/KRHPublicationProperties.h"

#include "Publish/KRHDiffUpdateProxy.h"
#include "Publish/KRHPhotoObjectImpl.h"

#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSValue.h"

const Ref<NSString> &KRHPublicationUIDKeyString() {
    static const Ref<NSString> key = KRHPublicationUIDKey.str();
    return key;
}

namespace {

constexpr int kDefaultSubscribeLimit = 25;
constexpr int kNoDatabaseSubscribeLimit = 1;

KRHPhotoDBPropertiesProtocol *database(const id &receiver) {
    return dynamic_cast<KRHPhotoDBPropertiesProtocol *>(receiver.get());
}

Ref<NSMutableDictionary> exported(const id &receiver) {
    auto db = database(receiver);
    return db ? db->photoDBExportedProperties() : nullptr;
}

Ref<NSMutableDictionary> local(const id &receiver) {
    auto db = database(receiver);
    return db ? db->photoDBLocalProperties() : nullptr;
}

id publicationType(const id &receiver) {
    auto properties = exported(receiver);
    return properties ? properties->objectForKey(KRHPublicationTypeKey.str()) : nullptr;
}

bool typeIs(const id &receiver, const NSStringConstant &type) {
    id stored = publicationType(receiver);
    return stored && stored->isEqual(type.str());
}

Ref<NSString> exportedString(const id &receiver, const NSStringConstant &key) {
    auto properties = exported(receiver);
    return properties ? kr_cast<NSString>(properties->objectForKey(key.str())) : nullptr;
}

Ref<NSNumber> localNumber(const Ref<NSMutableDictionary> &properties, const NSStringConstant &key) {
    return kr_cast<NSNumber>(properties->objectForKey(key.str()));
}

void storeLocal(const id &receiver, const id &value, const NSStringConstant &key) {
    auto properties = local(receiver);
    if (!properties) return;
    properties->setObject(value, key.str());
    database(receiver)->markDirty();
}

}  // namespace

bool isPublished(const id &receiver) { return typeIs(receiver, KRHPublishedSetType); }

bool isSubscribed(const id &receiver) { return typeIs(receiver, KRHSubscribedSetType); }

bool isPublishable(const id &receiver) {
    if (!database(receiver)) return false;
    return !isPublished(receiver) && !isSubscribed(receiver);
}

Ref<NSString> publicationName(const id &receiver) { return exportedString(receiver, KRHPublishSetNameKey); }

Ref<NSString> subscribeURL(const id &receiver) { return exportedString(receiver, KRHSubscribeURLKey); }

Ref<NSString> publicationUID(const id &receiver) {
    auto properties = exported(receiver);
    if (!properties) return nullptr;
    if (auto uid = kr_cast<NSString>(properties->objectForKey(KRHPublicationUIDKeyString()))) return uid;
    auto made = uuidString();
    properties->setObject(made, KRHPublicationUIDKey.str());
    database(receiver)->markDirty();
    return made;
}

Ref<NSDictionary> allPhotosByPublicationUID(const id &receiver) {
    auto db = dynamic_cast<KRHPhotoDBProtocol *>(receiver.get());
    if (!db) return nullptr;
    std::vector<id> photos = db->photoList();
    auto out = NSMutableDictionary::dictionaryWithCapacity(photos.size());
    for (auto &record : photos) {
        // A record answers the hash it keeps with the UID.
        NSUInteger hash = 0;
        Ref<NSString> uid;
        if (auto *own = kr_exact_or_cast<KRHPhotoObjectImpl>(record.get())) uid = own->publicationUID(&hash);
        else if (auto *photo = KRHPhotoObject(record))
            if ((uid = photo->publicationUID())) hash = uid->hash();
        if (uid) out->setObject(std::move(record), uid, hash);  // each record taken once, while at hand
    }
    return out;
}

bool subscribeLimitEnabled(const id &receiver) {
    auto properties = local(receiver);
    auto flag = properties ? localNumber(properties, KRHSubscribeLimitEnabledKey) : nullptr;
    return flag ? flag->boolValue() : true;
}

void setSubscribeLimitEnabled(const id &receiver, bool enabled) {
    storeLocal(receiver, NSNumber::numberWithBool(enabled), KRHSubscribeLimitEnabledKey);
}

int subscribeLimitNumber(const id &receiver) {
    auto properties = local(receiver);
    if (!properties) return kNoDatabaseSubscribeLimit;
    auto number = localNumber(properties, KRHSubscribeLimitNumberKey);
    return number ? number->intValue() : kDefaultSubscribeLimit;
}

void setSubscribeLimitNumber(const id &receiver, int number) {
    storeLocal(receiver, NSNumber::numberWithInt(number), KRHSubscribeLimitNumberKey);
}

Ref<NSMutableSet> subscribeUnwantedPhotoUIDs(const id &receiver) {
    auto properties = local(receiver);
    if (!properties) return nullptr;
    id stored = properties->objectForKey(KRHSubscribeUnwantedPhotoUIDsKey.str());
    if (auto set = kr_cast<NSMutableSet>(stored)) return set;
    // Read back from a stored list, or never made: a set of our own from here on.
    auto set = NSMutableSet::set();
    if (auto list = kr_cast<NSArray>(stored)) set = NSMutableSet::setWithArray(list);
    else if (auto other = kr_cast<NSSet>(stored)) set = NSMutableSet::setWithArray(other->allObjects());
    properties->setObject(set, KRHSubscribeUnwantedPhotoUIDsKey.str());
    return set;
}
