// The print panel and its accessory slots.
#include "platform/AppKit/NSPrintPanel.h"

#include "platform/AppKit/NSApplication.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSPrintPanel, NSObject)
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
constexpr int kMaxCopies = 999;


bool sameFlooredSize(const PMPaper &a, const PMPaper &b) {
    return std::floor(a.mWidth) == std::floor(b.mWidth) && std::floor(a.mHeight) == std::floor(b.mHeight);
}

}  // namespace

void NSPrintPanel::setAccessoryPane(NSView *view) { gPane = Ref<NSView>(view); }
NSView *NSPrintPanel::accessoryPane() { return gPane.get(); }
void NSPrintPanel::setAccessoryPreview(NSView *view) { gPreview = Ref<NSView>(view); }
NSView *NSPrintPanel::accessoryPreview() { return gPreview.get(); }

void NSPrintPanel::buildPanel() {
    if (gPane && !gPaneSized) {
        gPaneSize = gPane->frame().size;
        gPaneSized = true;
    }
    const NSSize pane = gPane ? gPaneSize : NSZeroSize;
    const NSSize preview = gPreview ? gPreview->frame().size : NSZeroSize;
    const CGFloat left = preview.width > 0 ? preview.width + 2 * kMargin : kMargin;
    const CGFloat width = left + std::max(kControlsWidth, pane.width) + kMargin;
    const CGFloat controlsTop = 60 + pane.height + 5 * kRow;
    const CGFloat height = std::max(controlsTop + kMargin, preview.height + 60 + kMargin);
    mPanel = makeRef<NSPanel>(NSMakeRect(0, 0, width, height), NSTitledWindowMask, NSBackingStoreBuffered, false);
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
    auto field = [&](CGFloat x, CGFloat w) {
        auto f = makeRef<NSTextField>(NSMakeRect(x, y, w, 22));
        content->addSubview(f);
        return f;
    };
    label(left, y, 60, "Copies:");
    mCopies = field(left + 64, 50);
    label(left + 130, y, 50, "Pages:");
    mFrom = field(left + 184, 50);
    label(left + 240, y, 20, "to");
    mTo = field(left + 262, 50);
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

// The chosen printer's papers (the print info's, else one of its size, else
// the first) and presets (none first).
void NSPrintPanel::fillPrinterChoices() {
    PMPrinter *printer = chosenPrinter();
    mPapers = PMPrinterGetPaperList(printer);
    if (!mPapers) mPapers = NSArray::array();
    mPaper->removeAllItems();
    const PMPaper *current = mPrintInfo->PMPageFormat()->mPaper.get();
    NSInteger same = -1, equal = -1;
    for (NSUInteger i = 0; i < mPapers->count(); ++i) {
        auto paper = kr_cast<PMPaper>(mPapers->objectAtIndex(i));
        mPaper->addItemWithTitle(PMPaperGetName(paper.get()));
        if (current && paper->mID == current->mID && same < 0) same = NSInteger(i);
        if (current && sameFlooredSize(*paper, *current) && equal < 0) equal = NSInteger(i);
    }
    if (mPapers->count()) mPaper->selectItemAtIndex(same >= 0 ? same : equal >= 0 ? equal : 0);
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

PMPaper *NSPrintPanel::chosenPaper() const {
    const NSInteger i = mPaper->indexOfSelectedItem();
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

void NSPrintPanel::beginSheetWithPrintInfo(NSPrintInfo *printInfo, NSWindow *window,
                                           std::function<void(NSInteger)> didEnd) {
    if (!printInfo) return;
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
    tellPane();
    Ref<NSPrintPanel> keep(this);
    NSApplication::sharedApplication()->beginSheet(mPanel.get(), window, [keep, didEnd](NSInteger code) {
        keep->mPanel->orderOut(nullptr);
        if (gPane && gPane->window() == keep->mPanel.get()) gPane->removeFromSuperview();
        if (gPreview && gPreview->window() == keep->mPanel.get()) gPreview->removeFromSuperview();
        if (didEnd) didEnd(code);
    });
}

void NSPrintPanel::choosePrinter(const id &) {
    PMSessionSetCurrentPMPrinter(mSession.get(), chosenPrinter());
    fillPrinterChoices();
    tellPane();
}

void NSPrintPanel::ok(const id &) {
    PMPrinter *printer = chosenPrinter();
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
    const bool toFile = printer && printer->mGeneric;
    mPrintInfo->setJobDisposition(toFile ? NSPrintSaveJob.str() : NSPrintSpoolJob.str());
    NSApplication::sharedApplication()->endSheet(mPanel.get(), NSOKButton);
}

void NSPrintPanel::cancel(const id &) { NSApplication::sharedApplication()->endSheet(mPanel.get(), NSCancelButton); }
