// Menu validation while a photo is edited: enabling, titles, paired actions
// and the check marks of the full-screen film strip.
#include "Edit/Edit.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include "Utils/StringUtil.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstring>

namespace {
constexpr uint32_t kFlaggedAlbumKey = 999035;
constexpr uint64_t kSavedProjectsGroup = 0x80000;
constexpr NSInteger kCheckOn = 1, kCheckOff = 0;  // menu item states

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

NSInteger defaultInt(const char *key) {
    return NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String(key));
}

// Sets the item's action and title to one of a pair.
void choose(NSMenuItem *item, const char *action, const char *titleKey) {
    item->setAction(SEL(action));
    item->setTitle(text(titleKey));
}

Album *flaggedAlbumOf(KRPhotoInfo *photo) {
    KRLibraryStore *store = photo ? photo->database() : nullptr;
    auto *mgr = store ? dynamic_cast<AlbumMgr *>(store->albumManager()) : nullptr;
    return mgr ? mgr->albumWithKey(kFlaggedAlbumKey) : nullptr;
}

struct MenuState {
    Edit &edit;
    EditMgrHost *mgr;
    EditLayerHost *layer;
    bool modifiable, fullScreen;
    KRPhotoInfo *photo;
};

bool validateClearEdits(NSMenuItem *item, const MenuState &s) {
    EditLayerHost *l = s.layer;
    const char *title = "ClearDefaultMenuItem";
    bool ok = true;
    if (l && l->inRedeyeMode() && s.edit.blemishEventListContains(1)) title = "ClearRedEyeMenuItem";
    else if (l && l->inBlemishMode() && s.edit.blemishEventListContains(2)) title = "ClearRetouchMenuItem";
    else if (l && l->inCropViewMode() && s.edit.editList()->hasCrop())
        title = item->tag() != 0 ? "ClearCropConstraintMenuItem" : "ClearCropMenuItem";
    else if (l && l->inStraightenMode() && s.edit.editList()->hasKey("straighten"_ns)) title = "ClearStraightenMenuItem";
    else ok = false;
    item->setTitle(text(title));
    return ok;
}

bool validateRows(NSMenuItem *item, const MenuState &s) {
    if (!s.fullScreen) return false;
    item->setState(item->tag() == defaultInt("FullScreenThumbRows") ? kCheckOn : kCheckOff);
    if (item->tag() <= 0) return true;
    bool rows = defaultInt("FullScreenThumbLocation") == 1;
    if (item->tag() == 1)
        item->setTitle(NSString::stringWithFormat("1 %@"_ns, text(rows ? "RowTitle" : "ColumnTitle")));
    else
        item->setTitle(NSString::stringWithFormat("%i %@"_ns, int(item->tag()), text(rows ? "RowsTitle" : "ColumnsTitle")));
    return true;
}

bool validateThumbView(NSMenuItem *item, const MenuState &s) {
    bool shown = s.mgr && s.mgr->showPlacard();
    if (s.fullScreen) item->setTitle(text(shown ? "HideThumbnailMenuItem" : "ShowThumbnailsMenuItem"));
    else item->setTitle(text(shown ? "HideThumbnailsMainWindowMenuItem" : "ShowThumbnailsMainWindowMenuItem"));
    return true;
}

bool validateFlag(NSMenuItem *item, const MenuState &s) {
    Album *flagged = flaggedAlbumOf(s.photo);
    if (!s.photo || !flagged) return false;
    if (flagged->hasPhoto(s.photo->key())) choose(item, "removeSelectedPhotosFromShelf:", "UnflagPhoto");
    else choose(item, "addSelectedPhotosToShelf:", "FlagPhoto");
    return true;
}

bool validateHide(NSMenuItem *item, const MenuState &s) {
    if (!s.photo) return false;
    if (s.photo->isUserHidden()) choose(item, "showUserHiddenPhotos:", "ShowPhotoMenuItem");
    else choose(item, "hideUserHiddenPhotos:", "HidePhotoMenuItem");
    return true;
}

bool validateStack(NSMenuItem *item, const MenuState &s) {
    if (s.mgr && s.mgr->isCloseStackEnabled()) {
        choose(item, "closeStackAction:", "CloseStackMenuItem");
        return true;
    }
    choose(item, "openStackAction:", "OpenStackMenuItem");
    return s.mgr && s.mgr->isOpenStackEnabled();
}

bool mainWindowSays(NSMenuItem *item, const MenuState &s) {
    EditMainWindowHost *main = s.mgr ? s.mgr->controller() : nullptr;
    return main && main->validateMenuItem(item);
}

