// Publication properties of a web album's photo database, asked of any object:
// only photo databases (KRHPhotoDBPropertiesProtocol) give real answers, other
// objects get the defaults. Values of the wrong type count as missing.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"

#include <vector>

inline constexpr NSStringConstant KRHPublicationTypeKey{"KRHPublicationTypeKey"};
inline constexpr NSStringConstant KRHPublishedSetType{"KRHPublishedSetType"};
inline constexpr NSStringConstant KRHSubscribedSetType{"KRHSubscribedSetType"};
inline constexpr NSStringConstant KRHPublishSetNameKey{"KRHPublishSetNameKey"};
inline constexpr NSStringConstant KRHSubscribeURLKey{"KRHSubscribeURLKey"};
inline constexpr NSStringConstant KRHPublicationUIDKey{"KRHPublicationUIDKey"};
inline constexpr NSStringConstant KRHSubscribeLimitEnabledKey{"KRHSubscribeLimitEnabledKey"};
inline constexpr NSStringConstant KRHSubscribeLimitNumberKey{"KRHSubscribeLimitNumberKey"};
inline constexpr NSStringConstant KRHSubscribeUnwantedPhotoUIDsKey{"KRHSubscribeUnwantedPhotoUIDsKey"};

// The publication UID key as one string made once: a sync asks it of every photo.
const Ref<NSString> &KRHPublicationUIDKeyString();

// What a photo database answers: the album properties shared with the
// service and those kept only locally (may be the same dictionary).
class KRHPhotoDBPropertiesProtocol {
public:
    virtual ~KRHPhotoDBPropertiesProtocol() = default;
    virtual Ref<NSMutableDictionary> photoDBExportedProperties() = 0;
    virtual Ref<NSMutableDictionary> photoDBLocalProperties() = 0;
    virtual void markDirty() {}
};

// A photo database's records.
class KRHPhotoDBProtocol {
public:
    virtual ~KRHPhotoDBProtocol() = default;
    virtual Ref<NSArray> allPhotos() = 0;
    // What allPhotos lists, in a list of the caller's own.
    virtual std::vector<id> photoList() {
        auto photos = allPhotos();
        return photos ? std::vector<id>(photos->begin(), photos->end()) : std::vector<id>();
    }
};

bool isPublished(const id &receiver);
bool isSubscribed(const id &receiver);
bool isPublishable(const id &receiver);
Ref<NSString> publicationName(const id &receiver);
Ref<NSString> subscribeURL(const id &receiver);
// Made (a new UUID string, the receiver marked dirty) when missing.
Ref<NSString> publicationUID(const id &receiver);
// Publication UID -> record over allPhotos (a later record wins); nil for
// objects that are no photo database.
Ref<NSDictionary> allPhotosByPublicationUID(const id &receiver);
bool subscribeLimitEnabled(const id &receiver);
void setSubscribeLimitEnabled(const id &receiver, bool enabled);
int subscribeLimitNumber(const id &receiver);
void setSubscribeLimitNumber(const id &receiver, int number);
// The same set on every call once made (callers add to it in place).
Ref<NSMutableSet> subscribeUnwantedPhotoUIDs(const id &receiver);
