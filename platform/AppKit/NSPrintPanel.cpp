// The print panel and its accessory slots.
#include "platform/AppKit/NSPrintPanel.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/KRFileSystem.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSPrintPanel, NSObject)

// The print panel's window knows the panel it shows.
class KRPrintPanelWindow : public NSPanel {
    KR_DECLARE_CLASS(KRPrintPanelWindow, NSPanel)
public:
    using NSPanel::NSPanel;
    KRWeak<NSPrintPanel> owner;
};
KR_DEFINE_CLASS(KRPrintPanelWindow, NSPanel)
KR_METHODS(NSPrintPanel) {
    cls.addMethod("choosePrinter:", &NSPrintPanel::choosePrinter);
    cls.addMethod("ok:", &NSPrintPanel::ok);
    cls.addMethod("cancel:", &NSPrintPanel::cancel);
}

namespace {

Ref<NSView> gPane, gPreview;
NSSize gPaneSize = NSZeroSize;  // the pane's size when first shown, kept for the process
bool gPaneSized = false;

constexpr CGFloat kControlsWidth = 380, kRow = 34, kMargin = 16;
constexpr int kRows = 6;  // printer, presets, paper, orientation, copies and pages, file
constexpr int kMaxCopies = 999;


// Whether the paper is of the sheet's size in whole points, either way up.
bool sameFlooredSize(const PMPaper &paper, NSSize sheet) {
    const double w = std::floor(paper.mWidth), h = std::floor(paper.mHeight);
    const double sw = std::floor(sheet.width), sh = std::floor(sheet.height);
    return (w == sw && h == sh) || (w == sh && h == sw);
}

}  // namespace

void NSPrintPanel::setAccessoryPane(NSView *view) { gPane = Ref<NSView>(view); }
NSView *NSPrintPanel::accessoryPane() { return gPane.get(); }
void NSPrintPanel::setAccessoryPreview(NSView *view) { gPreview = Ref<NSView>(view); }
NSView *NSPrintPanel::accessoryPreview() { return gPreview.get(); }

NSPrintPanel *NSPrintPanel::printPanelOfWindow(NSWindow *window) {
    auto *shown = kr_cast<KRPrintPanelWindow>(window);
    return shown && shown->isVisible() ? shown->owner.get() : nullptr;
}

