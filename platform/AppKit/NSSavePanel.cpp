#include "platform/AppKit/NSSavePanel.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

KR_DEFINE_CLASS(NSSavePanel, NSPanel)
KR_DEFINE_CLASS(NSOpenPanel, NSSavePanel)

KR_METHODS(NSSavePanel) {
    cls.addMethod("ok:", &NSSavePanel::ok);
    cls.addMethod("cancel:", &NSSavePanel::cancel);
    cls.addMethod("goUp:", &NSSavePanel::goUp);
}

// The list of a folder's entries: one row per entry, a click selects, a
// double click opens, the arrows move the selection.
class KRFileListView : public NSView {
    KR_DECLARE_CLASS(KRFileListView, NSView)
public:
    static constexpr CGFloat kRowHeight = 20;
    KRFileListView() = default;
    explicit KRFileListView(NSRect frame, NSSavePanel *panel) : NSView(frame), mPanel(panel) {}
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    NSUInteger rowAtPoint(NSPoint p) const {
        if (p.y < 0) return NSNotFound;
        auto row = static_cast<NSUInteger>(p.y / kRowHeight);
        return mPanel && row < mPanel->entryNames().size() ? row : NSNotFound;
    }
    void drawRect(NSRect) override;
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void scrollWheel(NSEvent *event) override { scrollTo(bounds().origin.y - event->deltaY() * 3 * kRowHeight); }
    // Scrolls so that the row is in view.
    void scrollRowToVisible(NSUInteger row) {
        CGFloat top = static_cast<CGFloat>(row) * kRowHeight, y = bounds().origin.y, h = bounds().size.height;
        if (top < y) scrollTo(top);
        else if (top + kRowHeight > y + h) scrollTo(top + kRowHeight - h);
    }
    void scrollTo(CGFloat y) {
        CGFloat rows = mPanel ? static_cast<CGFloat>(mPanel->entryNames().size()) : 0;
        CGFloat limit = std::max<CGFloat>(0, rows * kRowHeight - bounds().size.height);
        setBoundsOrigin(NSMakePoint(0, std::clamp<CGFloat>(y, 0, limit)));
    }

private:
    KRWeak<NSSavePanel> mPanel;
};

KR_DEFINE_CLASS(KRFileListView, NSView)

void KRFileListView::drawRect(NSRect dirty) {
    kr::look::grey(1)->setFill();
    NSRectFill(dirty);
    NSSavePanel *panel = mPanel.get();
    if (!panel) return;
    auto font = NSFont::systemFontOfSize(12);
    const auto &names = panel->entryNames();
    for (NSUInteger i = 0; i < names.size(); ++i) {
        NSRect row = NSMakeRect(0, static_cast<CGFloat>(i) * kRowHeight, bounds().size.width, kRowHeight);
        if (!NSIntersectsRect(row, dirty)) continue;
        if (panel->isEntrySelected(i)) {
            kr::look::accentLight()->setFill();
            NSRectFill(row);
        }
        std::string text = names[i] + (panel->entryIsDirectory(i) ? "/" : "");
        kr::look::drawTextLine(NSString::stringWithUTF8String(text), NSInsetRect(row, 6, 0), font,
                               NSColor::controlTextColor(), NSLeftTextAlignment, true);
    }
}

void KRFileListView::mouseDown(NSEvent *event) {
    NSSavePanel *panel = mPanel.get();
    if (!panel) return;
    Ref<NSSavePanel> keep(panel);
    NSUInteger row = rowAtPoint(convertPoint(event->locationInWindow(), nullptr));
    if (row == NSNotFound) return;
    bool extend = (event->modifierFlags() & (NSShiftKeyMask | NSCommandKeyMask)) != 0;
    panel->selectEntry(row, extend);
    if (event->clickCount() >= 2) panel->openEntry(row);
}

void KRFileListView::keyDown(NSEvent *event) {
    NSSavePanel *panel = mPanel.get();
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    if (!panel || (c != NSUpArrowFunctionKey && c != NSDownArrowFunctionKey)) {
        NSView::keyDown(event);
        return;
    }
    NSUInteger count = panel->entryNames().size();
    if (count == 0) return;
    NSUInteger current = panel->selectedEntry();
    NSUInteger next = current == NSNotFound ? 0
                      : c == NSUpArrowFunctionKey ? (current > 0 ? current - 1 : 0)
                                                  : std::min(current + 1, count - 1);
    panel->selectEntry(next, false);
}

// -- The save panel --------------------------------------------------------------------------------

NSSavePanel::NSSavePanel()
    : NSPanel(NSMakeRect(0, 0, 480, 380), NSTitledWindowMask, NSBackingStoreBuffered, false),
      mDirectory(NSString::stringWithUTF8String(kr::fs::homeDirectory())), mPrompt("Save"_ns) {
    setTitle("Save"_ns);
    buildViews();
}

