// The print controller's plug-ins and print panel: the formats of the
// built-in plug-ins folder, the format pop-up and the current format's pane,
// the accessory views shown in the print panel, and the print run.
#include "Print/PrintController.h"

#include "Album/Album.h"
#include "Print/KRPrinter.h"
#include "Print/PrintDialogExtension.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

// The accessory views' layout, in points.
constexpr NSRect kPaneFrame{{0, 0}, {420, 240}};
constexpr NSRect kFormatPopUpFrame{{20, 200}, {380, 26}};
constexpr NSRect kPaperPopUpFrame{{20, 168}, {380, 26}};
constexpr NSRect kPluginBoxFrame{{20, 10}, {380, 150}};
constexpr NSRect kPageBoxFrame{{0, 0}, {220, 240}};
constexpr NSRect kShadowFrame{{10, 10}, {200, 220}};
constexpr NSRect kSampleFrame{{4, 4}, {192, 212}};

void logValidation(PMPrintSession *session, NSPrintInfo *info, PMPageFormat *format) {
    bool changed = false;
    if (!session) return;
    if (PMStatus s = PMSessionValidatePageFormat(session, format, &changed); s != kPMNoError)
        NSLog("PMValidatePageFormat %d %d", int(s), int(changed));
    if (PMStatus s = PMSessionValidatePrintSettings(session, info->PMPrintSettings(), &changed); s != kPMNoError)
        NSLog("PMSessionValidatePrintSettings %d %d", int(s), int(changed));
}

}  // namespace

PrintFormatterPluginProtocol *PrintController::currentPlugin() const {
    return mCurrentPluginRec ? mCurrentPluginRec->printFormatterPlugin() : nullptr;
}

void PrintController::scanForPrintFormatters() {
    mCurrentPluginRec = nullptr;
    mPrintView->setPlugin(nullptr);
    if (mSampleView) mSampleView->setPlugin(nullptr);
    mPrintFormatters.clear();
    Ref<NSString> folder = NSBundle::mainBundle()->builtInPlugInsPath();
    Ref<NSArray> entries = folder ? NSFileManager::defaultManager()->contentsOfDirectoryAtPath(folder) : nullptr;
    for (NSUInteger i = 0; entries && i < entries->count(); ++i) {
        Ref<NSString> entry = kr_cast<NSString>(entries->objectAtIndex(i));
        if (!entry) continue;
        auto rec = std::make_unique<PrintMgrRec>(folder->stringByAppendingPathComponent(entry), this);
        if (rec->isValidPrintFormatterPlugin()) mPrintFormatters.push_back(std::move(rec));
    }
}

void PrintController::populateFormatPopUpButton() {
    if (!mFormatPopup) return;
    mFormatPopup->removeAllItems();
    for (size_t i = 0; i < mPrintFormatters.size(); ++i) {
        auto box = kr_cast<NSBox>(Ref<NSView>(mPrintFormatters[i]->view()));
        if (!box) {
            NSLog("View not wrapped in box (Print/PrintController)");
            continue;
        }
        box->setBorderType(NSNoBorder);
        const NSInteger index = mFormatPopup->numberOfItems();
        mFormatPopup->insertItemWithTitle(box->title(), index);
        mFormatPopup->itemAtIndex(index)->setTag(NSInteger(i));
    }
}

void PrintController::choosePrintFormat(const id &) {
    NSMenuItem *item = mFormatPopup ? mFormatPopup->selectedItem() : nullptr;
    if (!item || item->tag() < 0 || size_t(item->tag()) >= mPrintFormatters.size()) return;
    PrintMgrRec *oldRec = mCurrentPluginRec, *newRec = mPrintFormatters[size_t(item->tag())].get();
    PrintFormatterPluginProtocol *oldPlugin = oldRec ? oldRec->printFormatterPlugin() : nullptr;
    PrintFormatterPluginProtocol *newPlugin = newRec->printFormatterPlugin();
    if (!newPlugin) return;
    if (oldPlugin != newPlugin) {
        if (oldPlugin) oldPlugin->viewWillBeDeactivated();
        mCurrentPluginRec = newRec;
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(newPlugin->defaultPrintFormat(), "PrintFormat"_ns);
        defaults->synchronize();
    }
    if (mSampleView) mSampleView->setPlugin(newPlugin);
    mPrintView->setPlugin(newPlugin);
    calcViewMargins();
    calcViewPages();
    redisplaySample();
    clearRequiredPaperSize();
    newPlugin->viewWillBeActivated();
    _resizePrintPanelToFitView(newRec->view(), oldRec && oldRec != newRec ? oldRec->view() : nullptr);
    newPlugin->viewWasActivated();
}

void PrintController::_resizePrintPanelToFitView(NSView *view, NSView *oldView) {
    if (!mPrintFormatPluginBox || !view) return;
    const NSRect frame = mPrintFormatPluginBox->frame();
    if (oldView) {
        Ref<NSView> keep(oldView);
        oldView->removeFromSuperview();
    }
    NSView *content = mPrintFormatPluginBox->contentView();
    if (view->superview() != content) content->addSubview(view);
    mPrintFormatPluginBox->sizeToFit();
    mPrintFormatPluginBox->setFrame(frame);
}