void NSPrintPanel::buildPanel() {
    if (gPane && !gPaneSized) {
        gPaneSize = gPane->frame().size;
        gPaneSized = true;
    }
    const NSSize pane = gPane ? gPaneSize : NSZeroSize;
    const NSSize preview = gPreview ? gPreview->frame().size : NSZeroSize;
    const CGFloat left = preview.width > 0 ? preview.width + 2 * kMargin : kMargin;
    const CGFloat width = left + std::max(kControlsWidth, pane.width) + kMargin;
    const CGFloat controlsTop = 60 + pane.height + kRows * kRow;
    const CGFloat height = std::max(controlsTop + kMargin, preview.height + 60 + kMargin);
    auto window = makeRef<KRPrintPanelWindow>(NSMakeRect(0, 0, width, height), NSTitledWindowMask,
                                              NSBackingStoreBuffered, false);
    window->owner = this;
    mPanel = window;
    mPanel->setTitle("Print"_ns);
    NSView *content = mPanel->contentView();
    auto label = [&](CGFloat x, CGFloat y, CGFloat w, const char *text) {
        auto field = makeRef<NSTextField>(NSMakeRect(x, y + 3, w, 20));
        field->setStringValue(NSString::stringWithUTF8String(text));
        field->setEditable(false);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        content->addSubview(field);
    };
    auto popUpRow = [&](int row, const char *text, Ref<NSPopUpButton> &popUp) {
        const CGFloat y = controlsTop - CGFloat(row + 1) * kRow;
        label(left, y, 100, text);
        popUp = makeRef<NSPopUpButton>(NSMakeRect(left + 104, y, kControlsWidth - 104, 26), false);
        content->addSubview(popUp);
    };
    popUpRow(0, "Printer:", mPrinter);
    popUpRow(1, "Presets:", mPreset);
    popUpRow(2, "Paper Size:", mPaper);
    popUpRow(3, "Orientation:", mOrientation);
    mOrientation->addItemWithTitle("Portrait"_ns);
    mOrientation->addItemWithTitle("Landscape"_ns);
    mPrinter->setTarget(this);
    mPrinter->setAction(SEL("choosePrinter:"));
    const CGFloat y = controlsTop - 5 * kRow;
    auto field = [&](CGFloat x, CGFloat w, CGFloat top) {
        auto f = makeRef<NSTextField>(NSMakeRect(x, top, w, 22));
        content->addSubview(f);
        return f;
    };
    label(left, y, 60, "Copies:");
    mCopies = field(left + 64, 50, y);
    label(left + 124, y, 58, "Pages:");
    mFrom = field(left + 184, 50, y);
    label(left + 238, y, 26, "to");
    mTo = field(left + 266, 50, y);
    const CGFloat fileY = controlsTop - 6 * kRow;
    label(left, fileY, 100, "Save As:");
    mFile = field(left + 104, kControlsWidth - 104, fileY);
    if (gPane) {
        gPane->removeFromSuperview();
        gPane->setFrame(NSMakeRect(left, 56, pane.width, pane.height));
        content->addSubview(gPane);
    }
    if (gPreview) {
        gPreview->removeFromSuperview();
        gPreview->setFrameOrigin(NSMakePoint(kMargin, height - kMargin - preview.height));
        content->addSubview(gPreview);
    }
    auto button = [&](CGFloat x, const char *title, const char *key, SEL action) {
        auto b = makeRef<NSButton>(NSMakeRect(x, 14, 90, 28));
        b->setTitle(NSString::stringWithUTF8String(title));
        b->setKeyEquivalent(NSString::stringWithUTF8String(key));
        b->setTarget(this);
        b->setAction(action);
        content->addSubview(b);
        return b;
    };
    mCancel = button(width - 204, "Cancel", "\x1b", SEL("cancel:"));
    mOK = button(width - 106, "Print", "\r", SEL("ok:"));
}

// The server's printers, then the generic one. The print info's printer is
// chosen when it is one of the server's, else the server's default printer.
void NSPrintPanel::fillPrinters() {
    std::vector<id> printers;
    if (auto list = PMServerCreatePrinterList()) printers = list->objects();
    printers.push_back(PMCreateGenericPrinter());
    mPrinters = NSArray::arrayWithVector(std::move(printers));
    mPrinter->removeAllItems();
    NSInteger chosen = -1, fallback = 0;
    const PMPrinter *current = mPrintInfo->printer();
    for (NSUInteger i = 0; i < mPrinters->count(); ++i) {
        auto p = kr_cast<PMPrinter>(mPrinters->objectAtIndex(i));
        mPrinter->addItemWithTitle(PMPrinterGetName(p.get()));
        if (current && !current->mGeneric && p->mName == current->mName) chosen = NSInteger(i);
        if (p->mDefault && fallback == 0) fallback = NSInteger(i);
    }
    mPrinter->selectItemAtIndex(chosen >= 0 ? chosen : fallback);
}

// The chosen printer's papers, the print info's chosen: the same paper at
// the print info's size, else one of its size, else the print info's own
// paper, listed first as it stands; then the presets (none first).
void NSPrintPanel::fillPrinterChoices() {
    PMPrinter *printer = chosenPrinter();
    mPapers = PMPrinterGetPaperList(printer);
    if (!mPapers) mPapers = NSArray::array();
    mPaper->removeAllItems();
    const PMPaper *current = mPrintInfo->PMPageFormat()->mPaper.get();
    const NSSize sheet = mPrintInfo->paperSize();
    NSInteger same = -1, equal = -1;
    for (NSUInteger i = 0; i < mPapers->count(); ++i) {
        auto paper = kr_cast<PMPaper>(mPapers->objectAtIndex(i));
        mPaper->addItemWithTitle(PMPaperGetName(paper.get()));
        if (!sameFlooredSize(*paper, sheet)) continue;
        if (current && paper->mID == current->mID && same < 0) same = NSInteger(i);
        if (equal < 0) equal = NSInteger(i);
    }
    mOwnPaper = same < 0 && equal < 0;
    if (mOwnPaper)
        mPaper->insertItemWithTitle(NSString::stringWithFormat("%g × %g pt", std::round(sheet.width),
                                                               std::round(sheet.height)),
                                    0);
    mPaper->selectItemAtIndex(same >= 0 ? same : equal >= 0 ? equal : 0);
    mPresets = PMPrinterCopyPresets(printer);
    mPreset->removeAllItems();
    mPreset->addItemWithTitle("Standard"_ns);
    for (const auto &o : *mPresets) {
        auto name = PMPresetCopyName(kr_cast<PMPreset>(o).get());
        mPreset->addItemWithTitle(name ? name : "Untitled"_ns);
    }
    mPreset->selectItemAtIndex(0);
}

