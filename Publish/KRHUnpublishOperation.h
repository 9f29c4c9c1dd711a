// KRHUnpublishOperation: the queued operation that removes a published album
// from its service through the album's plug-in. A failure is kept in the
// album's exported properties (and as the operation's error, in words the
// user can read); a success clears the album's publication type and latest
// date and tells other programs that the gallery changed.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHUpdateManager.h"

#include "platform/Foundation/NSURL.h"

inline constexpr NSStringConstant KRHPublicationErrorKey{"KRHPublicationErrorKey"};
inline constexpr NSStringConstant KRHPublishLatestDateKey{"KRHPublishLatestDateKey"};
inline constexpr NSStringConstant KRHPublishServerBaseURLKey{"KRHPublishServerBaseURLKey"};
inline constexpr NSStringConstant KRHPublishServerSetPathKey{"KRHPublishServerSetPathKey"};
inline constexpr NSStringConstant KRHPublishServerSetUIDKey{"KRHPublishServerSetUIDKey"};
inline constexpr NSStringConstant KRHPublishSetUIDKey{"KRHPublishSetUIDKey"};
inline constexpr NSStringConstant KRHPublishSetLocationKey{"KRHPublishSetLocationKey"};
inline constexpr NSStringConstant KRHGalleryChangedNotification{"vnd.zenta.NimboGallery.GalleryChanged"};

// Where the gallery change is announced to other programs (unset: nowhere).
using KRHDistributedNotificationPoster = void (*)(const Ref<NSString> &name);
void KRHSetDistributedNotificationPoster(KRHDistributedNotificationPoster poster);
bool KRHDistributedNotificationPosterInstalled();

// A reference (escaped text) resolved against a base URL: an absolute one as
// it stands, a path from the base's server, anything else beside the base's
// last path component; "." and ".." segments removed. nil without base.
Ref<NSURL> KRHURLResolvedAgainst(const Ref<NSString> &reference, const Ref<NSURL> &base);

class KRHUnpublishOperation : public KRHUpdateOperation {
    KR_DECLARE_CLASS(KRHUnpublishOperation, KRHUpdateOperation)
public:
    // initWithBackgroundSet:URL:service: opens the plug-in's session at once.
    KRHUnpublishOperation(const Ref<KRHArchivedPhotoDB> &db, const Ref<NSURL> &url, const id &service);

    Ref<NSString> operationType() const override { return KRHUpdateOperationUnpublishType.str(); }
    void start(const Ref<DVMessage> &message) override;

    void unpublish();
    void finalizeUnpublish();
    void manageError(const Ref<NSError> &error);

    static Ref<NSString> stringByURLQuoting(const Ref<NSString> &string);
    static Ref<NSString> stringByURLUnquoting(const Ref<NSString> &string);
    static Ref<NSString> uriForURL(const Ref<NSURL> &url);

    Ref<NSArray> allPhotos() const { return mAllPhotos; }
    Ref<NSURL> url() const { return mUrl; }

private:
    Ref<KRHArchivedPhotoDB> database() const { return kr_cast<KRHArchivedPhotoDB>(backgroundSet()); }

    id mService;
    Ref<NSURL> mUrl;
    Ref<NSArray> mAllPhotos;
};