using Validator = bool (*)(NSMenuItem *, const MenuState &);
struct MenuRow {
    const char *action;
    Validator validate;
};

const MenuRow kMenuRows[] = {
    {"copy:", [](NSMenuItem *, const MenuState &) { return false; }},
    {"toggleShowHiddenPhotos:",
     [](NSMenuItem *item, const MenuState &s) {
         EditMainWindowHost *main = s.mgr ? s.mgr->controller() : nullptr;
         item->setState(main && main->showHiddenPhotos() ? kCheckOn : kCheckOff);
         return true;
     }},
    {"showUserHiddenPhotos:", validateHide},
    {"hideUserHiddenPhotos:", validateHide},
    {"addSelectedPhotosToShelf:", validateFlag},
    {"removeSelectedPhotosFromShelf:", validateFlag},
    {"clearEditsForCurrentEditMode:", validateClearEdits},
    {"rotateImage:",
     [](NSMenuItem *, const MenuState &s) {
         if (s.layer && s.layer->inCropViewMode()) return false;
         return s.modifiable && s.photo && !s.photo->isReadOnly();
     }},
    {"printDocument:",
     [](NSMenuItem *, const MenuState &s) {
         Album *album = s.mgr ? s.mgr->currentAlbum() : nullptr;
         return !s.fullScreen && !(album && album->group() == kSavedProjectsGroup);
     }},
    {"showExporter:", [](NSMenuItem *, const MenuState &s) { return !s.fullScreen; }},
    {"ourRunPageLayout:", [](NSMenuItem *, const MenuState &s) { return !s.fullScreen; }},
    {"toggleThumbView:", validateThumbView},
    {"toggleToolbar:",
     [](NSMenuItem *item, const MenuState &s) {
         if (!s.fullScreen) return false;
         item->setTitle(text(s.mgr && s.mgr->showTools() ? "HideToolbarMenuItem" : "ShowToolbarMenuItem"));
         return true;
     }},
    {"thumbnailLocationAction:",
     [](NSMenuItem *item, const MenuState &s) {
         if (!s.fullScreen) return false;
         item->setState(item->tag() == defaultInt("FullScreenThumbLocation") ? kCheckOn : kCheckOff);
         return true;
     }},
    {"thumbnailRowsAction:", validateRows},
    {"thumbnailAlbumAction:",
     [](NSMenuItem *item, const MenuState &s) {
         if (!s.fullScreen) return false;
         id represented = item->representedObject();
         Album *album = s.mgr ? s.mgr->currentAlbum() : nullptr;
         item->setState(represented && represented.get() == album ? kCheckOn : kCheckOff);
         return true;
     }},
    {"revertImage:",
     [](NSMenuItem *item, const MenuState &s) {
         if (!s.edit.hasPendingEdit()) return mainWindowSays(item, s) && s.modifiable;
         item->setTitle(text("ResetEditsMenuItem"));
         return true;
     }},
    {"nextImage:", [](NSMenuItem *, const MenuState &) { return true; }},
    {"previousImage:", [](NSMenuItem *, const MenuState &) { return true; }},
    {"trashAction:", mainWindowSays},
    {"showInspector:", mainWindowSays},
    {"showKeywordInspector:", mainWindowSays},
    {"applyRankingToSelection:", [](NSMenuItem *, const MenuState &s) { return s.modifiable; }},
    {"openStackAction:", validateStack},
    {"closeStackAction:", validateStack},
};
}  // namespace

bool Edit::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    Album *album = mEditMgr ? mEditMgr->currentAlbum() : nullptr;
    MenuState state{*this, mEditMgr, mEditLayer, album && album->allowsModification(),
                    mEditMgr && mEditMgr->inFullScreen(), currentPhoto()};
    const char *action = item->action().name();
    for (const MenuRow &row : kMenuRows)
        if (std::strcmp(row.action, action) == 0) return row.validate(item, state);
    return false;
}

bool Edit::blemishEventListContains(int32_t type) const {
    auto d = mEditList->dictionaryForKey("blemish"_ns);
    auto events = d ? kr_cast<NSArray>(d->objectForKey("blemish"_ns)) : nullptr;
    for (NSUInteger i = 0; events && i < events->count(); ++i) {
        auto data = kr_cast<NSData>(events->objectAtIndex(i));
        int32_t word = 0;
        if (!data || data->length() < 40) continue;  // an event record is 44 bytes; the type is at 36
        std::memcpy(&word, static_cast<const uint8_t *>(data->bytes()) + 36, sizeof word);
        if (word == type) return true;
    }
    return false;
}
