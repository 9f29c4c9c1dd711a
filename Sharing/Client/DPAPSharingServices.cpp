#include "Sharing/Client/DPAPSharingServices.h"

#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "model/KRImage.h"

std::shared_ptr<DMAPClientService> DPAPSharingServices::dpapService(const id& clientPhoto) {
    auto source = kr_cast<DPAPClientPhotoSource>(clientPhoto);
    return source ? source->dpapService() : nullptr;
}

std::shared_ptr<DMAPClientService> DPAPSharingServices::serviceOfImage(KRNetworkImage* image) {
    return image ? dpapService(image->source()) : nullptr;
}

int32_t DPAPSharingServices::requestItemData(const id& clientPhoto, KRPhotoInfo* photo, bool thumbnail, bool blocking) {
    auto service = dpapService(clientPhoto);
    if (!service || !photo) return -50;
    service->itemDataRequestHandlerForType(thumbnail ? "dpap.thumb" : "dpap.hires")->addRequestForDPAPPhoto(photo, blocking);
    return 0;
}