PMPrinter *NSPrintPanel::chosenPrinter() const {
    const NSInteger i = mPrinter->indexOfSelectedItem();
    return i >= 0 && NSUInteger(i) < mPrinters->count() ? kr_cast<PMPrinter>(mPrinters->objectAtIndex(NSUInteger(i))).get()
                                                        : nullptr;
}

// Nil for the print info's own paper.
PMPaper *NSPrintPanel::chosenPaper() const {
    const NSInteger i = mPaper->indexOfSelectedItem() - (mOwnPaper ? 1 : 0);
    return i >= 0 && NSUInteger(i) < mPapers->count() ? kr_cast<PMPaper>(mPapers->objectAtIndex(NSUInteger(i))).get()
                                                      : nullptr;
}

PMPreset *NSPrintPanel::chosenPreset() const {
    const NSInteger i = mPreset->indexOfSelectedItem() - 1;  // item 0: no preset
    return i >= 0 && NSUInteger(i) < mPresets->count() ? kr_cast<PMPreset>(mPresets->objectAtIndex(NSUInteger(i))).get()
                                                       : nullptr;
}

void NSPrintPanel::tellPane() {
    if (auto *observer = dynamic_cast<KRPrintSessionObserver *>(gPane.get())) observer->printSessionDidChange(mSession.get());
}

// The panel made and filled from the print info; false without one.
bool NSPrintPanel::prepare(NSPrintInfo *printInfo) {
    if (!printInfo) return false;
    mPrintInfo = Ref<NSPrintInfo>(printInfo);
    buildPanel();
    fillPrinters();
    // The panel's own session: the print info's changes only on OK.
    mSession = PMCreateSession();
    PMSessionSetCurrentPMPrinter(mSession.get(), chosenPrinter());
    fillPrinterChoices();
    mOrientation->selectItemAtIndex(printInfo->orientation() == NSLandscapeOrientation ? 1 : 0);
    auto copies = kr_cast<NSNumber>(printInfo->dictionary()->objectForKey(NSPrintCopies.str()));
    mCopies->setIntValue(copies ? std::clamp(copies->intValue(), 1, kMaxCopies) : 1);
    Ref<NSString> path = printInfo->savePath();
    mFile->setStringValue(path && path->length() ? path
                                                 : NSString::stringWithUTF8String(
                                                       kr::fs::joinPath(kr::fs::homeDirectory(), "Untitled.pdf")));
    showDestination();
    tellPane();
    return true;
}

void NSPrintPanel::beginSheetWithPrintInfo(NSPrintInfo *printInfo, NSWindow *window,
                                           std::function<void(NSInteger)> didEnd) {
    if (!prepare(printInfo)) return;
    Ref<NSPrintPanel> keep(this);
    NSApplication::sharedApplication()->beginSheet(mPanel.get(), window, [keep, didEnd](NSInteger code) {
        keep->panelEnded();
        if (didEnd) didEnd(code);
    });
}

NSInteger NSPrintPanel::runModalWithPrintInfo(NSPrintInfo *printInfo) {
    if (!prepare(printInfo)) return NSCancelButton;
    Ref<NSPrintPanel> keep(this);
    mModal = true;
    mPanel->center();
    const NSInteger code = NSApplication::sharedApplication()->runModalForWindow(mPanel.get());
    mModal = false;
    panelEnded();
    return code == NSOKButton ? NSOKButton : NSCancelButton;
}

