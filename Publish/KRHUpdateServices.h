// The web album facades' update services as the program has them: plug-ins
// from the shared plug-in manager, operations from the factories, the shared
// update queue, the factories' address parsing and the gallery plug-in's
// utilities. KRHInstallUpdateServices puts them behind TBUpdate().
#pragma once

#include "Publish/TBUpdateServices.h"

class KRHUpdateServices : public TBUpdateServices {
public:
    id newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) override;
    void setPluginLocation(const id &plugin, const Ref<NSURL> &baseURL, const Ref<NSString> &path,
                           const Ref<NSString> &directoryName, const Ref<NSString> &subscribeURL) override;
    void setPluginSubscribeURL(const id &plugin, const Ref<NSString> &url) override;
    void setPluginAuthenticationDomain(const id &plugin, const Ref<NSString> &domain) override;
    void setPluginDataFileName(const id &plugin, const Ref<NSString> &name) override;
    Ref<NSString> pluginServiceUsername(const id &plugin) override;
    bool uidsAreCaseInsensitive() override;

    Ref<KRHUpdateOperation> publishBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) override;
    Ref<KRHUpdateOperation> syncBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) override;
    Ref<KRHUpdateOperation> subscribeBackgroundSet(const Ref<KRHArchivedPhotoDB> &db, const id &plugin) override;
    Ref<KRHUpdateOperation> unpublishOperationForBackgroundSet(const Ref<KRHArchivedPhotoDB> &db,
                                                               const id &plugin) override;
    void addUpdateOperation(const Ref<KRHUpdateOperation> &operation) override;
    void prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &operation) override;

    bool parseSubscribeURL(const Ref<NSString> &url, SubscribeURLParts &parts) override;

    bool hasGalleryUtilities() override;
    Ref<NSString> galleryHostName() override;
    NSInteger scrubSpriteFrameCount() override;
    Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &username) override;
    void setApplicationFolder(const Ref<NSString> &folder) override;
};

void KRHInstallUpdateServices();
