// The two sides of a sync look alike to the sync engine: the local side (the
// library's album) and the distant side (the album on the web service) each
// answer KRHDiffUpdateProxyProtocol; the sync operation and its worker speak
// only through it. IDs are strings; an "object" is a photo object of the side
// (nil when there is none); a "context" is whatever a prepare step hands to the
// matching update step.
//
// A side does not lock: the worker calls it from its own thread, from the
// transfer threads and, during the update hand-over, from the main thread;
// the engine never runs two syncs at once.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

class KRHDiffBag;

// Values of KRHDiffUpdateOperationProtocol::operationMode.
inline constexpr NSInteger KRHDiffUpdateModePublish = 1;  // publishing and two-way syncs
inline constexpr NSInteger KRHDiffUpdateModeSubscribe = 2;

// The key of the distant side's objectForPublicationUID answer that holds the
// service's photo.
inline constexpr NSStringConstant KRHUpdatePhotoObjectKey{"KRHUpdatePhotoObjectKey"};

// What the sync engine asks of a photo object of either side.
class KRHPhotoObjectProtocol {
public:
    virtual ~KRHPhotoObjectProtocol() = default;
    virtual Ref<NSString> UID() = 0;
    virtual Ref<NSString> publicationUID() = 0;
    virtual id informationForKey(const Ref<NSString> &key) = 0;
    virtual void setInformation(const id &value, const Ref<NSString> &key) = 0;
};

// The object as a photo object, or nullptr.
KRHPhotoObjectProtocol *KRHPhotoObject(const id &object);

// What a side may ask of the running sync operation.
class KRHDiffUpdateOperationProtocol {
public:
    virtual ~KRHDiffUpdateOperationProtocol() = default;
    virtual NSInteger operationMode() const = 0;
    virtual Ref<NSError> error() const = 0;  // the error recorded so far, or nil
    virtual void sendProgressNotification() = 0;
};

// A version number as the sync compares it: 0 when there is none.
inline uint64_t KRHDiffVersionValue(const Ref<NSNumber> &version) { return version ? version->unsignedLongLongValue() : 0; }

// One photo's versions and source, as a side answers them one by one.
struct KRHDiffPhotoVersions {
    uint64_t content = 0, properties = 0;
    Ref<NSString> source;
};

class KRHDiffUpdateProxyProtocol {
public:
    virtual ~KRHDiffUpdateProxyProtocol() = default;

    virtual void setService(const id &service) = 0;
    // Prepare first (distant side first): false cancels the sync. Conclude last
    // (local side first).
    virtual bool prepareForSyncOperation(KRHDiffUpdateOperationProtocol *operation) = 0;
    virtual bool concludeSyncOperation(KRHDiffUpdateOperationProtocol *operation) = 0;

    virtual Ref<NSArray> allPublicationUIDs() = 0;
    virtual Ref<NSArray> allUIDs() = 0;
    virtual id objectForUID(const Ref<NSString> &uid) = 0;
    virtual id objectForPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual Ref<NSNumber> contentVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual Ref<NSNumber> propertiesVersionForObjectPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual Ref<NSString> sourceUIDForObjectPublicationUID(const Ref<NSString> &publicationUID) = 0;
    // The three above at once, for a side that finds the photo only once.
    virtual KRHDiffPhotoVersions versionsForObjectPublicationUID(const Ref<NSString> &publicationUID) {
        return {KRHDiffVersionValue(contentVersionForObjectPublicationUID(publicationUID)),
                KRHDiffVersionValue(propertiesVersionForObjectPublicationUID(publicationUID)),
                sourceUIDForObjectPublicationUID(publicationUID)};
    }
    virtual Ref<NSString> albumSourceUID() = 0;

    virtual void deleteObjectForPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual void createObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual void updateObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual void startUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void completeOverlay(bool final) = 0;
    virtual void abortOperation() = 0;

    virtual id preparePreviewObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual id prepareFullObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual id prepareOriginalObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual bool updatePreviewObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                                      const id &contextInfo) = 0;
    virtual bool updateFullObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                                   const id &contextInfo) = 0;
    virtual bool updateOriginalObjectForPublicationUID(const Ref<NSString> &publicationUID, const id &object,
                                                       const id &contextInfo) = 0;

    virtual id loadPreviewForObjectWithPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual id loadFullForObjectWithPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual id loadOriginalForObjectWithPublicationUID(const Ref<NSString> &publicationUID) = 0;
    virtual void savePreviewForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual void saveFullForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;
    virtual void saveOriginalForObjectWithPublicationUID(const Ref<NSString> &publicationUID, const id &object) = 0;

    // The task list (pairs of kind and identifier) in the order the side wants.
    virtual Ref<NSArray> reorderedTasksFromArray(const Ref<NSArray> &tasks) = 0;
};

// What a photo database offers to keep its diff bag.
class KRHPhotoDBDiffBagSupportProtocol {
public:
    virtual ~KRHPhotoDBDiffBagSupportProtocol() = default;
    virtual Ref<KRHDiffBag> diffBag() const = 0;
    virtual void setDiffBag(const Ref<KRHDiffBag> &bag) = 0;
    virtual void resetDiffBag() = 0;  // every photo's local state becomes None
    virtual void markDiffBagChangedToState(NSInteger state, const id &photoObject) = 0;
    virtual void markDiffBagChangedToStateForDistantPhotoObject(NSInteger state, const id &photoObject) = 0;
};
