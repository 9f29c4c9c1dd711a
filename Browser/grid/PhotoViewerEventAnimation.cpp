// The event open and close animation of the photo grid.
#include "Browser/grid/PhotoViewer.h"

#include "model/KRPhotoInfo.h"

void PhotoViewer::setCellCount(uint32_t count) {
    for (size_t i = count; i < msPhotos.size(); ++i) {
        ViewStruct &cell = msPhotos[i];
        if (cell.image) CGImageRelease(cell.image);
        cell.image = nullptr;
        if (cell.photo) cell.photo->release();
        cell.photo = nullptr;
    }
    msPhotos.resize(count);
    msCellCount = count;
}
