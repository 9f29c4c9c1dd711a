#pragma once
// The photo model's way to the sharing client: a network image's data
// request goes to its library's item-data handler for the image's kind.

#include "model/KRModelServices.h"

#include <memory>

class DMAPClientService;
class KRNetworkImage;

class DPAPSharingServices : public KRSharingServices {
public:
    int32_t requestItemData(const id& clientPhoto, KRPhotoInfo* photo, bool thumbnail, bool blocking) override;
    // The session of the library a network image belongs to (null when unloaded).
    static std::shared_ptr<DMAPClientService> serviceOfImage(KRNetworkImage* image);
    static std::shared_ptr<DMAPClientService> dpapService(const id& clientPhoto);
};