void NSPrintPanel::panelEnded() {
    mPanel->orderOut(nullptr);
    if (gPane && gPane->window() == mPanel.get()) gPane->removeFromSuperview();
    if (gPreview && gPreview->window() == mPanel.get()) gPreview->removeFromSuperview();
}

void NSPrintPanel::finish(NSInteger code) {
    if (mModal) NSApplication::sharedApplication()->stopModalWithCode(code);
    else NSApplication::sharedApplication()->endSheet(mPanel.get(), code);
}

// The file field is for "PDF file" only.
void NSPrintPanel::showDestination() {
    PMPrinter *printer = chosenPrinter();
    mFile->setEnabled(printer && printer->mGeneric);
}

// The file field's path: a bare name in the home folder, "~" expanded; nil
// unless it names a file (or nothing yet) in an existing folder.
Ref<NSString> NSPrintPanel::chosenSavePath() const {
    Ref<NSString> typed = mFile->stringValue();
    if (!typed || typed->length() == 0) return nullptr;
    Ref<NSString> path = typed->stringByExpandingTildeInPath();
    if (!path->isAbsolutePath())
        path = NSString::stringWithUTF8String(kr::fs::homeDirectory())->stringByAppendingPathComponent(path);
    path = path->stringByStandardizingPath();
    const std::string full = path->UTF8String(), name = path->lastPathComponent()->UTF8String();
    bool isDirectory = false;
    if (name.empty() || name == "/" || name == "." || name == "..") return nullptr;
    if (kr::fs::exists(full, &isDirectory) && isDirectory) return nullptr;
    return kr::fs::exists(kr::fs::parentPath(full), &isDirectory) && isDirectory ? path : nullptr;
}

void NSPrintPanel::choosePrinter(const id &) {
    PMSessionSetCurrentPMPrinter(mSession.get(), chosenPrinter());
    fillPrinterChoices();
    showDestination();
    tellPane();
}

void NSPrintPanel::ok(const id &) {
    PMPrinter *printer = chosenPrinter();
    const bool toFile = printer && printer->mGeneric;
    Ref<NSString> savePath = toFile ? chosenSavePath() : nullptr;
    if (toFile && !savePath) {
        NSBeep();
        return;
    }
    if (printer) mPrintInfo->setPrinter(printer);
    if (PMPaper *paper = chosenPaper()) {
        auto format = PMCreatePageFormatWithPMPaper(paper);
        format->mLandscape = mOrientation->indexOfSelectedItem() == 1;
        PMCopyPageFormat(format.get(), mPrintInfo->PMPageFormat());
        mPrintInfo->updateFromPMPageFormat();
    } else {
        mPrintInfo->setOrientation(mOrientation->indexOfSelectedItem() == 1 ? NSLandscapeOrientation
                                                                            : NSPortraitOrientation);
    }
    PMPrintSettings *settings = mPrintInfo->PMPrintSettings();
    settings->mCopies = uint32_t(std::clamp(mCopies->intValue(), 1, kMaxCopies));
    const int from = mFrom->intValue(), to = mTo->intValue();
    settings->mFirstPage = uint32_t(std::max(1, from));
    settings->mLastPage = to >= 1 ? uint32_t(to) : UINT32_MAX;
    if (settings->mLastPage < settings->mFirstPage) std::swap(settings->mFirstPage, settings->mLastPage);
    if (auto presetSettings = PMPresetCreatePrintSettings(chosenPreset(), mSession.get()))
        for (const auto &[k, v] : presetSettings->mOptions) settings->mOptions[k] = v;
    mPrintInfo->updateFromPMPrintSettings();
    mPrintInfo->setJobDisposition(toFile ? NSPrintSaveJob.str() : NSPrintSpoolJob.str());
    if (toFile) mPrintInfo->dictionary()->setObject(savePath, NSPrintSavePath.str());
    finish(NSOKButton);
}

void NSPrintPanel::cancel(const id &) { finish(NSCancelButton); }
