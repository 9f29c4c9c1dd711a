#include "app/MainMenu.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"

namespace {

// One item of a menu: its title, its action (sent along the responder chain
// to the key window: the library window's controller, or the view of the
// shown mode that carries the command out), its key (a capital letter is
// typed with Shift), whether Option goes with Command, and its tag (what the
// action reads from its sender). A null title is a separator; an item whose
// action is null and whose `submenu` is set opens that submenu.
struct MenuEntry {
    const char *title;
    const char *action = nullptr;
    const char *key = "";
    bool option = false;
    NSInteger tag = 0;
    const struct MenuEntry *submenu = nullptr;
    size_t submenuSize = 0;
};

// The Delete key (forward delete) as UTF-8.
constexpr const char *kForwardDelete = "\xEF\x9C\xA8";

template <size_t N>
constexpr MenuEntry submenuEntry(const char *title, const MenuEntry (&entries)[N])
{
    return {title, nullptr, "", false, 0, entries, N};
}

constexpr MenuEntry kFileMenu[] = {
    {"New Album…", "addAlbum:", "n"},
    {"New Smart Album…", "addSmartAlbum:", "N"},
    {"New Album From Selection", "createAlbumFromSelection:", "n", true},
    {nullptr},
    {"Import to Library…", "importFiles:", "I"},
    {"Export…", "showExporter:", "E"},
    {nullptr},
    {"Print…", "printDocument:", "p"},
    {nullptr},
    {"Empty Trash", "emptyTrash:", kForwardDelete, true},
    {nullptr},
    {"Close Window", "performClose:", "w"},
};

// Undo and Redo reach the key window, whose undo manager (its delegate's,
// for the library window) holds the steps.
constexpr MenuEntry kEditMenu[] = {
    {"Undo", "undo:", "z"},
    {"Redo", "redo:", "Z"},
    {nullptr},
    {"Cut", "cut:", "x"},
    {"Copy", "copy:", "c"},
    {"Paste", "paste:", "v"},
    {"Select All", "selectAll:", "a"},
    {"Select None", "selectNone:", "A"},
};

constexpr MenuEntry kRatingMenu[] = {
    {"None", "applyRankingToSelection:", "0", false, 0},
    {"★", "applyRankingToSelection:", "1", false, 1},
    {"★★", "applyRankingToSelection:", "2", false, 2},
    {"★★★", "applyRankingToSelection:", "3", false, 3},
    {"★★★★", "applyRankingToSelection:", "4", false, 4},
    {"★★★★★", "applyRankingToSelection:", "5", false, 5},
};

constexpr MenuEntry kStackMenu[] = {
    {"Stack", "stackPhotosAction:", "s", true},
    {"Unstack", "unstackPhotosAction:", "S", true},
    {"Open", "openStackAction:", "o", true},
    {"Close", "closeStackAction:", "O", true},
    {"Remove From Stack", "removePhotosFromStackAction:", "x", true},
    {"Pick Top of Stack", "setStackKeyPhotoAction:", "p", true},
    {nullptr},
    {"Open All Stacks", "openAllStacksAction:", "[", true},
    {"Close All Stacks", "closeAllStacksAction:", "]", true},
};

constexpr MenuEntry kPhotosMenu[] = {
    {"Batch Change…", "batchChange:", "B"},
    {"Adjust Date and Time…", "batchChange:", "J", false, 2},
    {"Rotate Clockwise", "rotateImage:", "r", false, -90},
    {"Rotate Counter Clockwise", "rotateImage:", "R", false, 90},
    submenuEntry("My Rating", kRatingMenu),
    {nullptr},
    {"Flag Photo", "addSelectedPhotosToShelf:", "."},
    {"Unflag Photo", "removeSelectedPhotosFromShelf:", ".", true},
    {"Clear Flagged", "clearShelf:", "F", true},
    {"Hide Photo", "hideUserHiddenPhotos:", "l"},
    {"Unhide Photo", "showUserHiddenPhotos:", "L"},
    {"Duplicate", "duplicateImages:", "d"},
    {"Duplicate Album", "duplicateAlbums:", "d", true},
    submenuEntry("Stack", kStackMenu),
};

constexpr MenuEntry kSortMenu[] = {
    {"By Date", "sortBy:", "1", true, 3},
    {"By Keyword", "sortBy:", "2", true, 4},
    {"By Title", "sortBy:", "3", true, 5},
    {"By Rating", "sortBy:", "4", true, 7},
    {"Manually", "sortBy:", "5", true, 1},
    {nullptr},
    {"Ascending", "sortDirectionAction:", "6", true, 1},
    {"Descending", "sortDirectionAction:", "7", true, 2},
};

constexpr MenuEntry kViewMenu[] = {
    {"Titles", "toggleShowCaptions:", "t", true},
    {"Keywords", "toggleShowKeywords:", "k", true},
    {"Ratings", "toggleShowRankings:", "r", true},
    {"Event Titles", "toggleShowFilmRolls:", "f", true},
    {"Hidden Photos", "toggleShowHiddenPhotos:", "h", true},
    {nullptr},
    submenuEntry("Sort Photos", kSortMenu),
};

constexpr MenuEntry kWindowMenu[] = {
    {"Keywords", "showKeywords:", "k"},
};

Ref<NSMenu> makeMenu(const Ref<NSString> &title, const MenuEntry *entries, size_t count)
{
    auto menu = makeRef<NSMenu>(title);
    for (size_t i = 0; i < count; ++i) {
        const MenuEntry &entry = entries[i];
        if (!entry.title) {
            menu->addItem(NSMenuItem::separatorItem());
            continue;
        }
        const Ref<NSString> name = NSString::stringWithUTF8String(entry.title);
        Ref<NSMenuItem> item = menu->addItemWithTitle(name, entry.action ? SEL(entry.action) : SEL(), NSSTR(std::string(entry.key)));
        item->setTag(entry.tag);
        if (entry.option)
            item->setKeyEquivalentModifierMask(NSCommandKeyMask | NSAlternateKeyMask);
        if (entry.submenu)
            item->setSubmenu(makeMenu(name, entry.submenu, entry.submenuSize));
    }
    return menu;
}

template <size_t N>
Ref<NSMenu> makeMenu(const char *title, const MenuEntry (&entries)[N])
{
    return makeMenu(NSString::stringWithUTF8String(title), entries, N);
}

}  // namespace

