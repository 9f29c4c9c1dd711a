// The library window's batch commands on the chosen photos: back to their
// originals, rebuilt from their RAW source files (both asked first), and
// their faces looked for again with the thorough setting.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "images/ImageUserData.h"
#include "images/QTUtils.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/ProgressController.h"

#include <cmath>
#include <memory>

using namespace archive_commands;

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// A photo with something to revert: an original kept aside, an edit state,
// or a rotation of its image or thumbnail.
bool hasChanges(KRPhotoInfo *photo)
{
    return photo->hasImage(kKRImageOriginal) || photo->editState() != 0 ||
           std::fabs(photo->imageRotation(kKRImageCurrent)) > 1 ||
           std::fabs(photo->imageRotation(kKRImageThumbnail)) > 1;
}

// A confirmation over the full-screen editor: run step by step, kept just
// below the menu bar (and in front, for the revert alert).
bool confirmOverFullScreen(const Ref<NSString> &title, const Ref<NSString> &message, bool keepInFront)
{
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(title, localized("OK"), localized("Cancel"), nullptr, message);
    NSWindow *panel = alert->window();
    const NSInteger level = CGWindowLevelForKey(kCGMainMenuWindowLevelKey) - 1;
    NSModalSession session = NSApp->beginModalSessionForWindow(panel);
    NSInteger answer;
    while ((answer = NSApp->runModalSession(session)) == NSRunContinuesResponse) {
        if (panel->level() != level)
            panel->setLevel(level);
        if (keepInFront && !panel->isKeyWindow())
            panel->makeKeyAndOrderFront(nullptr);
    }
    panel->orderOut(nullptr);
    NSApp->endModalSession(session);
    return answer == NSAlertDefaultReturn;
}

}  // namespace

KR_METHODS(ArchiveController)
{
    cls.addMethod("revertImage:", &ArchiveController::revertImage);
    cls.addMethod("reprocessRAW:", &ArchiveController::reprocessRAW);
    cls.addMethod("redetectFaces:", &ArchiveController::redetectFaces);
    cls.addMethod("reprocessLocation:", &ArchiveController::reprocessLocation);
}

EditMgr *ArchiveController::shownEditMode()
{
    auto *edit = dynamic_cast<EditMgr *>(_editMgr.get());
    return edit && edit == currentDisplay() ? edit : nullptr;
}

bool ArchiveController::confirmBatchChange(const Ref<NSString> &title, const Ref<NSString> &message, bool keepInFront)
{
    auto *edit = dynamic_cast<EditMgr *>(_editMgr.get());
    if (edit && edit->inFullScreen())
        return confirmOverFullScreen(title, message, keepInFront);
    return NSRunAlertPanel(title, message, localized("OK"), localized("Cancel"), nullptr) == NSAlertDefaultReturn;
}

void ArchiveController::revertImage(const id &)
{
    if (EditMgr *edit = shownEditMode(); edit && edit->hasPendingEdit()) {
        edit->resetFilters(id(this));
        return;
    }
    PhotoListPtr photos(currentSelectionPhotoList());
    bool changed = false;
    for (KRPhotoInfo *photo : photos->photos())
        if ((changed = hasChanges(photo)))
            break;
    if (confirmBatchChange(localized(changed ? "RevertToOriginal" : "ReprocessRAWTitle"),
                           localized(changed ? "RevertMessage" : "ReprocessRAWMessage"), true))
        _revertImageSheetCompleted(nullptr, NSAlertDefaultReturn, nullptr);
}

void ArchiveController::_revertImageSheetCompleted(NSWindow *sheet, NSInteger code, void *)
{
    if (sheet)
        sheet->orderOut(nullptr);
    if (code == NSAlertDefaultReturn)
        _performRevert();
}

void ArchiveController::reprocessRAW(const id &)
{
    if (confirmBatchChange(localized("ReprocessRAWTitle"), localized("ReprocessRAWMessage"), false))
        _performReprocessRAW();
}

