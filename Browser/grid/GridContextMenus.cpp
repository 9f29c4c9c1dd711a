// The grid's two layout menus. Over a cell: edit, the rotations, the grid's
// own flag, hide and key photo commands (their validation retitles them),
// the anchor that the face items go before and duplicate (the window's move
// to the trash changes nothing, so it has no item here).
// Over empty space: the new albums, import, select all and the view's
// options. The grid takes its own commands; the others go along the
// window's responder chain to the window's controller.
#include "Browser/grid/GridContextMenus.h"

#include "Browser/grid/PhotoViewer.h"
#include "Utils/StringUtil.h"

namespace {

// One item: its title (a localized key when `localized`), its action,
// whether the grid takes it, its tag. A null title is a separator.
struct ContextItem {
    const char *title = nullptr;
    bool localized = false;
    const char *action = nullptr;
    bool toGrid = false;
    NSInteger tag = 0;
};

// The face items of a person's page go in before it.
constexpr NSInteger kAnchorTag = 1111;

constexpr ContextItem kImageItems[] = {
    {"Edit", false, "editImageUsingPreference:"},
    {},
    {"Rotate Clockwise", false, "rotateImage:", false, -90},
    {"Rotate Counter Clockwise", false, "rotateImage:", false, 90},
    {},
    {"FlagPhoto", true, "addSelectedPhotosToShelf:", true},
    {"HidePhotoMenuItem", true, "hideUserHiddenPhotos:", true},
    {"MakeKeyPhotoMenuItem", true, "makePhotoEventKey:", true},
    {nullptr, false, nullptr, false, kAnchorTag},
    {"Duplicate", false, "duplicateImages:"},
};

constexpr ContextItem kNoCellItems[] = {
    {"New Album…", false, "addAlbum:"},
    {"New Smart Album…", false, "addSmartAlbum:"},
    {},
    {"Import to Library…", false, "importFiles:"},
    {},
    {"Select All", false, "selectAll:", true},
    {},
    {"Titles", false, "toggleShowCaptions:"},
    {"Keywords", false, "toggleShowKeywords:"},
    {"Ratings", false, "toggleShowRankings:"},
};

template <size_t N>
Ref<NSMenu> makeMenu(const ContextItem (&items)[N], PhotoViewer *grid)
{
    auto menu = makeRef<NSMenu>(""_ns);
    for (const ContextItem &entry : items) {
        Ref<NSMenuItem> item;
        if (!entry.title) {
            item = NSMenuItem::separatorItem();
        } else {
            Ref<NSString> title = NSString::stringWithUTF8String(entry.title);
            item = makeRef<NSMenuItem>(entry.localized ? StringUtil::localizedString(title) : title, SEL(entry.action),
                                       ""_ns);
            if (entry.toGrid)
                item->setTarget(grid);
        }
        item->setTag(entry.tag);
        menu->addItem(item);
    }
    return menu;
}

}  // namespace

GridContextMenus KRMakeGridContextMenus(PhotoViewer *grid)
{
    GridContextMenus menus{makeMenu(kImageItems, grid), makeMenu(kNoCellItems, grid)};
    grid->mImageContextMenu = menus.image.get();
    grid->mNoCellContextMenu = menus.noCell.get();
    return menus;
}

void KRDisconnectGridContextMenus(PhotoViewer *grid)
{
    grid->mImageContextMenu = nullptr;
    grid->mNoCellContextMenu = nullptr;
}