// The accessory views: the pane (format and paper pop-ups over the format's
// settings box) and the page area (the sample on its shadowed sheet).
bool PrintController::loadPrintViews() {
    mWindow = makeRef<NSWindow>(kPaneFrame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    mEnclosingBox = makeRef<PrintAccessoryBox>(kPaneFrame);
    mEnclosingBox->setBorderType(NSNoBorder);
    mEnclosingBox->setPrintController(this);
    mFormatPopup = makeRef<NSPopUpButton>(kFormatPopUpFrame, false);
    mFormatPopup->setTarget(this);
    mFormatPopup->setAction(SEL("choosePrintFormat:"));
    mPaperSizePopup = makeRef<NSPopUpButton>(kPaperPopUpFrame, false);
    mPrintFormatPluginBox = makeRef<NSBox>(kPluginBoxFrame);
    mPrintFormatPluginBox->setBorderType(NSNoBorder);
    for (NSView *v : {static_cast<NSView *>(mFormatPopup.get()), static_cast<NSView *>(mPaperSizePopup.get()),
                      static_cast<NSView *>(mPrintFormatPluginBox.get())})
        mEnclosingBox->contentView()->addSubview(v);
    mEnclosingViewForPage = makeRef<NSBox>(kPageBoxFrame);
    mEnclosingViewForPage->setBorderType(NSNoBorder);
    mShadowView = makeRef<ShadowView>(kShadowFrame);
    mSampleView = makeRef<PrintView>(kSampleFrame);
    mShadowView->addSubview(mSampleView.get());
    mEnclosingViewForPage->contentView()->addSubview(mShadowView.get());
    mWindow->contentView()->addSubview(mEnclosingBox.get());
    mWindow->contentView()->addSubview(mEnclosingViewForPage.get());
    mPrintNibObjects = NSMutableArray::arrayWithObjects(mWindow);
    return true;
}

void PrintController::showInWindow(NSWindow *window) {
    Ref<NSString> saved = NSUserDefaults::standardUserDefaults()->stringForKey("PrintFormat"_ns);
    if (photoCount() == 0) return;
    if (!mWindow) {
        if (!loadPrintViews()) {
            NSLog("Couldn't load the nib file: PrintViews");
            return;
        }
        mSampleView->setPrintView(mPrintView.get());
        scanForPrintFormatters();
        if (mPrintFormatters.empty()) {
            auto alert = NSAlert::alertWithMessageText(StringUtil::localizedString("PCNoPlugins"_ns), nullptr,
                                                       nullptr, nullptr, ""_ns);
            alert->setAlertStyle(NSInformationalAlertStyle);
            alert->runModal();
            return;
        }
    }
    populateFormatPopUpButton();
    NSInteger select = 0;
    for (NSInteger i = 0; i < mFormatPopup->numberOfItems(); ++i) {
        PrintMgrRec *rec = mPrintFormatters[size_t(mFormatPopup->itemAtIndex(i)->tag())].get();
        PrintFormatterPluginProtocol *plugin = rec->printFormatterPlugin();
        if (plugin && saved && plugin->defaultPrintFormat()->isEqualToString(saved)) {
            select = i;
            break;
        }
    }
    mFormatPopup->selectItemAtIndex(select);
    choosePrintFormat(mFormatPopup);
    _printDocument(window);
}

void PrintController::_printDocument(NSWindow *window) {
    auto info = NSPrintInfo::sharedPrintInfo();
    info->setOrientation(NSPortraitOrientation);
    mPrintView->setCurrentPageNumber(0);
    mEnclosingBox->removeFromSuperview();
    RegisterPanelAccessoryView(mEnclosingBox.get());
    mEnclosingViewForPage->removeFromSuperview();
    if (mFirstPrintJob) {
        mShadowView->setPostsFrameChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_resizeView:"), NSViewFrameDidChangeNotification,
                                                           mShadowView.get());
    }
    RegisterThumbnailAccessoryView(mEnclosingViewForPage.get());
    _updateSampleAspect();
    mPrintPanel = NSPrintPanel::printPanel();
    mSheetWindow = Ref<NSWindow>(window);
    Ref<PrintController> self(this);
    mPrintPanel->beginSheetWithPrintInfo(info.get(), window, [self](NSInteger code) { self->_printPanelDidEnd(code); });
}

// A job the printer refused or aborted, or a PDF file that could not be
// written, is said so on the window the panel came from.
void PrintController::showPrintFailure() {
    auto alert = NSAlert::alertWithMessageText(StringUtil::stringFromTable("Print"_ns, "PCPrintFailed"_ns), nullptr,
                                               nullptr, nullptr, ""_ns);
    alert->setAlertStyle(NSWarningAlertStyle);
    if (mSheetWindow)
        alert->beginSheetModalForWindow(mSheetWindow.get(), [](NSInteger) {});
    else
        alert->runModal();
}

void PrintController::_printPanelDidEnd(NSInteger returnCode) {
    auto info = NSPrintInfo::sharedPrintInfo();
    if (mSavePrintInfo) {
        logValidation(mPrintSession.get(), info.get(), mSavePrintInfo->PMPageFormat());
        setNewPageFormat(info.get(), mSavePrintInfo->PMPageFormat());
        info->setLeftMargin(mSavePrintInfo->leftMargin());
        info->setTopMargin(mSavePrintInfo->topMargin());
        info->setRightMargin(mSavePrintInfo->rightMargin());
        info->setBottomMargin(mSavePrintInfo->bottomMargin());
        mSavePrintInfo = nullptr;
    }
    if (returnCode == 1) {
        KRLibraryStore *db = mAlbum ? mAlbum->db() : nullptr;
        if (db) db->beginWriteTransaction();
        auto operation = NSPrintOperation::printOperationWithView(mPrintView.get(), info.get());
        operation->setShowsPrintPanel(false);
        operation->setShowsProgressPanel(true);
        const bool printed = operation->runOperation();
        if (db) db->endTransaction();
        if (!printed) showPrintFailure();
    }
    UnregisterPanelAccessoryView();
    UnregisterThumbnailAccessoryView();
    mFirstPrintJob = false;
    mPrintPanel = nullptr;
    if (mPhotos) mPhotos->removeAll();
}
