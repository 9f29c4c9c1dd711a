#include "images/ImageContainer.h"

#include <cstring>
#include <new>

ImageContainer *ImageContainerCreate() {
    auto *container = new (std::nothrow) ImageContainer;
    ImageContainerInit(container);
    return container;
}

void ImageContainerInit(ImageContainer *container) {
    if (!container) return;
    *container = ImageContainer{nullptr, nullptr, 0, CGSize{0, 0}, 0, 32};
}

ImageContainer *ImageContainerCopy(const ImageContainer *container) {
    if (!container) return nullptr;
    return new (std::nothrow) ImageContainer(*container);
}

void ImageContainerFree(ImageContainer *container) { delete container; }
void ImageContainerRelease(ImageContainer *container) { ImageContainerFree(container); }
void ImageContainerNoop() {}

HandleData *HandleDataCreate() { return new (std::nothrow) HandleData{nullptr, nullptr, 0}; }

void HandleDataFree(HandleData *holder) {
    if (!holder) return;
    delete holder->handle;
    delete holder;
}

HandleData *HandleDataCreateWithBytes(const void *bytes, size_t length) {
    HandleData *holder = HandleDataCreate();
    if (!holder) return nullptr;
    auto p = static_cast<const uint8_t *>(bytes);
    holder->handle = new std::vector<uint8_t>(p, p + length);
    holder->data = holder->handle->data();
    holder->size = int32_t(length);
    return holder;
}
