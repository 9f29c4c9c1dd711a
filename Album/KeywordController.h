// The keyword window: gives keywords to the selected photos, takes them away
// and deletes keywords from the library, each step undoable through the
// document's undo manager. KeywordController owns the window (a floating
// panel built by KRBuildKeywordWindowLayout); KeywordCell draws one keyword
// of its table, the favourite keyword as the check-mark button image.
#pragma once

#include "Album/Album.h"
#include "Album/KeywordMgr.h"
#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSSearchField.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSUndoManager.h"

class ImageDB;
class KRPhotoList;

// The pasteboard type of dragged keywords: an array of their titles.
inline constexpr NSStringConstant KeywordPboardType{"KRKeywordPboardType"};

// What the keyword window needs of the main window controller, which the
// program's library window implements and hands in.
class KeywordWindowOwner {
public:
    virtual ~KeywordWindowOwner() = default;
    // The photos of the current selection: a new list the caller deletes.
    virtual KRPhotoList *currentSelectionPhotoList() = 0;
    // The undo manager of the document the window works on.
    virtual NSUndoManager *documentUndoManager() = 0;
    // The view state handed to each undo step.
    virtual Ref<NSDictionary> stateDictionary() = 0;
    // The library of the photos.
    virtual ImageDB *library() = 0;
};

class KeywordController : public NSWindowController,
                          public NSWindowDelegate,
                          public NSTableViewDataSource,
                          public NSTableViewDelegate {
    KR_DECLARE_CLASS(KeywordController, NSWindowController)
public:
    KeywordController() = default;
    // Neither the manager nor the owner is retained.
    KeywordController(KeywordMgr *keywordMgr, KeywordWindowOwner *archiveController);
    ~KeywordController() override;
    // The keyword window of the manager, for the library window that owns it.
    static Ref<KeywordController> initWithKeywordMgr(KeywordMgr *keywordMgr, KeywordWindowOwner *archiveController) {
        return makeRef<KeywordController>(keywordMgr, archiveController);
    }

    void loadWindow() override;
    void awakeFromNib() override;

    KeywordMgr *keywordMgr() const { return mKeywordMgr; }
    NSUndoManager *windowWillReturnUndoManager(NSWindow *window) override;
    // The window's frame is kept in the defaults under its autosave name
    // "KeywordMgr" as it moves, changes size or closes, and taken up again
    // when the window is next made.
    void windowWillClose(NSNotification *) override { saveFrame(); }
    void windowDidMove(NSNotification *) override { saveFrame(); }
    void windowDidResize(NSNotification *) override { saveFrame(); }

    void assignKeywordsToSelectedImages(const Ref<NSArray> &keywords);
    void removeKeywordsFromSelectedImages(const Ref<NSArray> &keywords);
    // The keywords (Keyword objects) the photos lack are appended to theirs
    // (case ignored); undoable. With writeDB inside a write transaction of its own.
    void assignKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB);
    void removeKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB);
    // changeDict: photo key (NSNumber) -> the Keyword objects the photo had.
    void undoAddKeywords(const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                         const Ref<NSDictionary> &state);
    void undoRemoveKeywords(const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                            const Ref<NSDictionary> &state);
    // Deletes the keywords of the titles from the library, after asking when
    // photos carry them; undoable for the photos.
    void deleteKeywords(const Ref<NSArray> &titles);
    void renameKeywordAtIndex(NSInteger, const Ref<NSString> &) {}
    void _notifyKeywordsChanged();

    // -- The window's buttons and keys, on the keywords chosen in the table:
    // Apply (also Return) gives them to the selected photos, Remove takes
    // them away, Delete deletes them from the library; New adds an untitled
    // keyword and starts editing its title. Typing a keyword's shortcut
    // gives that keyword to the selected photos.
    Ref<NSArray> chosenKeywords() const;
    void applyChosenKeywords(const id &sender);
    void removeChosenKeywords(const id &sender);
    void deleteChosenKeywords(const id &sender);
    void newKeyword(const id &sender);
    void keyDown(NSEvent *event) override;
    // -- Renaming: a keyword's title edited in the table (a double click)
    // renames it through the manager; the favourite keyword keeps its own.
    bool tableViewShouldEditTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    void tableViewSetObjectValue(NSTableView *tableView, const id &value, NSTableColumn *column,
                                 NSInteger row) override;

    // -- The keyword table: the keywords whose titles hold the search text
    // (case ignored; all without one).
    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    // The keyword of a row of the table, or nil.
    Ref<Keyword> keywordAtRow(NSInteger row) const;

    // -- Searching: the search field's text narrows the table; the result
    // text says how many keywords it shows of all (empty without a search).
    void searchKeywords(const id &sender);
    void setSearchString(const Ref<NSString> &text);
    NSSearchField *searchField() const { return mSearchField; }

    // -- Dragging: rows leave as their keywords' titles (a list under
    // KeywordPboardType, and as text); text dropped from elsewhere becomes a
    // keyword of the library.
    bool tableViewWriteRows(NSTableView *tableView, NSArray *rows, NSPasteboard *pasteboard) override;
    NSDragOperation tableViewValidateDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                                          NSTableViewDropOperation operation) override;
    bool tableViewAcceptDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                             NSTableViewDropOperation operation) override;
    // The first row of the drag under way (-1: none).
    int32_t draggedRow() const { return mDraggedRow; }

    NSTableView *keywordTable() const { return mKeywordTable; }
    NSTextField *searchResultText() const { return mSearchResultText; }

