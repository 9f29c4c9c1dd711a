// AddAlbum: the sheet that makes a new album, smart album, web album,
// slideshow, book, card or calendar from one place. A toolbar chooses the
// kind; below it the kind's pane shows its name field and, for albums and
// slideshows, the use-selection switch, for products the print project
// editor's theme picker, for web albums the publishing plug-in's settings.
// The smart-album pane is the smart-album editor's content. Borrowed views
// stay their owners': the sheet holds them while it is open and gives them
// back before the making and when it goes. A name the user typed is kept
// when the kind changes.
#pragma once

#include "Album/Views/SmartAlbumInfo.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSToolbar.h"

#include <memory>

class Album;
class AddAlbum;
class NSImage;

// The publishing plug-in's settings controller of a web album being made in
// the sheet: its settings panel's content view is lent to the web-album pane.
class AddAlbumPublishController {
public:
    virtual ~AddAlbumPublishController() = default;
    // The settings panel's content view (nil: none to show).
    virtual NSView *settingsView() = 0;
    // The advanced settings view inside it and whether it is shown now.
    virtual NSView *advancedSettingsView() { return nullptr; }
    virtual bool advancedSettingsShown() { return false; }
    // A setting of the album to publish ("KRHPublishSetNameKey": its name).
    virtual void setSetting(const id &value, const Ref<NSString> &key) = 0;
    // Ends the settings: 1 publishes the album, 0 makes nothing.
    virtual void endSettings(NSInteger returnCode) = 0;
    // The settings view goes back into the settings panel.
    virtual void takeSettingsViewBack() = 0;
};

// What the sheet needs of the main window controller. Without a print
// project editor (no theme panel) or a publishing plug-in, those kinds have
// nothing to show: products stay disabled by the window's validation, the
// web album shows its problem pane.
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

    // ---- Products (book, card, calendar by kind tag)
    // The print project editor's theme panel of the kind, whose content view
    // is its theme picker; nil without the editor.
    virtual NSPanel *productThemePanel(NSInteger kind) { return nullptr; }
    virtual void resetProductThemePanel(NSInteger kind) {}
    // The suggested name of a product of the current album.
    virtual Ref<NSString> suggestedProductNameForKind(NSInteger kind) { return nullptr; }
    // The theme sheets' completions: the sheet is the product's theme panel,
    // contextInfo the name (an NSString, held by the caller for the call).
    virtual void _makeNewBookComplete(NSWindow *sheet, NSInteger returnCode, void *contextInfo) {}
    virtual void _getNewCalendarSettings(NSWindow *sheet, NSInteger returnCode, void *contextInfo) {}

    // ---- Web albums
    // The publishing plug-in's toolbar label, tooltip and icon (nil: no plug-in).
    virtual Ref<NSString> publishToolbarLabel() { return nullptr; }
    virtual Ref<NSString> publishToolbarTooltip() { return nullptr; }
    virtual Ref<NSImage> publishToolbarIcon() { return nullptr; }
    // Starts publishing the current selection to the service, embedded in
    // the sheet: the plug-in's settings controller, or null.
    virtual std::shared_ptr<AddAlbumPublishController> publishNetAlbumsEmbedded(const Ref<NSString> &serviceKey,
                                                                                NSWindow *sheet) {
        return nullptr;
    }
};

class AddAlbumPanel : public NSPanel {
    KR_DECLARE_CLASS(AddAlbumPanel, NSPanel)
public:
    using NSPanel::NSPanel;
    AddAlbum *addAlbum() const { return mAddAlbum.get(); }
    void setAddAlbum(AddAlbum *controller);
    // Escape is the sheet's Cancel, wherever the focus is.
    void sendEvent(NSEvent *event) override;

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
    ~AddAlbum() override;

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
    // The web-album name field's action: the plug-in takes the name.
    void nameFieldAction(const id &sender);
    void openNimboPreferences(const id &sender);
    // The plug-in's advanced settings were shown or hidden: the sheet grows
    // or shrinks by their height.
    void updateSettingsViewState();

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
    bool nimboSettingsVisible() const { return mNimboSettingsVisible; }

    // ---- Outlets (the layout connects them)
    Ref<AddAlbumPanel> mWindow;
    Ref<NSView> mAlbumView, mSlideshowView, mSmartAlbumView;
    NSTextField *mAlbumNameText = nullptr, *mSlideshowNameText = nullptr;
    NSButton *mAlbumUseSelectedButton = nullptr, *mSlideshowUseSelectedButton = nullptr;
    NSButton *mAlbumOKButton = nullptr, *mAlbumCancelButton = nullptr;
    NSButton *mSlideshowOKButton = nullptr, *mSlideshowCancelButton = nullptr;
    // Products: the pane, its name field and the slot of the theme picker.
    Ref<NSView> mBookView, mCardView, mCalendarView;
    NSTextField *mBookNameText = nullptr, *mCardNameText = nullptr, *mCalendarNameText = nullptr;
    NSView *mBookPickerView = nullptr, *mCardPickerView = nullptr, *mCalendarPickerView = nullptr;
    // The web album: its pane, name field and settings slot; the problem
    // pane shows when the publishing service is not available.
    Ref<NSView> mNimboView, mNimboProblemView;
    NSTextField *mNimboNameText = nullptr;
    NSView *mNimboPickerView = nullptr;

private:
    // A product kind's outlets and borrowed picker.
    struct ProductPane {
        NSView *view;
        NSView *picker;
        Ref<NSView> *held;
    };
    ProductPane productPane(NSInteger tag);
    void _installView(NSView *view);
    void _installViewInViewAsChildOf(NSView *borrowed, NSView *pane, NSView *picker);
    void _loadProductPanel(NSInteger tag);
    void _loadNimboPanel();
    void _loadSmartAlbumPanel();
    void _putSheetsBack();
    void _enableOkButtons(bool flag);
    void _setCurrentName(const Ref<NSString> &name, NSInteger tag);
    NSTextField *nameFieldFor(NSInteger tag) const;
    // The kind's name field takes the keyboard, its text selected.
    void focusNameField(NSInteger tag);
    bool nameIsValid(const Ref<NSString> &name) const;
    void finish(NSInteger returnCode);
    void handOver(const Ref<NSString> &name);

    AddAlbumHost *mHost = nullptr;
    Ref<NSView> mHeldSmartAlbumSheet, mHeldBookSheet, mHeldCardSheet, mHeldCalendarSheet, mHeldNimboSheet;
    std::shared_ptr<AddAlbumPublishController> mHeldPublishController;
    bool mNimboSettingsVisible = false;
    bool mUseSelection = false, mDisallowSelection = false, mAllowProducts = false;
    NSInteger mActiveTypeTag = 0;
    NSWindow *mOnWindow = nullptr;
    Ref<AddAlbum> mSelf;  // alive from showing until OK or Cancel
};

// The sheet's layout ("AddAlbum"): the panel and the panes of every kind
// (the smart album's comes from its editor); connects the owner's outlets
// and actions.
bool AddAlbumLayout(AddAlbum *owner);
