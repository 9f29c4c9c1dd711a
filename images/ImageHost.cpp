#include "images/ImageHost.h"

#include <atomic>

namespace {
ImageHost gNeutralHost;
std::atomic<ImageHost *> gHost{nullptr};
}  // namespace

ImageHost &ImageHost::shared() {
    ImageHost *host = gHost.load(std::memory_order_acquire);
    return host ? *host : gNeutralHost;
}

void ImageHost::setShared(ImageHost *host) { gHost.store(host, std::memory_order_release); }