private:
    friend void KRBuildKeywordWindowLayout(KeywordController *owner);
    using Change = void (KeywordController::*)(const Ref<NSArray> &, const Ref<NSDictionary> &,
                                               const Ref<NSDictionary> &);
    void changeKeywords(const Ref<NSArray> &keywords, KRPhotoList *photos, bool writeDB, bool add);
    // Sets each photo of the dictionary to its saved keywords; answers what they had.
    Ref<NSDictionary> restore(const Ref<NSDictionary> &changeDict, bool findOrAdd);
    void registerUndo(Change step, const Ref<NSArray> &keywords, const Ref<NSDictionary> &changeDict,
                      const Ref<NSDictionary> &state);
    void saveFrame();
    // Chooses the keyword's row (and starts editing its title); the row, -1 when not shown.
    NSInteger chooseRowOf(Keyword *keyword, bool edit);
    void beginWrite(bool writeDB);
    void endWrite(bool writeDB);

    KeywordWindowOwner *mArchiveController = nullptr;
    KeywordMgr *mKeywordMgr = nullptr;
    NSTableView *mKeywordTable = nullptr;
    NSTextField *mSearchResultText = nullptr;
    NSSearchField *mSearchField = nullptr;
    Ref<NSString> mSearchString;
    std::vector<NSUInteger> mShownKeywords;  // the manager's indexes of the rows
    void updateShownKeywords();
    int32_t mDraggedRow = -1;
    bool mCreatingNewKeyword = false;
    Ref<Album> mOldCurrentAlbum;
    int32_t mOldCurrentAlbumRetainCount = 0;
};

// The window "KeywordMgr": a floating panel with the search field, the
// keyword table (one column of KeywordCells), the search result text and the
// row of buttons, connected to the owner.
void KRBuildKeywordWindowLayout(KeywordController *owner);

class KeywordCell : public NSActionCell {
    KR_DECLARE_CLASS(KeywordCell, NSActionCell)
public:
    KeywordCell();

    static CGFloat desiredHeight() { return 42; }
    // The favourite keyword's entry is drawn as its icon.
    bool drawIcon() const;
    NSPoint iconOriginForCell(NSRect frame, NSSize iconSize) const;
    NSRect textFrameForCell(NSRect frame, NSSize textSize) const;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void editWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSEvent *event);
    void endEditing();

    NSImage *icon() const { return mIcon.get(); }
    NSRect frame() const { return mFrame; }
    NSTextView *editor() const { return mEditor.get(); }
    // The text cell every keyword cell draws its title with.
    static NSTextFieldCell *sharedTextCell();

private:
    Ref<NSImage> mIcon;
    NSRect mFrame{};
    KRWeak<NSTextView> mEditor;
};
