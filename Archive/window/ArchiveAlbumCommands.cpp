// The library window's commands that make albums: the new-album sheet, the
// smart-album editor (new and existing smart albums), and the window as the
// host both of them ask for names, the album manager and the making itself.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FaceRecords.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ImportAlbum.h"
#include "model/KRPhotoInfo.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"

#include <array>

namespace {

// The new-object kinds this window makes.
enum NewObjectKind : NSInteger {
    kNewObjectAlbum = 1,
    kNewObjectSmartAlbum = 2,
    kNewObjectBook = 3,
    kNewObjectSlideshow = 4,
    kNewObjectCalendar = 5,
    kNewObjectCard = 6
};

// The album commands and whether each needs the shown smart album.
struct AlbumCommand {
    const char *action;
    bool needsSmartAlbum;
};
constexpr std::array<AlbumCommand, 3> kAlbumCommands{{
    {"addAlbum:", false},
    {"addSmartAlbum:", false},
    {"editSmartAlbum:", true},
}};

}  // namespace

// ---- The commands

void ArchiveController::addAlbum(const id &sender)
{
    NSWindow *window = documentWindow();
    if (!window)
        return;
    NSEvent *event = window->currentEvent();
    if (event && (event->modifierFlags() & NSAlternateKeyMask)) {
        addSmartAlbum(sender);
        return;
    }
    NSButton *button = mNewAlbumButton.get();
    askUserForNewObject(button && sender.get() == static_cast<NSObject *>(button));
}

void ArchiveController::askUserForNewObject(bool fromSelection)
{
    NSWindow *window = documentWindow();
    if (!window)
        return;
    Album *shown = currentAlbum();
    const bool disallowSelection = shown && dynamic_cast<ImportAlbum *>(shown->representedAlbum());
    AddAlbum::showOnWindow(window, fromSelection && !disallowSelection, disallowSelection, this);
}

void ArchiveController::createNewObject(NSInteger kind, const Ref<NSString> &name, bool fromSelection)
{
    switch (kind) {
    case kNewObjectAlbum: CreateNewAlbum(name, fromSelection); break;
    case kNewObjectSmartAlbum:
        if (SmartAlbumInfo *editor = smartAlbumInfo())
            editor->showForAlbum(nullptr, name, documentWindow(), this);
        break;
    case kNewObjectBook: _makeNewBook(name); break;
    case kNewObjectSlideshow: CreateSlideshowFromCurrentSelection(currentAlbum(), name); break;
    case kNewObjectCalendar: _makeNewCalendar(name); break;
    case kNewObjectCard: _makeNewCard(name); break;
    default: break;
    }
}

SmartAlbumInfo *ArchiveController::smartAlbumInfo()
{
    if (!mSmartAlbumInfo)
        mSmartAlbumInfo = makeRef<SmartAlbumInfo>();
    return mSmartAlbumInfo.get();
}

void ArchiveController::addSmartAlbum(const id &)
{
    SmartAlbumInfo *editor = smartAlbumInfo();
    if (NSWindow *window = documentWindow(); editor && window)
        editor->showForAlbum(nullptr, nullptr, window, this);
}

void ArchiveController::editSmartAlbum(const id &sender)
{
    SmartAlbumInfo *editor = smartAlbumInfo();
    Album *shown = currentAlbum();
    Album *real = shown ? shown->representedAlbum() : nullptr;
    auto *smart = dynamic_cast<FilterAlbum *>(real);
    NSWindow *window = documentWindow();
    if (editor && smart && window && smart->isInGroup(kSmartGroup)) {
        editor->showForAlbum(smart, nullptr, window, this);
        return;
    }
    showInspector(sender);
}

// From the source list: the shown smart album's editor; otherwise the shown
// display turns to its information side.
void ArchiveController::showInspector(const id &sender)
{
    if (sender && sender.get() == static_cast<NSObject *>(mAlbumView.get())) {
        editSmartAlbum(nullptr);
        return;
    }
    if (KRViewController *display = currentDisplay())
        display->toggleFlip();
}