Ref<NSMenu> KRMakeMainMenu()
{
    Ref<NSString> name = StringUtil::localizedString("AppName"_ns);
    auto application = makeRef<NSMenu>(name);
    application->addItemWithTitle("Preferences…"_ns, SEL("showPreferencePanel:"), ","_ns);
    application->addItem(NSMenuItem::separatorItem());
    application->addItemWithTitle(NSString::stringWithFormat("%@ %@", StringUtil::localizedString("Quit"_ns), name),
                                  SEL("terminate:"), "q"_ns);
    auto menu = makeRef<NSMenu>(""_ns);
    menu->addItemWithTitle(name, SEL(), ""_ns)->setSubmenu(application);
    const std::pair<const char *, Ref<NSMenu>> menus[] = {
        {"File", makeMenu("File", kFileMenu)},     {"Edit", makeMenu("Edit", kEditMenu)},
        {"Photos", makeMenu("Photos", kPhotosMenu)}, {"View", makeMenu("View", kViewMenu)},
        {"Window", makeMenu("Window", kWindowMenu)},
    };
    for (const auto &[title, submenu] : menus)
        menu->addItemWithTitle(NSString::stringWithUTF8String(title), SEL(), ""_ns)->setSubmenu(submenu);
    return menu;
}

void KRInstallMainMenu() { NSApplication::sharedApplication()->setMainMenu(KRMakeMainMenu()); }