void ArchiveController::runBatchChange(bool revert)
{
    PhotoListPtr photos(currentSelectionPhotoList());
    const int32_t count = KRPhotoListCount(photos.get());
    if (revert)
        photos->beginWriteTransactions();
    Ref<ProgressController> progress = count > 1 ? makeRef<ProgressController>(documentWindow()) : nullptr;
    if (progress)
        progress->startWithMin(0, float(count), localized("BatchChangeProgress"), true);
    for (KRPhotoInfo *photo : photos->photos()) {
        if (progress && progress->isCanceled())
            break;
        if (revert) {
            photo->revertToOriginal();
        } else if (photo->hasImage(kKRImageSource)) {
            KRLibraryStore *library = photo->database();
            if (library)
                library->beginWriteTransaction();
            photo->reprocessFromOriginal();
            if (library)
                library->endTransaction();
        }
        if (progress)
            progress->incrementBy(1);
    }
    if (NSUndoManager *undo = documentUndoManager())
        undo->removeAllActions();
    if (shownEditMode() && mThumbnailSizer)
        mThumbnailSizer->setDoubleValue(mThumbnailSizer->minValue());
    if (revert)
        photos->endTransactions();
    if (progress)
        progress->stop();
}

void ArchiveController::performRevert() { _performRevert(); }

void ArchiveController::_performRevert() { runBatchChange(true); }

void ArchiveController::_performReprocessRAW() { runBatchChange(false); }

void ArchiveController::redetectFaces(const id &) { _performFaceDetection(); }

void ArchiveController::_performFaceDetection()
{
    ImageDB *db = mDocument ? mDocument->db() : nullptr;
    auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
    NewFaceDetector *detector = faces ? faces->detector() : nullptr;
    if (!detector)
        return;
    PhotoListPtr photos(currentSelectionPhotoList());
    auto keys = NSMutableArray::array();
    for (KRPhotoInfo *photo : photos->photos())
        if (KRPhotoInfo::isValid(photo))
            keys->addObject(NSNumber::numberWithUnsignedInt(photo->key()));
    detector->queueDetectFacesInPhotosWithKeys(keys, keys, false, "FR_TRYHARDER_CONTEXT"_ns);
}

// ---- Positions read again from the files

namespace {

bool usableFile(const Ref<NSString> &path) { return path && path->length() > 0 && FilePath::doesFileExist(path); }

// A movie's position from its file; whether one was stored.
bool takeMoviePosition(KRPhotoInfo *movie, const Ref<NSString> &path)
{
    float latitude = 0, longitude = 0;
    if (!usableFile(path) || !QTUtils::getMovieLocation(path, &latitude, &longitude))
        return false;
    movie->setGpsLatitude(latitude, true);
    movie->setGpsLongitude(longitude, true);
    return true;
}

// A photo's metadata from its file when it carries a position; whether it did.
bool takePhotoPosition(KRPhotoInfo *photo, const Ref<NSString> &path)
{
    if (!usableFile(path))
        return false;
    Ref<ImageUserData> metadata = ImageUserData::imageUserDataFromFileAtPath(path);
    if (!metadata || !metadata->hasGPS())
        return false;
    metadata->stripExcessUserData();
    photo->setUserData(metadata, true, true);
    return true;
}

bool samePath(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

}  // namespace

void ArchiveController::reprocessLocation(const id &)
{
    PhotoListPtr photos(currentSelectionPhotoList());
    for (KRPhotoInfo *photo : photos->photos()) {
        KRLibraryStore *library = photo->database();
        if (library)
            library->beginWriteTransaction();
        const bool movie = photo->isMovie();
        Ref<NSString> first = photo->originalPath(false, kKRPathResolve);
        if (!first && photo->hasImage(kKRImageOriginal))
            first = photo->originalImagePath(kKRPathResolve, false);
        auto take = movie ? takeMoviePosition : takePhotoPosition;
        bool found = take(photo, first);
        if (!found) {
            Ref<NSString> fullSize = photo->imagePath(kKRPathResolve);
            if (usableFile(fullSize) && !samePath(fullSize, first))
                found = take(photo, fullSize);
        }
        if (found)
            photo->setNeedsLocationLookup(3);
        if (library)
            library->endTransaction();
    }
    KRApplicationServices::shared().searchForPhotosNeedingReverseGeoLookup();
}
