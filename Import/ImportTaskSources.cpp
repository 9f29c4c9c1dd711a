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

bool ImportTask::copyFromPhotoCD() {
    ImportPhoto *item = mCurrentItem;
    ImportIO *io = ImportIO::sharedImportIO().get();
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    ImportJobRef permission = io->waitForDownloadPermToPath(wished);
    Ref<NSString> destination = ImportUtils::makeUniquePath(wished);
    item->setOriginalPath(destination);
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
    io->finishedDownloadJob(permission);
    kr::fs::Attributes st;
    if (!placed || !kr::fs::attributes(destination->UTF8String(), false, st)) return false;
    item->modificationDate = st.modificationTime - kSecondsFrom1970To2001;
    item->fileSize = ImportUtils::sizeAtPath(destination);
    item->isRAW = ImportUtils::imageIOIsRawImageFormat(item->format, destination);
    item->setSourcePath(destination);
    mOriginalPlaced = true;
    return true;
}

// The device writes its file into the download folder; it moves in beside
// the others under a name of its own and becomes the item's source and
// original. Only a regular file that the move placed counts.
bool ImportTask::downloadFromDevice() {
    ImportPhoto *item = mCurrentItem;
    ImportIO *io = ImportIO::sharedImportIO().get();
    auto wished = item->roll->rollOriginalsPath()->stringByAppendingPathComponent(item->fileName());
    ImportJobRef permission = io->waitForDownloadPermToPath(wished);
    Ref<NSString> destination = ImportUtils::makeUniquePath(wished);
    item->setOriginalPath(destination);
    int16_t error = 0;
    Ref<NSString> downloaded =
        destination && mDownloadPath ? item->cameraObject->downloadFile(mDownloadPath, &error) : nullptr;
    kr::fs::Attributes st;
    const bool placed = error == 0 && downloaded && kr::fs::attributes(downloaded->UTF8String(), false, st) &&
                        st.type == kr::fs::FileType::Regular &&
                        kr::fs::renameNoReplace(downloaded->UTF8String(), destination->UTF8String());
    io->finishedDownloadJob(permission);
    if (!placed || !kr::fs::attributes(destination->UTF8String(), false, st)) {
        item->setOriginalPath(nullptr);
        return false;
    }
    item->modificationDate = st.modificationTime - kSecondsFrom1970To2001;
    item->fileSize = ImportUtils::sizeAtPath(destination);
    item->isRAW = ImportUtils::imageIOIsRawImageFormat(item->format, destination);
    item->setSourcePath(destination);
    item->copiedWithoutLink = true;
    mOriginalPlaced = true;
    return true;
}
