#include "ui/controls/ThumbScrollView.h"

#include "ui/controls/HUDControls.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

KR_DEFINE_CLASS(ThumbScrollView, NSScrollView)
KR_METHODS(ThumbScrollView) {
    cls.addMethod("settingsPopUpAction:", &ThumbScrollView::settingsPopUpAction);
    cls.addMethod("albumPopUpAction:", &ThumbScrollView::albumPopUpAction);
    cls.addMethod("locationPopUpAction:", &ThumbScrollView::locationPopUpAction);
    cls.addMethod("rowsPopUpAction:", &ThumbScrollView::rowsPopUpAction);
}

namespace {
// The source-list groups the album menu offers.
const uint64_t kAlbumMenuGroups = 0x07F43F03;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

// The pull-down never takes the keyboard focus from the strip.
class SettingsPopUpButton : public NSPopUpButton {
public:
    SettingsPopUpButton(NSRect frame, bool pullsDown) : NSPopUpButton(frame, pullsDown) {}
    bool acceptsFirstResponder() const override { return false; }
};

Ref<NSMenuItem> menuItem(const char *key, NSObject *target, SEL action, NSInteger tag) {
    auto item = makeRef<NSMenuItem>(localized(key), action, NSSTR(""));
    item->setTarget(target);
    item->setTag(tag);
    return item;
}
}  // namespace

ThumbScrollView::~ThumbScrollView() {
    setCurrentDB(nullptr);
    _settingsPopUpButton = nullptr;
}

void ThumbScrollView::setCurrentDB(ImageDB *db) { _currentDB = db; }

NSMenuItem *ThumbScrollView::itemOf(const id &sender) {
    if (auto *popUp = kr_cast<NSPopUpButton>(sender.get())) return popUp->selectedItem();
    return kr_cast<NSMenuItem>(sender.get());
}

NSPopUpButton *ThumbScrollView::makeSettingsPopUpButton() {
    if (_settingsPopUpButton) return _settingsPopUpButton.get();
    Ref<NSPopUpButton> button = makeRef<SettingsPopUpButton>(NSMakeRect(0, 0, 1, 1), true);
    auto cell = makeRef<HUDPopUpButtonCell>(NSSTR(""), true);
    Ref<NSFont> font = NSFont::labelFontOfSize(10);
    cell->setTitleAttributes(NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSColor::whiteColor()), id(Ref<NSString>(NSForegroundColorAttributeName)), id(font), id(Ref<NSString>(NSFontAttributeName))));
    cell->setBackgroundColor(NSColor::colorWithCalibratedRed(32 / 255.0, 32 / 255.0, 32 / 255.0, 0.75));
    cell->setFrameColor(NSColor::colorWithCalibratedRed(136 / 255.0, 138 / 255.0, 143 / 255.0, 0.75));
    cell->setBezelStyle(NSBezelStyle(6));
    cell->setArrowPosition(NSPopUpArrowPosition(2));
    button->setCell(cell);
    button->setFont(font);
    NSMenu *menu = button->menu();
    menu->addItem(makeRef<NSMenuItem>(NSSTR(""), SEL(), NSSTR("")));
    auto albums = menuItem("SettingsAlbumsMenuItem", nullptr, SEL(), 0);
    albums->setSubmenu(makeAlbumMenu());
    menu->addItem(albums);
    auto location = menuItem("SettingsLocationMenuItem", nullptr, SEL(), 0);
    location->setSubmenu(makeLocationMenu());
    menu->addItem(location);
    auto rows = menuItem("SettingsRowsMenuItem", nullptr, SEL(), 0);
    rows->setSubmenu(makeRowMenu());
    menu->addItem(rows);
    mRowsColumnsMenuItem = rows.get();
    menu->addItem(menuItem("ShowThumbnailsMenuItem", nullptr, SEL("toggleThumbView:"), 1));
    menu->addItem(menuItem("ShowToolbarMenuItem", nullptr, SEL("toggleToolbar:"), 2));
    button->setTarget(this);
    button->setAction(SEL("settingsPopUpAction:"));
    button->sizeToFit();
    mPopupWidth = float(button->frame().size.width);
    _settingsPopUpButton = button;
    return button.get();
}

