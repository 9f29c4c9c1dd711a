// How a published album's sync ends: the error kept with the album and shown
// once, the album that vanished from the service, and the unpublish that
// clears the album's web state and takes it out of the source list.
#include "Album/AlbumAppHost.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

namespace {

constexpr NSStringConstant kURLErrorDomain{"NSURLErrorDomain"};
constexpr NSStringConstant kReportedKey{"reported"};
constexpr NSStringConstant kAlbumErrorKey{"KRH_ALBUM_ERROR"};
constexpr NSStringConstant kImportOnDeleteKey{"PKPublishImportOnDelete"};
constexpr NSStringConstant kRecoverySuggestionKey{"NSLocalizedRecoverySuggestion"};
constexpr NSInteger kRemoteAlbumGone = -1100, kCancelled = -999;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

bool isURLError(const Ref<NSError> &error, NSInteger code) {
    return error && error->code() == code && error->domain() && error->domain()->isEqualToString(kURLErrorDomain);
}

id infoValue(const Ref<NSError> &error, const NSStringConstant &key) {
    return error && error->userInfo() ? error->userInfo()->objectForKey(key) : nullptr;
}

// The same domain and code with a new description and failure reason (nil values left out).
Ref<NSError> rewrapped(const Ref<NSError> &error, const Ref<NSString> &description, const Ref<NSString> &reason) {
    auto info = NSMutableDictionary::dictionary();
    if (description) info->setObject(description, NSLocalizedDescriptionKey);
    if (reason) info->setObject(reason, NSLocalizedFailureReasonErrorKey);
    return NSError::errorWithDomain(error->domain(), error->code(), info);
}

// A title format with one placeholder, filled with the album's name as a value.
Ref<NSString> titleFor(const Ref<NSString> &format, const Ref<NSString> &name) {
    return NSString::stringWithFormat(format ? format : "%@"_ns, name ? name : ""_ns);
}

}  // namespace

bool PublishedAlbum::sQuitSheetShowing = false;

// ---- Errors --------------------------------------------------------------------------------------------------

void PublishedAlbum::optionAlertForError(const Ref<NSError> &error, const char *titleKey, bool unpublishSheet) {
    auto description = kr_cast<NSString>(infoValue(error, NSLocalizedDescriptionKey));
    Ref<NSString> message = description && description->length() > 0
                                ? NSString::stringWithFormat("%@\n"_ns, description)
                                : ""_ns;
    Ref<PublishedAlbum> self(this);
    AlbumPublishing().beginOptionAlert(
        *this, titleFor(localized(titleKey), name()), message, localized("RemovePublishedAlbumsImport"),
        NSUserDefaults::standardUserDefaults()->boolForKey(kImportOnDeleteKey), localized("KeepUnpublishedAlbumAfterError"),
        localized("RemoveUnpublishedAlbumAfterError"), [self, error, unpublishSheet](NSInteger code, bool option) mutable {
            if (unpublishSheet) self->_unpublishErrorSheetEnded(code, option, error);
            else self->_albumErrorSheetEnded(code, option, error);
            // The answer may have removed the album: this may be its last reference.
            releaseInWriteTransaction(self);
        });
}

void PublishedAlbum::registerPublishError(const Ref<NSError> &error, const Ref<NSString> &title) {
    if (!error) return;
    if (isURLError(error, kRemoteAlbumGone)) {
        _markAsUnpublished();
        if (infoValue(error, kAlbumErrorKey)) optionAlertForError(error, "AlbumPubSubOperationErrorTitleWithRemove", false);
        return;
    }
    Ref<NSString> description =
        isURLError(error, kCancelled) ? localized("PublishAborted") : titleFor(title, name());
    Ref<NSError> kept = rewrapped(error, description, error->localizedDescription());
    {
        AlbumWriteTransaction write(mDB);
        setPublishError(kept);
    }
    if (AlbumPublishing().isCurrentAlbum(*this)) _showPublishError();
}

bool PublishedAlbum::_showPublishError() {
    if (mDB) mDB->beginTransaction();
    Ref<NSError> error = mPublishError;
    if (mDB) mDB->endTransaction();
    if (quitSheetShowing() && isURLError(error, kCancelled)) return true;
    auto reported = kr_cast<NSNumber>(infoValue(error, kReportedKey));
    if (!error || (reported && reported->boolValue())) return false;
    Ref<NSMutableDictionary> info = error->userInfo() ? Ref<NSMutableDictionary>(error->userInfo()->mutableCopy())
                                                      : NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithBool(true), kReportedKey);
    {
        AlbumWriteTransaction write(mDB);
        setPublishError(NSError::errorWithDomain(error->domain(), error->code(), info));
    }
    return showPublishError(error);
}

