// The photo model's web publishing services over the shared publisher
// plug-in manager: the registered plug-ins' service keys with the keys an
// older version of each used, a plug-in's account name read from its own
// settings, and a service's number in the face store's external faces.
#pragma once

#include "model/KRModelServices.h"

class PublishPluginServices : public KRPublishingServices {
public:
    // The service is a plug-in or its service key.
    int32_t externalServiceKeyForService(const id &service) override;
    // In the manager's order of its plug-in classes.
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> publishPluginServiceKeys() override;
    Ref<NSString> serviceUsername(const Ref<NSString> &serviceKey, const Ref<NSDictionary> &settings) override;

    // Installs the program's services (and the program's plug-in manager class).
    static void install();
};
