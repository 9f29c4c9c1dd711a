// What the web album facades ask of the update queue, of the factories of its
// operations and of the publisher plug-in manager: a plug-in made for a
// service account and told where its album lies, the publish, sync,
// subscribe and unpublish operations made for a photo database, the queue
// they are added to, the parsing of subscription addresses and what the
// maker's gallery plug-in knows (its host, its frame count, its feed
// addresses). The program installs them with TBSetUpdateServices; unset, no
// plug-in is made and no operation queued.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHUpdateOperation.h"

#include "platform/Foundation/NSURL.h"

class TBUpdateServices {
public:
    virtual ~TBUpdateServices() = default;

    // ---- The plug-in manager and its plug-ins
    // A fresh plug-in of the service for the user (nil: none).
    virtual id newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) { return nullptr; }
    // Where the plug-in's album lies: base URL, path, directory name and subscription address.
    virtual void setPluginLocation(const id &plugin, const Ref<NSURL> &baseURL, const Ref<NSString> &path,
                                   const Ref<NSString> &directoryName, const Ref<NSString> &subscribeURL) {}
    virtual void setPluginSubscribeURL(const id &plugin, const Ref<NSString> &url) {}
    virtual void setPluginAuthenticationDomain(const id &plugin, const Ref<NSString> &domain) {}
    virtual void setPluginDataFileName(const id &plugin, const Ref<NSString> &name) {}
    virtual Ref<NSString> pluginServiceUsername(const id &plugin) { return nullptr; }
    // Whether photo and album UIDs compare ignoring case.
    virtual bool uidsAreCaseInsensitive() { return false; }

    // ---- The operations and their queue
    virtual Ref<KRHUpdateOperation> publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) {
        return nullptr;
    }
    virtual Ref<KRHUpdateOperation> syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) {
        return nullptr;
    }
    virtual Ref<KRHUpdateOperation> subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) {
        return nullptr;
    }
    virtual Ref<KRHUpdateOperation> unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                                       const id &plugin) {
        return nullptr;
    }
    virtual void addUpdateOperation(const Ref<KRHUpdateOperation> &operation) {}
    virtual void prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &operation) {}

    // ---- Subscription addresses: false when the address names no scheme or host.
    // gallery: the address is one of the maker's gallery's own albums.
    struct SubscribeURLParts {
        Ref<NSURL> baseURL;
        Ref<NSString> path, directoryName, dataFileName;
        bool gallery = false;
    };
    virtual bool parseSubscribeURL(const Ref<NSString> &url, SubscribeURLParts &parts) { return false; }

    // ---- The maker's gallery (all answers empty without its plug-in)
    virtual bool hasGalleryUtilities() { return false; }
    virtual Ref<NSString> galleryHostName() { return nullptr; }
    virtual NSInteger scrubSpriteFrameCount() { return 0; }
    virtual Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &username) {
        return nullptr;
    }
    virtual void setApplicationFolder(const Ref<NSString> &folder) {}
};

void TBSetUpdateServices(TBUpdateServices *services);
// The installed services, or neutral ones.
TBUpdateServices &TBUpdate();
bool TBUpdateServicesInstalled();