void PublishedAlbum::setPublishError(const Ref<NSError> &error) {
    if (error == mPublishError) return;
    mPublishError = error;
    afterDelay(0.01, {NSDefaultRunLoopMode}, [](PublishedAlbum &) { AlbumApp().rebuildSourceList(false); });
}

bool PublishedAlbum::hasPublishError() const {
    if (mDB) mDB->beginTransaction();
    const bool has = mPublishError != nullptr;
    if (mDB) mDB->endTransaction();
    return has;
}

bool PublishedAlbum::publishCompletePrompt() {
    if (mDB) mDB->beginTransaction();
    (void)publishedURL();
    if (mDB) mDB->endTransaction();
    return false;
}

// ---- Publishing and unpublishing end -------------------------------------------------------------------

void PublishedAlbum::_markAsUnpublished() {
    AlbumWriteTransaction write(mDB);
    invalidateSyncTimer();
    setSyncNeeded(false);
    mUnpublishRequested = true;
    mPubSubOperationQueue.clear();
    stopObservingUpdateRequests();
}

void PublishedAlbum::_doPublish(const Ref<NSError> &error) {
    Ref<NSString> url;
    {
        AlbumWriteTransaction write(mDB);
        mPublishRequested = false;
        url = publishedURL();
        if (TBPhotoShare *share = mDB ? mDB->tbPhotoShare() : nullptr) share->savePersistenceDictionary();
    }
    if (!error) {
        publishCompletePrompt();
        return;
    }
    registerPublishError(error, localized("AlbumPublishOperationErrorTitle"));
    if (url) return;
    // A first publish that never got an address leaves no half-published album behind.
    PubSubOperation operation;
    operation.kind = PubSubOperation::ThreadedUnpublish;
    queuePubSubOperation(operation);
}

void PublishedAlbum::_doUnpublish(const Ref<NSError> &error) {
    if (error) optionAlertForError(error, "AlbumUnPublishOperationErrorTitle", true);
    else _proceedWithUnpublish(!mTrashPhotosOnRemove);
}

void PublishedAlbum::_threadedUnpublish(const Ref<NSError> &error) {
    Ref<PublishedAlbum> self(this);
    KRPerformOnMainThread([self, error] { self->_doUnpublish(error); }, true);
}

void PublishedAlbum::_albumErrorSheetEnded(NSInteger returnCode, bool option, const Ref<NSError> &error) {
    if (returnCode == 1) {
        AlbumWriteTransaction write(mDB);
        mUnpublishRequested = false;
        setPublishError(error);
        return;
    }
    NSUserDefaults::standardUserDefaults()->setBool(option, kImportOnDeleteKey);
    _proceedWithUnpublish(option);
}

void PublishedAlbum::_unpublishErrorSheetEnded(NSInteger returnCode, bool option, const Ref<NSError> &error) {
    _albumErrorSheetEnded(returnCode, option, error);
}

void PublishedAlbum::_proceedWithUnpublish(bool keep) {
    Ref<PublishedAlbum> hold = mUnpublishReference;  // given back when this ends
    mUnpublishReference = nullptr;
    {
        AlbumWriteTransaction write(mDB);
        setTrashPhotosOnRemove(!keep);
        invalidateSyncTimer();
        setSyncNeeded(false);
        mPubSubOperationQueue.clear();
        mPublishedAlbum = nullptr;
        if (mSqPublishedAlbum) {
            SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, NSSet::set());
            SqPublishedAlbumSetPendingUnpublish(mSqPublishedAlbum, NSSet::set());
            SqPublishedAlbumSetPersistentAlbumData(mSqPublishedAlbum, nullptr);
            SqPublishedAlbumSetPublishedURL(mSqPublishedAlbum, nullptr);
            SqPublishedAlbumSetPublishedName(mSqPublishedAlbum, nullptr);
        }
        mUnpublishRequested = false;
        setPublishError(nullptr);
        if (TBPhotoShare *share = mDB ? mDB->tbPhotoShare() : nullptr) share->savePersistenceDictionary();
    }
    AlbumPublishing().removeExternalFacesForAlbum(mDB, mKey);
    if (isInGroup(kPublishedGroup)) AlbumPublishing().deleteAlbumWithoutUnpublishing(*this);
}

void PublishedAlbum::_nimboError(const Ref<NSError> &error) {
    if (!error) return;
    Ref<NSError> wrapped =
        rewrapped(error, error->localizedDescription(), kr_cast<NSString>(infoValue(error, kRecoverySuggestionKey)));
    if (mPublishRequested) {
        _doPublish(wrapped);
    } else if (mUnpublishRequested) {
        mUnpublishReference = Ref<PublishedAlbum>(this);
        _doUnpublish(wrapped);
    } else {
        {
            AlbumWriteTransaction write(mDB);
            setPublishError(wrapped);
        }
        if (AlbumPublishing().isCurrentAlbum(*this)) _showPublishError();
    }
}
