// SmartAlbumInfo: the sheet that makes a new smart album or changes one: the
// album name, one to ten condition rows stacked in containers, and, with
// several rows, whether all or any must match. OK writes the rows'
// conditions into the album inside one write transaction of its library,
// making and installing a new album when none was given.
#pragma once

#include "Album/Album.h"
#include "Album/SmartAlbumSuggestions.h"
#include "Album/Views/SmartAlbumCriteria.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"

#include <memory>
#include <utility>
#include <vector>

class AlbumMgr;
class ImageDB;

// What the editor needs of the source list's controller: its album manager,
// installing a new album, and the library's named people.
class SmartAlbumViewController {
public:
    virtual ~SmartAlbumViewController() = default;
    virtual AlbumMgr *albumMgr() = 0;
    // Index -1: at the end of the list.
    virtual void installAlbum(Album *album, NSInteger beforeIndex, bool startEdit) = 0;
    // The face detector's named faces: (name, face key), in any order.
    virtual std::vector<std::pair<Ref<NSString>, Key>> namedFaceInfo() { return {}; }
};

class SmartAlbumInfo : public NSObject, public NSTextFieldDelegate, public KRModalDelegate {
    KR_DECLARE_CLASS(SmartAlbumInfo, NSObject)
public:
    SmartAlbumInfo();
    ~SmartAlbumInfo() override;

    // The window's entry: one shared editor opens for the album (nil: a new
    // smart album, with the default name when given) on the parent window.
    static SmartAlbumInfo *sharedEditor();
    static void openEditor(SmartAlbumViewController *controller, FilterAlbum *album, NSWindow *parent,
                           const Ref<NSString> &defaultName = nullptr);

    void awakeFromNib();
    void showForAlbum(FilterAlbum *album, const Ref<NSString> &defaultName, NSWindow *window,
                      SmartAlbumViewController *controller);
    NSWindow *loadWithDefaultName(const Ref<NSString> &defaultName, SmartAlbumViewController *controller);
    void _loadCriteria();
    void replaceWindowReference(NSWindow *window);

    NSBox *conditionsBox() const { return mConditionsBox; }
    NSTextField *albumNameField() const { return mAlbumNameText; }
    SmartAlbumViewController *albumViewController() const { return mAlbumViewController; }
    Ref<NSString> nameText() const;
    void setNameText(const Ref<NSString> &text);
    ImageDB *db() const;
    AlbumMgr *albumMgr() const;
    NSWindow *window() const { return mWindow.get(); }

    void ok(const id &sender);
    void cancel(const id &sender);
    void _sheetDidEnd(NSWindow *sheet, NSInteger returnCode, void *contextInfo);
    void modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *contextInfo) override;

    void addCriteriaAfter(SearchCriteria *row);
    void deleteCriteria(SearchCriteria *row);
    NSUInteger criteriaCount() const { return mSearchCriteria.size(); }
    void rewireNextKeyViews();
    void _resizeWindowBy(CGFloat d);
    void _setSpringsForChangeAt(NSView *view);
    void _setEnableDelete(bool flag);
    void _setEnableAdd(bool flag);

    // ---- Lists for the rows
    Ref<NSArray> albumTitles();
    void updateAlbumTitles();
    Ref<NSArray> keywordTitles();
    Ref<NSString> keywordWithKey(Key key);
    Ref<NSMenu> keywordCategoryMenu();
    Ref<NSArray> faceNameMenuItems();
    Ref<NSArray> commonShutterSpeeds() { return suggestions().commonShutterSpeeds(); }
    Ref<NSArray> commonISOs() { return suggestions().commonISOs(); }
    Ref<NSArray> commonApertures() { return suggestions().commonApertures(); }
    Ref<NSArray> commonFocalLengths() { return suggestions().commonFocalLengths(); }
    Ref<NSArray> cameraModelsWithMakes() { return suggestions().cameraModelsWithMakes(); }
    Ref<NSString> cameraModelFromModelWithMake(const Ref<NSString> &text);
    Ref<NSString> cameraModelWithMakeFromCameraModel(const Ref<NSString> &text);
    void clearCachedLists();
    // The key of the first user, book or slideshow album of that name (0: none).
    Key albumKeyForName(const Ref<NSString> &name);
    Ref<NSString> albumNameForKey(Key key);

    // ---- The name field's delegate
    void controlTextDidChange(NSNotification *notification) override;
    bool controlTextShouldEndEditing(NSControl *control);

    // The rows and their containers, top first; the focus chain (name field,
    // then each row's first and last key views).
    const std::vector<Ref<SearchCriteria>> &rows() const { return mSearchCriteria; }
    const std::vector<Ref<NSView>> &containers() const { return mPlaceholderViews; }
    const std::vector<NSView *> &keyViewChain() const { return mKeyViewChain; }
    FilterAlbum *album() const { return mAlbum.get(); }

    // ---- Outlets (the layout connects them)
    Ref<NSWindow> mWindow;
    NSBox *mConditionsBox = nullptr;
    NSView *mPlaceholderView = nullptr;
    NSTextField *mAlbumNameText = nullptr;
    NSButton *mOKButton = nullptr, *mCancelButton = nullptr;
    NSTabView *mMatchTabView = nullptr;
    NSPopUpButton *mMatchPopUp = nullptr;

private:
    Ref<SearchCriteria> makeRow();
    void addRowsFilters(FilterAlbum *album);
    SmartAlbumSuggestions &suggestions();
    bool loadLayout();
    void saveNewAlbum();
    void saveExistingAlbum();

    Ref<FilterAlbum> mAlbum;
    SmartAlbumViewController *mAlbumViewController = nullptr;
    std::vector<Ref<SearchCriteria>> mSearchCriteria;
    std::vector<Ref<NSView>> mPlaceholderViews;
    bool mHasLists = false;
    Ref<NSArray> mAlbumTitles;
    std::unique_ptr<SmartAlbumSuggestions> mSuggestions;
    Ref<NSMutableArray> mSmartAlbumNibObjects, mSearchCriteriaNibObjects;
    std::vector<NSView *> mKeyViewChain;
};

// The sheet layout ("SmartAlbum"): the window, name field, conditions box
// with its row slot, match pages and buttons; connects the owner's outlets,
// adds the top-level objects to `objects` and sends awakeFromNib.
bool SmartAlbumLayout(SmartAlbumInfo *owner, const Ref<NSMutableArray> &objects);
// The height of one condition row.
inline constexpr CGFloat kSmartAlbumRowHeight = 30;
