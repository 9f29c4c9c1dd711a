// The library window's outside editor: the chosen photos' files go to the
// image editor the preferences name, and what it saved comes back in when
// the program is active again.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"
#include "Edit/Views/EditMgr.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace {

// At most this many photos go to the editor per command.
constexpr size_t kMaxHandedOver = 4;
// A starting editor gets this long before the next file reaches it.
constexpr auto kEditorStartPause = std::chrono::seconds(1);
// The pending changes of an outside edit: the aspect and the current image's rotation.
constexpr uint64_t kOutsideEditChanges = 0x200000 | 0x400000;

Ref<NSString> archiveText(const char *key)
{
    return StringUtil::stringFromTable("Archive"_ns, NSString::stringWithUTF8String(key));
}

Ref<NSString> appNameFormatted(const char *key)
{
    return NSString::stringWithFormat(archiveText(key), StringUtil::localizedString("AppName"_ns));
}

bool fileExists(const Ref<NSString> &path) { return path && path->length() > 0 && FilePath::doesFileExist(path); }

// The path as the running processes show it (links resolved).
std::string resolvedPath(const Ref<NSString> &path)
{
    char resolved[PATH_MAX];
    return path && realpath(path->UTF8String().c_str(), resolved) ? std::string(resolved) : std::string();
}

bool applicationIsRunning(const Ref<NSString> &application)
{
    const std::string wanted = resolvedPath(application);
    Ref<NSArray> running = NSWorkspace::sharedWorkspace()->launchedApplications();
    for (const id &entry : *running)
        if (auto *info = kr_cast<NSDictionary>(entry.get()))
            if (auto *path = kr_cast<NSString>(info->objectForKey("NSApplicationPath"_ns).get());
                path && !wanted.empty() && wanted == path->UTF8String())
                return true;
    return false;
}

// The source file (kind 8), else the full-size file.
Ref<NSString> sourceOrFullSizePath(KRPhotoInfo *photo) { return photo->originalPath(true, kKRPathResolve); }

}  // namespace

KR_METHODS(ArchiveController) { cls.addMethod("editImageInExternalEditor:", &ArchiveController::editImageInExternalEditor); }

// ---- The record of photos handed over

KRPhotoInfo *ArchiveController::photoOf(const ExternallyEditedPhoto &record)
{
    KRLibraryStore *library = record.library.get();
    return library ? library->photoForKey(record.key) : nullptr;
}

namespace {
template <class Records>
auto recordOf(Records &records, KRPhotoInfo *photo)
{
    return std::find_if(records.begin(), records.end(), [photo](const auto &record) {
        return record.library.get() == photo->database() && record.key == photo->key();
    });
}
}  // namespace

void ArchiveController::recordExternallyEditedImage(KRPhotoInfo *photo, double time)
{
    if (!KRPhotoInfo::isValid(photo))
        return;
    if (auto record = recordOf(mExternallyEditedImages, photo); record != mExternallyEditedImages.end())
        record->modificationTime = time;
    else
        mExternallyEditedImages.push_back({photo->database(), photo->key(), time});
}

bool ArchiveController::isExternallyEditedImage(KRPhotoInfo *photo) const
{
    return KRPhotoInfo::isValid(photo) && recordOf(mExternallyEditedImages, photo) != mExternallyEditedImages.end();
}

double ArchiveController::lastModifiedTimeForImageFile(KRPhotoInfo *photo) const
{
    if (!KRPhotoInfo::isValid(photo))
        return 0.0;
    auto record = recordOf(mExternallyEditedImages, photo);
    return record == mExternallyEditedImages.end() ? 0.0 : record->modificationTime;
}

void ArchiveController::forgetExternallyEditedImage(KRPhotoInfo *photo)
{
    if (!KRPhotoInfo::isValid(photo))
        return;
    std::erase_if(mExternallyEditedImages, [photo](const ExternallyEditedPhoto &record) {
        return record.library.get() == photo->database() && record.key == photo->key();
    });
}

void ArchiveController::markExternallyEditedImagesModifiedTime()
{
    for (ExternallyEditedPhoto &record : mExternallyEditedImages)
        if (KRPhotoInfo *photo = photoOf(record))
            record.modificationTime = photo->imageFileModificationDate();
}

void ArchiveController::updateExternallyEditedImages()
{
    for (ExternallyEditedPhoto &record : mExternallyEditedImages) {
        KRPhotoInfo *photo = photoOf(record);
        if (!photo)
            continue;
        const double fileTime = photo->imageFileModificationDate();
        if (fileTime <= record.modificationTime)
            continue;
        KRLibraryStore *library = record.library.get();
        library->beginWriteTransaction();
        photo->setEditState(2, true);
        photo->setModificationDate(fileTime, true);
        photo->refreshImageSizes();
        photo->regenerateThumbnail(true);
        photo->addPendingChanges(kOutsideEditChanges);
        library->endTransaction();
        record.modificationTime = fileTime;
    }
}

// ---- Handing photos over