NSSavePanel::~NSSavePanel() = default;

Ref<NSSavePanel> NSSavePanel::savePanel() { return makeRef<NSSavePanel>(); }

void NSSavePanel::buildViews() {
    NSView *content = contentView();
    NSSize size = content->bounds().size;
    mPathField = NSTextField::labelWithString(mDirectory);
    mPathField->setFrame(NSMakeRect(20, size.height - 34, size.width - 110, 20));
    content->addSubview(mPathField);
    mUpButton = makeRef<NSButton>(NSMakeRect(size.width - 84, size.height - 38, 64, 24));
    mUpButton->setTitle("Up"_ns);
    mUpButton->setTarget(this);
    mUpButton->setAction(SEL("goUp:"));
    content->addSubview(mUpButton);
    mMessageField = NSTextField::labelWithString(""_ns);
    mMessageField->setFrame(NSMakeRect(20, size.height - 56, size.width - 40, 18));
    content->addSubview(mMessageField);
    mList = makeRef<KRFileListView>(NSMakeRect(20, 96, size.width - 40, size.height - 160), this);
    content->addSubview(mList);
    mNameField = makeRef<NSTextField>(NSMakeRect(20, 60, size.width - 40, 24));
    content->addSubview(mNameField);
    mCancelButton = makeRef<NSButton>(NSMakeRect(size.width - 204, 16, 88, 24));
    mCancelButton->setTitle("Cancel"_ns);
    mCancelButton->setKeyEquivalent("\x1b"_ns);
    mCancelButton->setTarget(this);
    mCancelButton->setAction(SEL("cancel:"));
    content->addSubview(mCancelButton);
    mOKButton = makeRef<NSButton>(NSMakeRect(size.width - 108, 16, 88, 24));
    mOKButton->setTitle(mPrompt);
    mOKButton->setTarget(this);
    mOKButton->setAction(SEL("ok:"));
    content->addSubview(mOKButton);
    setDefaultButtonCell(mOKButton->buttonCell());
    setInitialFirstResponder(mList.get());
}

void NSSavePanel::setDirectory(const Ref<NSString> &path) {
    if (!path || path->length() == 0) return;
    bool isDirectory = false;
    if (!kr::fs::exists(path->UTF8String(), &isDirectory) || !isDirectory) return;
    mDirectory = path->stringByStandardizingPath();
    mPathField->setStringValue(mDirectory);
    reloadEntries();
    if (auto *d = dynamic_cast<NSOpenSavePanelDelegate *>(delegate())) d->panelDirectoryDidChange(this, mDirectory.get());
}

Ref<NSString> NSSavePanel::filename() const {
    return mChosen.empty() ? nullptr : NSString::stringWithUTF8String(mChosen.front());
}

void NSSavePanel::setPrompt(const Ref<NSString> &prompt) {
    mPrompt = prompt ? prompt : ""_ns;
    mOKButton->setTitle(mPrompt);
}

void NSSavePanel::setMessage(const Ref<NSString> &message) {
    mMessage = message;
    mMessageField->setStringValue(message ? message : ""_ns);
}

Ref<NSString> NSSavePanel::nameFieldStringValue() const { return mNameField->stringValue(); }
void NSSavePanel::setNameFieldStringValue(const Ref<NSString> &name) { mNameField->setStringValue(name ? name : ""_ns); }

std::string NSSavePanel::selectedPath(NSUInteger index) const {
    return index < mEntries.size() ? kr::fs::joinPath(mDirectory->UTF8String(), mEntries[index]) : std::string();
}

bool NSSavePanel::entryIsDirectory(NSUInteger index) const { return index < mEntryIsDirectory.size() && mEntryIsDirectory[index]; }

bool NSSavePanel::isEntrySelected(NSUInteger index) const {
    return std::find(mSelection.begin(), mSelection.end(), index) != mSelection.end();
}

NSUInteger NSSavePanel::selectedEntry() const { return mSelection.empty() ? NSNotFound : mSelection.front(); }

bool NSSavePanel::delegateShows(const std::string &path) const {
    auto *d = dynamic_cast<NSOpenSavePanelDelegate *>(delegate());
    return !d || d->panelShouldShowFilename(const_cast<NSSavePanel *>(this), NSString::stringWithUTF8String(path).get());
}

bool NSSavePanel::delegateAccepts(const std::string &path) const {
    auto *d = dynamic_cast<NSOpenSavePanelDelegate *>(delegate());
    return !d || d->panelIsValidFilename(const_cast<NSSavePanel *>(this), NSString::stringWithUTF8String(path).get());
}

