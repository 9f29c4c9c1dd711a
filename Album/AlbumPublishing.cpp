// The album's side of web publishing: the service's settings sheet for a
// selection, the published album made from its settings, the error alerts,
// and the removal of the album's photo feed.
#include "Album/AlbumPublishing.h"
#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>

namespace {

constexpr NSStringConstant kCumulo{"KRHPublishServiceCumulo"};
constexpr NSStringConstant kServiceKey{"KRHPublicationServiceKey"};
constexpr NSStringConstant kNameKey{"KRHPublishSetNameKey"};
constexpr NSStringConstant kUserOrderKey{"KRHPublishSetUserOrderKey"};
constexpr NSStringConstant kURLErrorDomain{"NSURLErrorDomain"};
constexpr NSInteger kNotConnectedToInternet = -1009, kUserAuthenticationRequired = -1013, kWrongPassword = 110;

AlbumPublishServices gNeutralServices;
AlbumPublishServices *gServices = nullptr;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// An error without a user text gets the network's text of it.
Ref<NSError> withDisplayText(const Ref<NSError> &error) {
    if (!error || (error->userInfo() && error->userInfo()->objectForKey(NSLocalizedDescriptionKey))) return error;
    Ref<NSMutableDictionary> info =
        error->userInfo() ? Ref<NSMutableDictionary>(error->userInfo()->mutableCopy()) : NSMutableDictionary::dictionary();
    Ref<NSString> text = AlbumPublishing().errorDisplayStringForError(error, nullptr);
    info->setObject(text ? text : ""_ns, NSLocalizedDescriptionKey);
    return NSError::errorWithDomain(error->domain(), error->code(), info);
}

}  // namespace

void AlbumSetPublishServices(AlbumPublishServices *services) { gServices = services; }
AlbumPublishServices &AlbumPublishing() { return gServices ? *gServices : gNeutralServices; }

void AlbumPublishServices::forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location,
                                                    std::function<void(const Ref<NSError> &)> didEnd,
                                                    AlbumPublishPlugin *service) {
    if (!service) {
        auto info = NSDictionary::dictionaryWithObjectsAndKeys(localized("AlbumPublishNoService"),
                                                               Ref<NSString>(NSLocalizedDescriptionKey));
        auto error = NSError::errorWithDomain(AlbumPublishErrorDomain, AlbumPublishNoServiceError, info);
        KRPerformOnMainThread([didEnd, error] { didEnd(error); }, false);
        return;
    }
    NSThread::detachNewThreadWithBlock(
        [name, location, didEnd, service] {
            Ref<NSError> error = service->removeFeed(name, location);
            KRPerformOnMainThread([didEnd, error] { didEnd(error); }, false);
        },
        "feed removal");
}

// ---- Publishing a selection

AlbumPublishPlugin *Album::publishPluginForServiceKey(const Ref<NSString> &key) const {
    return key ? AlbumPublishing().pluginForServiceKey(key) : nullptr;
}

AlbumPublishPlugin *Album::publishSelection(const KRPhotoList *photos, const Ref<NSString> &service,
                                            const Ref<NSString> &title, const id &embedded, bool forceLogin) {
    KRPhotoList *made = photos ? nullptr : visiblePhotos();
    const KRPhotoList *list = photos ? photos : made;
    Ref<NSString> name = title ? title : this->name();
    if (mDB) mDB->beginTransaction();
    const bool subscribed = isInGroup(kSubscriptionGroup);  // subscribed albums are not published again
    if (mDB) mDB->endTransaction();
    AlbumPublishPlugin *plugin = subscribed ? nullptr : publishPluginForServiceKey(service);
    if (plugin) {
        Ref<NSMutableDictionary> settings = publishSettings();
        settings->setObject(service, kServiceKey);
        if (name) settings->setObject(name, kNameKey);
        auto uids = NSMutableArray::array();
        for (int32_t i = 0, n = KRPhotoListCount(list); i < n; ++i)
            if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i); photo && photo->uid()) uids->addObject(photo->uid());
        if (uids->count() > 0) settings->setObject(uids->componentsJoinedByString(","_ns), kUserOrderKey);
        DBDocument *document = mDB ? mDB->document() : nullptr;
        plugin->beginSettingsInWindow(AlbumApp().documentWindow(document), settings, this, embedded, forceLogin);
    }
    KRPhotoListDelete(made);
    return plugin;
}

