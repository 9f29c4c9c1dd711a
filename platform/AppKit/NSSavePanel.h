// NSSavePanel and NSOpenPanel: the file panels, built from the kit's own
// views: the folder path above, a list of the folder's entries (a click
// selects, a double click opens a folder or chooses, the Up button goes to
// the parent), and Choose/Cancel (Return chooses, Escape cancels).
//
// The delegate (not retained) filters through NSOpenSavePanelDelegate:
// panel:shouldShowFilename: hides entries, panel:isValidFilename: refuses a
// choice (the panel stays open and beeps). Modal form: runModal...;
// sheet form: beginSheetForDirectory... on a window.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"

#include <functional>
#include <string>
#include <vector>

class NSSavePanel;
class KRFileListView;

// The panel delegate's messages (adopt by deriving).
class NSOpenSavePanelDelegate {
public:
    virtual ~NSOpenSavePanelDelegate() = default;
    virtual bool panelShouldShowFilename(NSSavePanel *sender, NSString *filename) { return true; }  // panel:shouldShowFilename:
    virtual bool panelIsValidFilename(NSSavePanel *sender, NSString *filename) { return true; }    // panel:isValidFilename:
    virtual void panelDirectoryDidChange(NSSavePanel *sender, NSString *path) {}
    // panel:userEnteredFilename:confirmed: of a save panel: the name to
    // use, or nil to refuse it (the panel stays open).
    virtual Ref<NSString> panelUserEnteredFilename(NSSavePanel *sender, NSString *filename, bool confirmed) {
        return Ref<NSString>(filename);
    }
};

class NSSavePanel : public NSPanel {
    KR_DECLARE_CLASS(NSSavePanel, NSPanel)
public:
    NSSavePanel();
    ~NSSavePanel() override;
    static Ref<NSSavePanel> savePanel();

    Ref<NSString> directory() const { return mDirectory; }
    void setDirectory(const Ref<NSString> &path);
    // The chosen file (the first when several were chosen).
    Ref<NSString> filename() const;
    Ref<NSString> prompt() const { return mPrompt; }
    void setPrompt(const Ref<NSString> &prompt);
    Ref<NSString> message() const { return mMessage; }
    void setMessage(const Ref<NSString> &message);
    Ref<NSString> nameFieldStringValue() const;
    void setNameFieldStringValue(const Ref<NSString> &name);
    Ref<NSArray> allowedFileTypes() const { return mAllowedFileTypes; }
    void setAllowedFileTypes(const Ref<NSArray> &types) { mAllowedFileTypes = types; reloadEntries(); }
    bool canCreateDirectories() const { return mCanCreateDirectories; }
    void setCanCreateDirectories(bool flag) { mCanCreateDirectories = flag; }
    bool treatsFilePackagesAsDirectories() const { return mTreatsPackagesAsDirectories; }
    void setTreatsFilePackagesAsDirectories(bool flag) { mTreatsPackagesAsDirectories = flag; }
    bool showsHiddenFiles() const { return mShowsHidden; }
    void setShowsHiddenFiles(bool flag) { mShowsHidden = flag; reloadEntries(); }

    // The panel's delegate: see NSOpenSavePanelDelegate (also the window's
    // delegate slot).
    NSObject *panelDelegate() const { return delegate(); }

    // Modal: answers NSOKButton or NSCancelButton.
    NSInteger runModal();
    NSInteger runModalForDirectory(const Ref<NSString> &path, const Ref<NSString> &name);
    // As a sheet on the window; the delegate receives didEndSelector (see
    // KRModalDelegate) with NSOKButton or NSCancelButton.
    void beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, NSWindow *docWindow,
                                NSObject *modalDelegate, SEL didEndSelector, void *contextInfo);
    void beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, NSWindow *docWindow,
                                std::function<void(NSInteger)> completion);

    // Actions of the panel's buttons (also what Return and Escape do).
    void ok(const id &sender);
    void cancel(const id &sender);
    void goUp(const id &sender);

    // -- The list (for the kit and tests) --
    // The names shown, sorted, after the filters.
    const std::vector<std::string> &entryNames() const { return mEntries; }
    bool entryIsDirectory(NSUInteger index) const;
    NSUInteger selectedEntry() const;  // NSNotFound when none
    bool isEntrySelected(NSUInteger index) const;
    void selectEntry(NSUInteger index, bool extend);
    // Opens the entry: a folder is entered, a file is chosen.
    void openEntry(NSUInteger index);
    NSTextField *pathField() const { return mPathField.get(); }
    NSButton *okButton() const { return mOKButton.get(); }
    NSButton *cancelButton() const { return mCancelButton.get(); }
    NSTextField *nameField() const { return mNameField.get(); }

