// ThumbScrollView: the scroll view of the full-screen thumbnail strip, with a
// heads-up settings pull-down: an album menu, a location menu (top, left,
// right), a rows menu (1 to 4) and items that show or hide the thumbnails and
// the tool bar. Choosing a location or a number of rows stores it and tells
// the full-screen controller by notification.
#pragma once

#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "DB/ImageDB.h"

class NSMenu;
class NSMenuItem;

class ThumbScrollView : public NSScrollView {
    KR_DECLARE_CLASS(ThumbScrollView, NSScrollView)
public:
    ThumbScrollView() = default;
    explicit ThumbScrollView(NSRect frame) : NSScrollView(frame) {}
    ~ThumbScrollView() override;

    // Builds the pull-down once and answers it.
    NSPopUpButton *makeSettingsPopUpButton();
    Ref<NSMenu> makeAlbumMenu();
    Ref<NSMenu> makeLocationMenu();
    Ref<NSMenu> makeRowMenu();
    void settingsPopUpAction(const id &sender);
    void albumPopUpAction(const id &sender);
    void locationPopUpAction(const id &sender);
    void rowsPopUpAction(const id &sender);
    void setRowsColumnsMenuItemTitle(const Ref<NSString> &title);
    // Keeps the pull-down the last subview (called through this class).
    void addSubview(const Ref<NSView> &view);
    NSPopUpButton *settingsPopUpButton() const { return _settingsPopUpButton.get(); }
    float popupWidth() const { return mPopupWidth; }
    ImageDB *currentDB() const { return _currentDB.get(); }
    void setCurrentDB(ImageDB *db);
    NSMenuItem *currentAlbumMenuItem() const { return _currentAlbumMenuItem; }
    NSMenuItem *currentLocationMenuItem() const { return _currentLocationMenuItem; }
    NSMenuItem *currentRowMenuItem() const { return _currentRowMenuItem; }

private:
    // The item behind a pop-up sender, or the sender itself.
    static NSMenuItem *itemOf(const id &sender);
    void choose(NSMenuItem *item, NSMenuItem **current, const char *key, const char *name, const char *infoKey);
    Ref<NSPopUpButton> _settingsPopUpButton;
    float mPopupWidth = 0;
    Ref<ImageDB> _currentDB;
    NSMenuItem *_currentAlbumMenuItem = nullptr;  // the menus own their items
    NSMenuItem *_currentLocationMenuItem = nullptr;
    NSMenuItem *_currentRowMenuItem = nullptr;
    NSMenuItem *mRowsColumnsMenuItem = nullptr;
};