void ArchiveController::closeAlbumSheets()
{
    NSWindow *window = documentWindow();
    NSWindow *sheet = window ? window->attachedSheet() : nullptr;
    if (!sheet)
        return;
    // The new-album sheet turns into the shared smart-album editor while
    // Option is held; the window's own commands open its own editor.
    if (auto *panel = dynamic_cast<AddAlbumPanel *>(sheet); panel && panel->addAlbum())
        panel->addAlbum()->cancel(nullptr);
    else if (mSmartAlbumInfo && sheet == mSmartAlbumInfo->window())
        mSmartAlbumInfo->cancel(nullptr);
    else if (sheet == SmartAlbumInfo::sharedEditor()->window())
        SmartAlbumInfo::sharedEditor()->cancel(nullptr);
}

bool ArchiveController::validateAlbumCommand(NSMenuItem *item, bool &handled)
{
    handled = false;
    if (!item)
        return false;
    for (const AlbumCommand &command : kAlbumCommands) {
        if (item->action() != SEL(command.action))
            continue;
        handled = true;
        NSWindow *window = documentWindow();
        if (!window || window->attachedSheet() || !albumMgr())
            return false;
        if (!command.needsSmartAlbum)
            return true;
        Album *shown = currentAlbum();
        Album *real = shown ? shown->representedAlbum() : nullptr;
        return dynamic_cast<FilterAlbum *>(real) && real->isInGroup(kSmartGroup);
    }
    return false;
}

// ---- The window as the editor's source list

// The editor installs at the end of the list without editing the name; the
// album joins the manager's list there and is chosen.
void ArchiveController::installAlbum(Album *given, NSInteger, bool)
{
    AlbumMgr *manager = albumMgr();
    ImageDB *db = library();
    if (!given || !manager || !db)
        return;
    Ref<Album> album(given);  // kept through the rebuild
    db->beginWriteTransaction();
    manager->addAlbumWithName(album, album->name(), nullptr);
    db->endTransaction();
    rebuildAlbumView();
    selectAlbum(album.get());
}

std::vector<std::pair<Ref<NSString>, Key>> ArchiveController::namedFaceInfo()
{
    std::vector<std::pair<Ref<NSString>, Key>> faces;
    ImageDB *db = library();
    ImageDBFaceDetector *detector = db ? FaceDetectorOfStore(db) : nullptr;
    NewFaceDetector *store = detector ? detector->detector() : nullptr;
    if (!store || !store->isOpen())
        return faces;
    const Ref<NSMutableArray> named = store->namedFaceInfo();
    for (const auto &item : *named)
        if (auto info = kr_cast<FaceInfo>(item))
            faces.emplace_back(info->name, Key(info->faceKey));
    return faces;
}

// ---- The window as the new-album sheet's host

Ref<NSString> ArchiveController::suggestedAlbumName() { return GetSuggestedAlbumName(nullptr); }

Ref<NSString> ArchiveController::suggestedSlideshowName() { return getSuggestedSlideshowName(currentAlbum()); }

bool ArchiveController::validateCommand(SEL command)
{
    auto item = makeRef<NSMenuItem>();
    item->setAction(command);
    return validateMenuItem(item.get());
}

// The source list makes the album, an undoable step: from the chosen photos
// (with those of chosen events and people), or empty, chosen at once; it
// opens its stacks as the album shown before.
void ArchiveController::CreateNewAlbum(const Ref<NSString> &name, bool fromSelection)
{
    Ref<Album> previous = currentAlbum();
    ImageDB *db = library();
    if (!db || !mAlbumViewController)
        return;
    Album *made = nullptr;
    if (fromSelection) {
        archive_commands::PhotoListPtr photos(KRSelectionListNewPhotoListDelete(selection(), false, 1, false));
        made = mAlbumViewController->createNewAlbumInDB(db, name, archive_commands::keysOf(photos.get()), -1, nullptr);
    } else {
        made = mAlbumViewController->createNewAlbumInDB(db, name, -1, true, false, nullptr);
    }
    if (made && previous)
        made->copyStackOpenStateFromAlbum(*previous);
}

void ArchiveController::createSlideshow(Album *album, bool useSelection, const Ref<NSString> &name)
{
    CreateSlideshow(album, useSelection, name);
}