protected:
    // What the panel offers and accepts (named hooks the open panel answers).
    virtual bool showsFiles() const { return true; }
    virtual bool showsDirectoriesAsChoosable() const { return false; }
    virtual bool allowsMultipleEntries() const { return false; }
    // The paths a press of the OK button chooses; empty when nothing fits.
    virtual std::vector<std::string> candidatePaths() const;
    virtual void acceptPaths(const std::vector<std::string> &paths);
    // Whether a path typed on the terminal may be chosen (before the delegate).
    virtual bool acceptsTypedPath(const std::string &path) const;
    bool delegateShows(const std::string &path) const;
    bool delegateAccepts(const std::string &path) const;
    // A save panel asks its delegate about the typed name; false keeps the panel open.
    bool confirmTypedName(std::vector<std::string> &paths);
    void reloadEntries();
    std::string selectedPath(NSUInteger index) const;
    std::vector<NSUInteger> selectedEntries() const { return mSelection; }

private:
    void buildViews();
    void finish(NSInteger code);
    void sheetEnded(NSInteger code);
    // Asks on the terminal when the program runs there; false otherwise.
    bool answerOnTerminal(NSInteger &code);
    Ref<NSString> mDirectory;
    Ref<NSString> mPrompt;
    Ref<NSString> mMessage;
    Ref<NSArray> mAllowedFileTypes;
    bool mCanCreateDirectories = true;
    bool mTreatsPackagesAsDirectories = false;
    bool mShowsHidden = false;
    std::vector<std::string> mEntries;
    std::vector<bool> mEntryIsDirectory;
    std::vector<NSUInteger> mSelection;
    Ref<NSTextField> mPathField;
    Ref<NSTextField> mMessageField;
    Ref<NSTextField> mNameField;
    Ref<KRFileListView> mList;
    Ref<NSButton> mOKButton;
    Ref<NSButton> mCancelButton;
    Ref<NSButton> mUpButton;
    bool mAsSheet = false;
    KRWeak<NSObject> mSheetDelegate;
    SEL mDidEndSelector;
    void *mContextInfo = nullptr;
    std::function<void(NSInteger)> mCompletion;

protected:
    std::vector<std::string> mChosen;
};

class NSOpenPanel : public NSSavePanel {
    KR_DECLARE_CLASS(NSOpenPanel, NSSavePanel)
public:
    NSOpenPanel();
    static Ref<NSOpenPanel> openPanel();

    bool canChooseFiles() const { return mCanChooseFiles; }
    void setCanChooseFiles(bool flag) { mCanChooseFiles = flag; reloadEntries(); }
    bool canChooseDirectories() const { return mCanChooseDirectories; }
    void setCanChooseDirectories(bool flag) { mCanChooseDirectories = flag; }
    bool allowsMultipleSelection() const { return mAllowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { mAllowsMultipleSelection = flag; }
    bool resolvesAliases() const { return true; }
    void setResolvesAliases(bool) {}
    // The chosen paths.
    Ref<NSArray> filenames() const;
    // Modal with file types (nil: any).
    NSInteger runModalForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, const Ref<NSArray> &types);
    using NSSavePanel::runModalForDirectory;
    NSInteger runModalForTypes(const Ref<NSArray> &types);
    void beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, const Ref<NSArray> &types,
                                NSWindow *docWindow, NSObject *modalDelegate, SEL didEndSelector,
                                void *contextInfo);
    using NSSavePanel::beginSheetForDirectory;

protected:
    bool showsFiles() const override { return mCanChooseFiles; }
    bool showsDirectoriesAsChoosable() const override { return mCanChooseDirectories; }
    bool allowsMultipleEntries() const override { return mAllowsMultipleSelection; }
    std::vector<std::string> candidatePaths() const override;
    bool acceptsTypedPath(const std::string &path) const override;

private:
    bool mCanChooseFiles = true;
    bool mCanChooseDirectories = false;
    bool mAllowsMultipleSelection = false;
};