void NSSavePanel::reloadEntries() {
    std::vector<std::string> names;
    kr::fs::listDirectory(mDirectory->UTF8String(), names);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    mEntries.clear();
    mEntryIsDirectory.clear();
    mSelection.clear();
    for (const std::string &name : names) {
        if (name == "." || name == ".." || (!mShowsHidden && name[0] == '.')) continue;
        std::string path = kr::fs::joinPath(mDirectory->UTF8String(), name);
        bool isDirectory = false;
        if (!kr::fs::exists(path, &isDirectory)) continue;
        if (!isDirectory) {
            if (!showsFiles()) continue;
            if (mAllowedFileTypes && mAllowedFileTypes->count() > 0) {
                Ref<NSString> ext = NSString::stringWithUTF8String(name)->pathExtension();
                bool allowed = false;
                for (const id &type : *mAllowedFileTypes)
                    if (auto t = kr_cast<NSString>(type); t && t->caseInsensitiveCompare(ext) == NSOrderedSame) allowed = true;
                if (!allowed) continue;
            }
        }
        if (!delegateShows(path)) continue;
        mEntries.push_back(name);
        mEntryIsDirectory.push_back(isDirectory);
    }
    if (mList) {
        mList->scrollTo(0);
        mList->setNeedsDisplay(true);
    }
}

void NSSavePanel::selectEntry(NSUInteger index, bool extend) {
    if (index >= mEntries.size()) return;
    if (!extend || !allowsMultipleEntries()) mSelection.clear();
    if (std::find(mSelection.begin(), mSelection.end(), index) == mSelection.end()) mSelection.push_back(index);
    if (!entryIsDirectory(index) && mNameField) setNameFieldStringValue(NSString::stringWithUTF8String(mEntries[index]));
    mList->scrollRowToVisible(index);
    mList->setNeedsDisplay(true);
}

void NSSavePanel::openEntry(NSUInteger index) {
    if (index >= mEntries.size()) return;
    if (entryIsDirectory(index)) {
        setDirectory(NSString::stringWithUTF8String(selectedPath(index)));
        return;
    }
    selectEntry(index, false);
    ok(nullptr);
}

void NSSavePanel::goUp(const id &) { setDirectory(NSString::stringWithUTF8String(kr::fs::parentPath(mDirectory->UTF8String()))); }

std::vector<std::string> NSSavePanel::candidatePaths() const {
    Ref<NSString> name = mNameField->stringValue();
    if (!name || name->length() == 0) return {};
    if (name->rangeOfString("/"_ns).location != NSNotFound) return {};
    return {kr::fs::joinPath(mDirectory->UTF8String(), name->UTF8String())};
}

void NSSavePanel::acceptPaths(const std::vector<std::string> &paths) { mChosen = paths; }

void NSSavePanel::ok(const id &) {
    Ref<NSSavePanel> keep(this);
    std::vector<std::string> paths = candidatePaths();
    if (paths.empty()) {
        // A folder that cannot be chosen is entered instead.
        NSUInteger sel = selectedEntry();
        if (sel != NSNotFound && entryIsDirectory(sel)) openEntry(sel);
        else NSBeep();
        return;
    }
    for (const std::string &path : paths)
        if (!delegateAccepts(path)) {
            NSBeep();
            return;
        }
    if (!confirmTypedName(paths)) return;
    acceptPaths(paths);
    finish(NSOKButton);
}

bool NSSavePanel::confirmTypedName(std::vector<std::string> &paths) {
    auto *d = dynamic_cast<NSOpenSavePanelDelegate *>(delegate());
    if (!d || dynamic_cast<NSOpenPanel *>(this) || paths.size() != 1) return true;
    Ref<NSString> name = mNameField->stringValue();
    Ref<NSString> answer = d->panelUserEnteredFilename(this, name.get(), true);
    if (!answer || answer->length() == 0 || answer->rangeOfString("/"_ns).location != NSNotFound) return false;
    paths[0] = kr::fs::joinPath(mDirectory->UTF8String(), answer->UTF8String());
    return true;
}

void NSSavePanel::cancel(const id &) {
    mChosen.clear();
    finish(NSCancelButton);
}

void NSSavePanel::finish(NSInteger code) {
    if (mAsSheet) NSApplication::sharedApplication()->endSheet(this, code);
    else NSApplication::sharedApplication()->stopModalWithCode(code);
}

bool NSSavePanel::acceptsTypedPath(const std::string &path) const {
    bool isDirectory = false;
    std::string parent = kr::fs::parentPath(path);
    return kr::fs::exists(parent, &isDirectory) && isDirectory && !(kr::fs::exists(path, &isDirectory) && isDirectory);
}

