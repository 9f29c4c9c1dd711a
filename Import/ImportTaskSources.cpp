// What a worker does first for photos that do not come from a file: the
// data of another library's photo, the picture of a Photo CD, the file of a
// camera.
#include "Import/ImportTask.h"

#include "Import/ICObject.h"
#include "Import/ImportIO.h"
#include "Import/ImportPhoto.h"
#include "Import/ImportSession2.h"
#include "Import/ImportUtils.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"

#include <exception>

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

}  // namespace

void ImportTask::fetchSourcePhotoData() {
    ImportIO *io = ImportIO::sharedImportIO().get();
    ImportJobRef permission = io->waitForDownloadPermToPath(nullptr);
    if (KRFileImage *full = mCurrentItem->photoInfo->fileImage(kKRImageCurrent)) {
        try {
            full->fetchRemoteData();
        } catch (const std::exception &) {
            // A fetch that failed leaves the photo to fail on its read.
        }
    }
    io->finishedDownloadJob(permission);
}

// A fresh name in the event's originals folder for the item's file, once the
// download may go there; the item's original from then on.
Ref<NSString> ImportTask::reserveOriginal(ImportJobRef &permission) {
    ImportPhoto *item = mCurrentItem;
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    permission = ImportIO::sharedImportIO()->waitForDownloadPermToPath(wished);
    Ref<NSString> destination = ImportUtils::makeUniquePath(wished);
    item->setOriginalPath(destination);
    return destination;
}

// The file placed at `destination` becomes the item's source and original.
bool ImportTask::takePlacedOriginal(const Ref<NSString> &destination) {
    ImportPhoto *item = mCurrentItem;
    kr::fs::Attributes st;
    if (!kr::fs::attributes(destination->UTF8String(), false, st)) return false;
    // A file downloaded from a device is dated now; the device's own date of
    // the item stays (a movie without a recorded date takes it).
    if (!item->cameraObject) item->modificationDate = st.modificationTime - kSecondsFrom1970To2001;
    item->fileSize = ImportUtils::sizeAtPath(destination);
    item->isRAW = ImportUtils::imageIOIsRawImageFormat(item->format, destination);
    item->setSourcePath(destination);
    mOriginalPlaced = true;
    return true;
}

bool ImportTask::copyFromPhotoCD() {
    ImportPhoto *item = mCurrentItem;
    ImportJobRef permission;
    Ref<NSString> destination = reserveOriginal(permission);
    auto *disc = item->photoInfo ? dynamic_cast<KRPhotoCDImage *>(item->photoInfo->fileImage(kKRImageCurrent)) : nullptr;
    bool placed = false;
    if (disc && destination) {
        // Written in the download folder, then moved in beside the others;
        // without one, straight into its place.
        Ref<NSString> written = mDownloadPath ? mDownloadPath->stringByAppendingPathComponent(item->fileName()) : destination;
        placed = disc->exportToPath(written) == 0 &&
                 (written.get() == destination.get() ||
                  kr::fs::renameNoReplace(written->UTF8String(), destination->UTF8String()));
    }
    ImportIO::sharedImportIO()->finishedDownloadJob(permission);
    return placed && takePlacedOriginal(destination);
}

// The device writes its file into the download folder; it moves in beside
// the others under a name of its own and becomes the item's source and
// original. Only a regular file that the move placed counts.
bool ImportTask::downloadFromDevice() {
    ImportPhoto *item = mCurrentItem;
    ImportJobRef permission;
    Ref<NSString> destination = reserveOriginal(permission);
    int16_t error = 0;
    Ref<NSString> downloaded =
        destination && mDownloadPath ? item->cameraObject->downloadFile(mDownloadPath, &error) : nullptr;
    kr::fs::Attributes st;
    const bool placed = error == 0 && downloaded && kr::fs::attributes(downloaded->UTF8String(), false, st) &&
                        st.type == kr::fs::FileType::Regular &&
                        kr::fs::renameNoReplace(downloaded->UTF8String(), destination->UTF8String());
    ImportIO::sharedImportIO()->finishedDownloadJob(permission);
    if (!placed || !takePlacedOriginal(destination)) {
        item->setOriginalPath(nullptr);
        return false;
    }
    item->copiedWithoutLink = true;
    return true;
}
