// AddAlbum: the sheet that makes a new album, smart album or slideshow (and,
// through their owners' seams, books, cards, calendars and web albums) from
// one place. A toolbar chooses the kind; below it the kind's pane shows its
// name field and, for albums and slideshows, the use-selection switch. The
// smart-album pane is the smart-album editor's content, borrowed while the
// sheet is open. A name the user typed is kept when the kind changes.
#pragma once

#include "Album/Views/SmartAlbumInfo.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSToolbar.h"

class Album;
class AddAlbum;

// What the sheet needs of the main window controller. The kinds whose
// owners install no seam (books, cards, calendars, web albums) stay
// disabled.
class AddAlbumHost {
public:
    virtual ~AddAlbumHost() = default;
    virtual Album *currentAlbum() = 0;
    virtual AlbumMgr *albumMgr() = 0;
    // The library of the main window controller.
    virtual ImageDB *library() = 0;
    // The source list's controller, for the embedded smart-album editor.
    virtual SmartAlbumViewController *smartAlbumController() = 0;
    // A product name from the current event with that format key, or nil.
    virtual Ref<NSString> eventBasedProductNameUsingFormat(const Ref<NSString> &formatKey) { return nullptr; }
    virtual Ref<NSString> suggestedAlbumName() = 0;
    virtual Ref<NSString> suggestedSlideshowName() = 0;
    // Whether the window would carry out that menu command now.
    virtual bool validateCommand(SEL command) { return true; }
    virtual void CreateNewAlbum(const Ref<NSString> &name, bool fromSelection) = 0;
    virtual void createSlideshow(Album *album, bool useSelection, const Ref<NSString> &name) = 0;
};

class AddAlbumPanel : public NSPanel {
    KR_DECLARE_CLASS(AddAlbumPanel, NSPanel)
public:
    using NSPanel::NSPanel;
    AddAlbum *addAlbum() const { return mAddAlbum.get(); }
    void setAddAlbum(AddAlbum *controller);

private:
    Ref<AddAlbum> mAddAlbum;
};

// Toolbar tags of the kinds.
enum AddAlbumKind : NSInteger {
    kAddAlbumAlbum = 1,
    kAddAlbumSmartAlbum = 2,
    kAddAlbumBook = 3,
    kAddAlbumCard = 4,
    kAddAlbumCalendar = 5,
    kAddAlbumSlideshow = 6,
    kAddAlbumNimbo = 7,
};

class AddAlbum : public NSObject, public NSToolbarDelegate, public NSTextFieldDelegate, public KRModalDelegate {
    KR_DECLARE_CLASS(AddAlbum, NSObject)
public:
    // Shows the sheet on the window; the controller lives until OK or Cancel.
    static AddAlbum *showOnWindow(NSWindow *window, bool forSelection, bool disallowSelection, AddAlbumHost *host);

    void _start();
    void chooseType(const id &sender);
    void ok(const id &sender);
    void cancel(const id &sender);
    void other(const id &sender);
    void restart(const id &sender);
    void _addAlbumCompleted(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;
    bool validateToolbarItem(NSToolbarItem *item);
    void validateToolbarItems();

    Ref<NSString> _suggestedAlbumName(NSInteger tag);
    void _setNameForType(NSInteger tag, bool force);
    Ref<NSString> _getCurrentName();

    // ---- Toolbar
    Ref<NSArray> toolbarAllowedItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSArray> toolbarDefaultItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSArray> toolbarSelectableItemIdentifiers(NSToolbar *toolbar) override;
    Ref<NSToolbarItem> toolbarItemForItemIdentifier(NSToolbar *toolbar, NSString *identifier,
                                                    bool willBeInserted) override;

    // ---- The album and slideshow name fields
    void controlTextDidChange(NSNotification *notification) override;
    bool controlTextShouldEndEditing(NSControl *control);

    bool useSelection() const { return mUseSelection; }
    void setUseSelection(bool flag) { mUseSelection = flag; }
    bool disallowSelection() const { return mDisallowSelection; }
    void setDisallowSelection(bool flag) { mDisallowSelection = flag; }
    NSWindow *onWindow() const { return mOnWindow; }
    void setOnWindow(NSWindow *window) { mOnWindow = window; }
    NSWindow *window() const { return mOnWindow; }
    bool allowProducts() const { return mAllowProducts; }
    NSInteger activeTypeTag() const { return mActiveTypeTag; }
    AddAlbumPanel *panel() const { return mWindow.get(); }

    // ---- Outlets (the layout connects them)
    Ref<AddAlbumPanel> mWindow;
    Ref<NSView> mAlbumView, mSlideshowView, mSmartAlbumView;
    NSTextField *mAlbumNameText = nullptr, *mSlideshowNameText = nullptr;
    NSButton *mAlbumUseSelectedButton = nullptr, *mSlideshowUseSelectedButton = nullptr;
    NSButton *mAlbumOKButton = nullptr, *mAlbumCancelButton = nullptr;
    NSButton *mSlideshowOKButton = nullptr, *mSlideshowCancelButton = nullptr;

private:
    void _installView(NSView *view);
    void _loadSmartAlbumPanel();
    void _putSheetsBack();
    void _enableOkButtons(bool flag);
    void _setCurrentName(const Ref<NSString> &name, NSInteger tag);
    NSTextField *nameFieldFor(NSInteger tag) const;
    bool nameIsValid(const Ref<NSString> &name) const;
    void finish(NSInteger returnCode);

    AddAlbumHost *mHost = nullptr;
    Ref<NSView> mHeldSmartAlbumSheet;
    bool mUseSelection = false, mDisallowSelection = false, mAllowProducts = false;
    NSInteger mActiveTypeTag = 0;
    NSWindow *mOnWindow = nullptr;
    Ref<AddAlbum> mSelf;  // alive from showing until OK or Cancel
};

// The sheet's layout ("AddAlbum"): the panel with its toolbar and the album
// and slideshow panes; connects the owner's outlets and actions.
bool AddAlbumLayout(AddAlbum *owner);