bool NSSavePanel::answerOnTerminal(NSInteger &code) {
    KRTerminalFrontEnd *front = KRTerminalFrontEnd::current();
    if (!front) return false;
    code = NSCancelButton;
    std::string typed, message = mMessage ? mMessage->UTF8String() : "";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!front->askPath(title()->UTF8String(), message, mDirectory->UTF8String(), typed)) return true;
        Ref<NSString> path = NSString::stringWithUTF8String(typed)->stringByExpandingTildeInPath();
        if (!path->isAbsolutePath()) path = mDirectory->stringByAppendingPathComponent(path);
        std::string full = path->stringByStandardizingPath()->UTF8String();
        if (acceptsTypedPath(full) && delegateAccepts(full)) {
            acceptPaths({full});
            code = NSOKButton;
            return true;
        }
        front->say("That cannot be chosen here.");
    }
    return true;
}

NSInteger NSSavePanel::runModal() {
    Ref<NSSavePanel> keep(this);
    mChosen.clear();
    mAsSheet = false;
    if (NSInteger code; answerOnTerminal(code)) return code;
    reloadEntries();
    center();
    NSInteger code = NSApplication::sharedApplication()->runModalForWindow(this);
    orderOut(nullptr);
    return code == NSOKButton ? NSOKButton : NSCancelButton;
}

NSInteger NSSavePanel::runModalForDirectory(const Ref<NSString> &path, const Ref<NSString> &name) {
    setDirectory(path);
    if (name) setNameFieldStringValue(name);
    return runModal();
}

void NSSavePanel::beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, NSWindow *docWindow,
                                         NSObject *modalDelegate, SEL didEndSelector, void *contextInfo) {
    mSheetDelegate = modalDelegate;
    mDidEndSelector = didEndSelector;
    mContextInfo = contextInfo;
    beginSheetForDirectory(path, name, docWindow, std::function<void(NSInteger)>());
}

void NSSavePanel::beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name, NSWindow *docWindow,
                                         std::function<void(NSInteger)> completion) {
    Ref<NSSavePanel> keep(this);
    mCompletion = std::move(completion);
    mChosen.clear();
    setDirectory(path);
    if (name) setNameFieldStringValue(name);
    if (NSInteger code; answerOnTerminal(code)) {
        sheetEnded(code);
        return;
    }
    reloadEntries();
    mAsSheet = true;
    NSApplication::sharedApplication()->beginSheet(this, docWindow, [keep](NSInteger code) { keep->sheetEnded(code); });
}

void NSSavePanel::sheetEnded(NSInteger code) {
    Ref<NSSavePanel> keep(this);
    mAsSheet = false;
    orderOut(nullptr);
    if (auto done = std::move(mCompletion)) {
        mCompletion = nullptr;
        done(code);
        return;
    }
    KRSendDidEnd(mSheetDelegate.get(), mDidEndSelector, this, code, mContextInfo);
}

// -- The open panel -------------------------------------------------------------------------------

NSOpenPanel::NSOpenPanel() {
    setTitle("Open"_ns);
    setPrompt("Choose"_ns);
    nameField()->setHidden(true);
}

Ref<NSOpenPanel> NSOpenPanel::openPanel() { return makeRef<NSOpenPanel>(); }

Ref<NSArray> NSOpenPanel::filenames() const {
    auto list = NSMutableArray::array();
    for (const std::string &p : mChosen) list->addObject(NSString::stringWithUTF8String(p));
    return list;
}

std::vector<std::string> NSOpenPanel::candidatePaths() const {
    std::vector<std::string> paths;
    for (NSUInteger index : selectedEntries()) {
        bool isDirectory = entryIsDirectory(index);
        if ((isDirectory && mCanChooseDirectories) || (!isDirectory && mCanChooseFiles))
            paths.push_back(selectedPath(index));
    }
    if (paths.empty() && selectedEntries().empty() && mCanChooseDirectories) paths.push_back(directory()->UTF8String());
    return paths;
}

bool NSOpenPanel::acceptsTypedPath(const std::string &path) const {
    bool isDirectory = false;
    if (!kr::fs::exists(path, &isDirectory)) return false;
    return isDirectory ? mCanChooseDirectories : mCanChooseFiles;
}

NSInteger NSOpenPanel::runModalForDirectory(const Ref<NSString> &path, const Ref<NSString> &name,
                                            const Ref<NSArray> &types) {
    setAllowedFileTypes(types);
    return NSSavePanel::runModalForDirectory(path, name);
}

NSInteger NSOpenPanel::runModalForTypes(const Ref<NSArray> &types) {
    setAllowedFileTypes(types);
    return runModal();
}

void NSOpenPanel::beginSheetForDirectory(const Ref<NSString> &path, const Ref<NSString> &name,
                                         const Ref<NSArray> &types, NSWindow *docWindow, NSObject *modalDelegate,
                                         SEL didEndSelector, void *contextInfo) {
    setAllowedFileTypes(types);
    NSSavePanel::beginSheetForDirectory(path, name, docWindow, modalDelegate, didEndSelector, contextInfo);
}