namespace {
// The open panel chooses applications only: bundles and executable files.
struct EditorChoice : NSObject, NSOpenSavePanelDelegate {
    bool panelIsValidFilename(NSSavePanel *, NSString *path) override
    {
        return NSWorkspace::isApplicationAtPath(Ref<NSString>(path));
    }
};
}  // namespace

Ref<NSString> ArchiveController::getExternalEditorPath()
{
    Ref<NSOpenPanel> panel = NSOpenPanel::openPanel();
    auto choice = makeRef<EditorChoice>();
    panel->setAllowsMultipleSelection(false);
    panel->setCanChooseDirectories(true);  // a bundle is a folder
    panel->setDelegate(choice.get());
    const NSInteger answer = panel->runModalForDirectory("/Applications"_ns, nullptr);
    panel->setDelegate(nullptr);
    return answer == NSOKButton ? panel->filename() : nullptr;
}

Ref<NSString> ArchiveController::checkedExternalEditor(const id &sender)
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> editor = defaults->stringForKey("ExternalEditorPath"_ns);
    bool exists = fileExists(editor);
    while (!editor || editor->length() == 0 || !exists) {
        const bool unset = !editor || editor->length() == 0;
        const NSInteger answer = NSRunAlertPanel(
            archiveText(unset ? "NoExternalEditorTitle" : "MissingExternalEditorTitle"),
            unset ? archiveText("NoExternalEditorMsg") : appNameFormatted("MissingExternalEditorMsg"),
            archiveText("FindEditorButton"), StringUtil::localizedString("Cancel"_ns),
            appNameFormatted("OpenInAppButton"));
        if (answer == NSAlertOtherReturn) {
            defaults->setObject("DoubleClickEditTab"_ns, "EditDoubleClickBehavior"_ns);
            defaults->removeObjectForKey("ExternalEditorPath"_ns);
            defaults->synchronize();
            performCommand(SEL("editImage:"), sender);
            return nullptr;
        }
        if (answer != NSAlertDefaultReturn)
            return nullptr;
        if (Ref<NSString> chosen = getExternalEditorPath()) {
            defaults->setObject(chosen, "ExternalEditorPath"_ns);
            defaults->synchronize();
            editor = chosen;
            exists = true;
        }
    }
    return editor;
}

void ArchiveController::openInExternalEditor(const Ref<NSString> &file)
{
    if (file && mExternalEditor)
        NSWorkspace::sharedWorkspace()->openFile(file, mExternalEditor);
}

void ArchiveController::editImageInExternalEditor(const id &sender)
{
    std::vector<KRPhotoInfo *> chosen = selectedPhotos();
    if (chosen.size() > kMaxHandedOver)
        chosen.resize(kMaxHandedOver);
    auto *manager = mDocument ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
    auto *rotations = manager ? dynamic_cast<RotationAlbum *>(manager->rotationAlbum()) : nullptr;
    size_t movies = 0;
    for (KRPhotoInfo *photo : chosen)
        if (photo->isMovie()) {
            performCommand(SEL("showMovie:"), id(photo->objcProxy()));
            ++movies;
        }
    if (chosen.empty() || movies == chosen.size())
        return;
    if (auto *edit = dynamic_cast<EditMgr *>(_editMgr.get()); edit && edit == currentDisplay())
        edit->commitImageEdits();
    Ref<NSString> editor = checkedExternalEditor(sender);
    if (!editor)
        return;
    mExternalEditorIsRunning = applicationIsRunning(editor);
    mExternalEditor = editor->copy();
    const bool sendRAW = NSUserDefaults::standardUserDefaults()->boolForKey("SendRAWToExternalEditor"_ns);
    for (size_t i = 0; i < chosen.size(); ++i) {
        KRPhotoInfo *photo = chosen[i];
        if (!KRPhotoInfo::isValid(photo) || photo->isMovie())
            continue;
        if (rotations)
            rotations->remove(photo);
        KRLibraryStore *library = photo->database();
        if (library)
            library->beginWriteTransaction();
        photo->ensureOriginal(0);
        if (library)
            library->endTransaction();
        if (photo->isRotated(false, kKRImageCurrent)) {
            photo->commitRotation(false);
            _invokeExternalEditor(photo);
            continue;
        }
        recordExternallyEditedImage(photo, photo->imageFileModificationDate());
        const int32_t state = photo->editState();
        openInExternalEditor(sendRAW && (state == 0 || state == 4) ? sourceOrFullSizePath(photo)
                                                                   : photo->imagePath(kKRPathResolve));
        if (i == 0 && chosen.size() > 1)
            std::this_thread::sleep_for(kEditorStartPause);
    }
}

void ArchiveController::_invokeExternalEditor(KRPhotoInfo *photo)
{
    if (!KRPhotoInfo::isValid(photo))
        return;
    recordExternallyEditedImage(photo, photo->imageFileModificationDate());
    openInExternalEditor(photo->editState() != 0 ? photo->imagePath(kKRPathResolve) : sourceOrFullSizePath(photo));
    if (!mExternalEditorIsRunning) {
        std::this_thread::sleep_for(kEditorStartPause);
        mExternalEditorIsRunning = true;
    }
}