void Album::_publishServiceSettingsDidEnd(NSWindow *sheet, int returnCode, AlbumPublishPlugin *plugin) {
    if (sheet) sheet->orderOut(nullptr);
    if (!plugin) return;
    if (returnCode == 1) {
        setPublishSettings(plugin->settings());
        return;
    }
    if (Ref<NSError> error = plugin->error()) {
        showPublishError(withDisplayText(error));
        plugin->setError(nullptr);
    }
}

void Album::setPublishSettings(const Ref<NSDictionary> &settings) {
    if (mDB && settings) AlbumPublishing().publishNewAlbum(*this, settings);
}

// ---- Alerts

bool Album::showPublishError(const Ref<NSError> &error) {
    if (!error) return true;
    AlbumPublishServices &services = AlbumPublishing();
    const NSInteger code = error->code();
    const bool offline =
        services.canDoNetDiagnostics() &&
        ((error->domain() && error->domain()->isEqualToString(kURLErrorDomain) && code == kNotConnectedToInternet) ||
         services.isNetworkDisconnected());
    const bool password = code == kUserAuthenticationRequired || code == kWrongPassword;
    Ref<NSString> second;
    if (password && publishServiceKey() && publishServiceKey()->isEqualToString(kCumulo))
        second = localized("AlbumPublishWrongPasswordButton");
    else if (!password && offline)
        second = localized("AlbumPublishNoInternetErrorButton");
    Ref<NSString> title = error->userInfo() ? kr_cast<NSString>(error->userInfo()->objectForKey(NSLocalizedDescriptionKey))
                                            : nullptr;
    Ref<NSString> reason = error->localizedFailureReason();
    // The texts are values, never formats.
    const NSInteger chosen = NSRunInformationalAlertPanel(title ? title : ""_ns, reason ? reason : ""_ns,
                                                          localized("OK"), second, nullptr);
    if (second && chosen == NSAlertAlternateReturn) {
        if (password) services.openNimboPrefPane();
        else services.showNetDiagnostics();
    }
    return true;
}

// ---- The photo feed

void Album::unpublishLumiflow() {
    Ref<NSString> url = lumiflowURL();
    if (!url) return;
    AlbumPublishServices &services = AlbumPublishing();
    Ref<NSString> feeds = services.lumiflowPath();
    Ref<NSString> folder = url->stringByDeletingLastPathComponent()->lastPathComponent();
    Ref<NSString> location = feeds ? feeds->stringByAppendingPathComponent(folder) : folder;
    Ref<Album> self(this);
    services.forceUnpublishAlbumNamed(name(), location,
                                      [self](const Ref<NSError> &error) { self->_albumForcedUnpub(nullptr, error); },
                                      publishPluginForServiceKey(kCumulo));
}

void Album::_albumForcedUnpub(const id &, const Ref<NSError> &error) {
    if (error) {
        Ref<NSString> reason = error->localizedDescription();
        NSRunInformationalAlertPanel(
            NSString::stringWithFormat(localized("AlbumUnPublishOperationErrorTitle"), name() ? name() : ""_ns),
            reason ? reason : ""_ns, localized("OK"), nullptr, nullptr);
        return;
    }
    if (!mDB) return;
    mDB->beginWriteTransaction();
    SqAlbumSetLumiflowURL(mSqAlbum, nullptr);
    notifyChangedFields(0x1000000);
    mDB->endTransaction();
}