Ref<NSMenu> ThumbScrollView::makeAlbumMenu() {
    auto menu = makeRef<NSMenu>(NSSTR("-----"));
    DBDocument *document = _currentDB ? _currentDB->document() : nullptr;
    auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    if (!manager) return menu;
    DBAlbum *current = document->currentAlbum();
    auto add = [&](NSMenu *into, Album *album) {
        auto item = makeRef<NSMenuItem>(album->name(), SEL("albumPopUpAction:"), NSSTR(""));
        item->setTarget(this);
        item->setRepresentedObject(id(album));
        if (album == current) {
            item->setState(1);
            _currentAlbumMenuItem = item.get();
        }
        into->addItem(item);
    };
    for (Album *album : manager->albumsInGroup(kAlbumMenuGroups)) {
        auto *folder = kr_cast<FolderAlbum>(album);
        if (!folder) {
            add(menu.get(), album);
            continue;
        }
        std::vector<Album *> children = folder->visibleChildrenInGroup(kAlbumMenuGroups);
        if (children.empty()) continue;
        auto item = makeRef<NSMenuItem>(folder->name(), SEL(), NSSTR(""));
        auto sub = makeRef<NSMenu>(folder->name());
        for (Album *child : children) add(sub.get(), child);
        item->setSubmenu(sub);
        menu->addItem(item);
    }
    return menu;
}

Ref<NSMenu> ThumbScrollView::makeLocationMenu() {
    auto menu = makeRef<NSMenu>(NSSTR(""));
    NSInteger stored = NSUserDefaults::standardUserDefaults()->integerForKey(NSSTR("FullScreenThumbLocation"));
    NSInteger on = stored == 3 || stored == 2 ? stored : 1;
    const char *keys[] = {"SettingsTopMenuItem", "SettingsLeftMenuItem", "SettingsRightMenuItem"};
    for (NSInteger tag = 1; tag <= 3; ++tag) {
        auto item = menuItem(keys[tag - 1], this, SEL("locationPopUpAction:"), tag);
        if (tag == on) item->setState(1), _currentLocationMenuItem = item.get();
        menu->addItem(item);
    }
    return menu;
}

Ref<NSMenu> ThumbScrollView::makeRowMenu() {
    auto menu = makeRef<NSMenu>(NSSTR(""));
    NSInteger stored = NSUserDefaults::standardUserDefaults()->integerForKey(NSSTR("FullScreenThumbRows"));
    NSInteger on = stored >= 2 && stored <= 4 ? stored : 1;
    const char *keys[] = {"Settings1MenuItem", "Settings2MenuItem", "Settings3MenuItem", "Settings4MenuItem"};
    for (NSInteger tag = 1; tag <= 4; ++tag) {
        auto item = menuItem(keys[tag - 1], this, SEL("rowsPopUpAction:"), tag);
        if (tag == on) item->setState(1), _currentRowMenuItem = item.get();
        menu->addItem(item);
    }
    return menu;
}

void ThumbScrollView::settingsPopUpAction(const id &sender) { (void)itemOf(sender); }

void ThumbScrollView::albumPopUpAction(const id &sender) {
    NSMenuItem *item = itemOf(sender);
    auto *album = item ? kr_cast<DBAlbum>(item->representedObject().get()) : nullptr;
    DBDocument *document = _currentDB ? _currentDB->document() : nullptr;
    if (!album || !document) return;
    if (_currentAlbumMenuItem) _currentAlbumMenuItem->setState(0);
    document->setCurrentAlbum(album);
    item->setState(1);
    _currentAlbumMenuItem = item;
}

void ThumbScrollView::choose(NSMenuItem *item, NSMenuItem **current, const char *key, const char *name,
                             const char *infoKey) {
    if (!item || (*current && (*current)->tag() == item->tag())) return;
    if (*current) (*current)->setState(0);
    item->setState(1);
    *current = item;
    NSUserDefaults::standardUserDefaults()->setInteger(item->tag(), NSSTR(key));
    NSNotificationCenter::defaultCenter()->postNotificationName(
        NSSTR(name), id(this),
        NSDictionary::dictionaryWithObject(id(NSNumber::numberWithInt(int(item->tag()))), id(NSSTR(infoKey))));
}

void ThumbScrollView::locationPopUpAction(const id &sender) {
    choose(itemOf(sender), &_currentLocationMenuItem, "FullScreenThumbLocation", "MoveThumbViewNotification",
           "ThumbViewLocationKey");
}

void ThumbScrollView::rowsPopUpAction(const id &sender) {
    choose(itemOf(sender), &_currentRowMenuItem, "FullScreenThumbRows", "ThumbViewSetRowsNotification",
           "ThumbViewRowsKey");
}

void ThumbScrollView::setRowsColumnsMenuItemTitle(const Ref<NSString> &title) {
    if (mRowsColumnsMenuItem) mRowsColumnsMenuItem->setTitle(title);
}

void ThumbScrollView::addSubview(const Ref<NSView> &view) {
    NSPopUpButton *popUp = _settingsPopUpButton.get();
    if (popUp && view.get() != popUp && horizontalScroller()) {
        Ref<NSPopUpButton> keep(popUp);
        popUp->removeFromSuperview();
        NSView::addSubview(view);
        NSView::addSubview(keep);
        return;
    }
    NSView::addSubview(view);
}
