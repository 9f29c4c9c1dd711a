// The export panel.
#include "Export/ExportController.h"

#include "Export/ExportDiskSpace.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSBox.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <thread>

KR_DEFINE_CLASS(ExportController, NSObject)
KR_METHODS(ExportController) {
    cls.addMethod("export:", &ExportController::exportAction);
    cls.addMethod("cancel:", &ExportController::cancel);
    cls.addMethod("_exportProgress:", &ExportController::_exportProgress);
    cls.addMethod("finishExport", &ExportController::finishExport);
    cls.addMethod("cancelExport", &ExportController::cancelExport);
}

namespace {

// The panel's layout, in points.
constexpr NSRect kWindowFrame{{200, 200}, {560, 420}};
constexpr NSRect kTabFrame{{12, 52}, {536, 356}};
constexpr NSRect kCountFrame{{20, 16}, {260, 20}};
constexpr NSRect kCancelFrame{{360, 12}, {90, 28}};
constexpr NSRect kExportFrame{{458, 12}, {90, 28}};
constexpr NSSize kMinimumSize{420, 240};
constexpr NSInteger kModalPanelLevel = 8;  // one below the modal-panel level

const Ref<NSString> kExporterKey = "Exporter"_ns;
// The one plug-in with a panel of its own.
const Ref<NSString> kSlideshowExporter = "XylaraSlideshow"_ns;

bool isSlideshow(ExportPluginProtocol *plugin) { return plugin && plugin->name()->isEqualToString(kSlideshowExporter); }

Ref<NSButton> pushButton(const Ref<NSString> &title, NSRect frame, NSObject *target, const char *action) {
    auto button = makeRef<NSButton>(frame);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(SEL(action));
    return button;
}

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

void showAlert(const Ref<NSString> &title, const Ref<NSString> &message, const Ref<NSString> &button,
               NSAlertStyle style) {
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(title);
    alert->setInformativeText(message);
    if (button) alert->addButtonWithTitle(button);
    alert->setAlertStyle(style);
    alert->runModal();
}

}  // namespace

ExportController::ExportController(ExportMgr *host) : mExportMgr(host ? host : ExportMgr::exportMgr()) {}

// -- What the host forwards from its plug-ins

ExportController *ExportMgr::exportController() {
    if (!mExportController) mExportController = makeRef<ExportController>(this);
    return mExportController.get();
}

void ExportMgr::setExportController(ExportController *controller) {
    mExportController = Ref<ExportController>(controller);
}

NSWindow *ExportMgr::window() { return exportController()->window(); }
void ExportMgr::enableControls() { exportController()->enableControls(); }
void ExportMgr::disableControls() { exportController()->disableControls(); }
Ref<NSString> ExportMgr::directoryPath() { return exportController()->directoryPath(); }
void ExportMgr::startExport() { exportController()->startExport(nullptr); }
void ExportMgr::clickExport() { exportController()->exportAction(nullptr); }
void ExportMgr::cancelExport() { exportController()->cancelExport(); }
void ExportMgr::cancelExportBeforeBeginning() { exportController()->cancel(nullptr); }

ExportController::~ExportController() {
    stopTimer();
    joinExportThread();
}

void ExportController::joinExportThread() {
    if (mExportThread.joinable()) mExportThread.join();
}

void ExportController::forgetPlugins() {
    if (mExportThread.joinable() && mExportingPlugin) mExportingPlugin->cancelExport();
    joinExportThread();
    stopTimer();
    // The tabs show the plug-ins' views: they go with them, choosing no
    // other plug-in on the way.
    if (mExportView) {
        mExportView->setDelegate(nullptr);
        while (mExportView->numberOfTabViewItems() > 0)
            mExportView->removeTabViewItem(mExportView->tabViewItemAtIndex(0));
        mExportView->setDelegate(this);
    }
    mExportingPlugin = nullptr;
    mCurrentPluginRec = nullptr;
}

void ExportController::loadPanel() {
    mWindow = makeRef<NSWindow>(kWindowFrame, NSTitledWindowMask, NSBackingStoreBuffered, false);
    mExportPanelNibObjects = NSMutableArray::arrayWithObjects(mWindow);
    mWindow->setTitle(text("ExportPanelTitle"));
    mWindow->setMinSize(kMinimumSize);
    mExportView = makeRef<NSTabView>(kTabFrame);
    mExportView->setDelegate(this);
    mExportView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    mImageCount = makeRef<NSTextField>(kCountFrame);
    mImageCount->setEditable(false);
    mImageCount->setBezeled(false);
    mImageCount->setBordered(false);
    mImageCount->setDrawsBackground(false);
    mCancelButton = pushButton(text("Cancel"), kCancelFrame, this, "cancel:");
    mExportButton = pushButton(text("ExportButton"), kExportFrame, this, "export:");
    mCancelButton->setAutoresizingMask(NSViewMinXMargin);
    mExportButton->setAutoresizingMask(NSViewMinXMargin);
    for (NSView *v : {static_cast<NSView *>(mExportView.get()), static_cast<NSView *>(mImageCount.get()),
                      static_cast<NSView *>(mCancelButton.get()), static_cast<NSView *>(mExportButton.get())})
        mWindow->contentView()->addSubview(v);
    awakeFromNib();
}

void ExportController::awakeFromNib() {
    mExportMgr->setExportController(this);
    mExportMgr->updateDocumentSelection();
    mExportMgr->scanForExporters();
    mCurrentPluginHandlesMovies = true;
    for (size_t i = 0; i < mExportMgr->count(); ++i) {
        ExportMgrRec *rec = mExportMgr->recAtIndex(i);
        ExportPluginProtocol *plugin = rec->exportPlugin();
        NSView *view = rec->view();
        auto *box = dynamic_cast<ExportPluginBoxProtocol *>(view);
        if (!plugin || !box) {
            NSLog("View not wrapped in an ExportPluginBox (Export/ExportController line 75)");
            return;
        }
        auto item = makeRef<NSTabViewItem>(NSNumber::numberWithInteger(NSInteger(i)));
        item->setLabel(box->title());
        if (auto frame = kr_cast<NSBox>(Ref<NSView>(view))) {
            frame->setBorderType(NSNoBorder);
            frame->setTitlePosition(NSNoTitle);
        }
        item->setView(view);
        item->setInitialFirstResponder(plugin->firstView());
        mExportView->addTabViewItem(item);
    }
}

void ExportController::show() {
    Ref<NSString> last = NSUserDefaults::standardUserDefaults()->stringForKey(kExporterKey);
    if (!mWindow) loadPanel();
    if (mExportMgr->count() == 0) {
        showAlert(text("ECNoPlugins"), ""_ns, nullptr, NSInformationalAlertStyle);
        return;
    }
    mExportMgr->updateDocumentSelection();
    _updateImageCount();
    NSTabViewItem *chosen = mExportView->numberOfTabViewItems() > 0 ? mExportView->tabViewItemAtIndex(0) : nullptr;
    for (NSInteger i = 0; last && i < mExportView->numberOfTabViewItems(); ++i) {
        ExportMgrRec *rec = recOfItem(mExportView->tabViewItemAtIndex(i));
        ExportPluginProtocol *plugin = rec ? rec->exportPlugin() : nullptr;
        if (plugin && plugin->name()->isEqualToString(last)) {
            chosen = mExportView->tabViewItemAtIndex(i);
            break;
        }
    }
    if (chosen) {
        mExportView->selectTabViewItem(chosen);
        tabViewWillSelectTabViewItem(mExportView.get(), chosen);
        tabViewDidSelectTabViewItem(mExportView.get(), chosen);
    }
    // The panel opens in the middle of the screen, at the size its plug-in gave it.
    mWindow->center();
    NSApp->runModalForWindow(mWindow.get());
}

ExportMgrRec *ExportController::recOfItem(NSTabViewItem *item) const {
    auto number = item ? kr_cast<NSNumber>(item->identifier()) : nullptr;
    return number ? mExportMgr->recAtIndex(size_t(number->intValue())) : nullptr;
}

void ExportController::setCurrentPluginRec(ExportMgrRec *rec) {
    if (rec == mCurrentPluginRec) return;
    mCurrentPluginRec = rec;
    ExportPluginProtocol *plugin = rec ? rec->exportPlugin() : nullptr;
    mCurrentPluginHandlesMovies = plugin && plugin->handlesMovieFiles();
    mExportMgr->setCurrentPluginHandlesMovies(mCurrentPluginHandlesMovies);
    _updateImageCount();
}

void ExportController::_updateImageCount() {
    if (mImageCount)
        mImageCount->setStringValue(StringUtil::localizedCountString(this, "ExportPhoto"_ns, mExportMgr->imageCount()));
}

void ExportController::enableControls() {
    if (mExportButton) mExportButton->setEnabled(mExportMgr->imageCount() > 0);
}

void ExportController::disableControls() {
    if (mExportButton) mExportButton->setEnabled(false);
}

void ExportController::tabViewWillSelectTabViewItem(NSTabView *, NSTabViewItem *item) {
    ExportMgrRec *rec = recOfItem(item);
    ExportPluginProtocol *old = currentPlugin(), *plugin = rec ? rec->exportPlugin() : nullptr;
    if (!plugin) return;
    if (old != plugin) {
        if (mCurrentPluginRec) mCurrentPluginRec->rememberViewSize();
        if (old) old->viewWillBeDeactivated();
        setCurrentPluginRec(rec);
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(plugin->name(), kExporterKey);
        defaults->synchronize();
    }
    if (isSlideshow(plugin))
        plugin->setupExportPanel();
    else if (isSlideshow(old))
        old->cleanupExportPanel();
    enableControls();
    plugin->viewWillBeActivated();
}

void ExportController::tabViewDidSelectTabViewItem(NSTabView *, NSTabViewItem *item) {
    _resizeExporterToFitView(item);
    if (item && item->initialFirstResponder()) mWindow->makeFirstResponder(item->initialFirstResponder());
}

void ExportController::_resizeExporterToFitView(NSTabViewItem *item) {
    ExportMgrRec *rec = recOfItem(item);
    NSView *view = item ? item->view() : nullptr;
    if (!rec || !view || !mWindow) return;
    const NSRect f = mWindow->frame(), c = mExportView->contentRect();
    const NSSize s = rec->viewSize(), m = mWindow->minSize();
    const CGFloat width = std::max(s.width - c.size.width + f.size.width, m.width);
    const CGFloat d = s.height - c.size.height;
    CGFloat height = f.size.height + d, e = 0;
    if (height < m.height) {
        e = m.height - height;
        height = m.height;
    }
    Ref<NSView> keep(view);
    Ref<NSView> superview(view->superview());
    view->removeFromSuperview();
    mWindow->setFrame(NSMakeRect(f.origin.x, f.origin.y - d - e, width, height), true, true);
    if (superview) superview->addSubview(view);
}

bool ExportController::destinationIsFolder() {
    ExportPluginProtocol *plugin = currentPlugin();
    if (!plugin) return false;
    const bool single = plugin->treatSingleSelectionDifferently();
    Ref<NSString> type = plugin->requiredFileType();
    return (!single && (!type || type->length() == 0)) || (single && mExportMgr->imageCount() > 1);
}

void ExportController::exportAction(const id &) {
    ExportPluginProtocol *plugin = currentPlugin();
    if (!plugin || !mExportButton || !mExportButton->isEnabled()) return;
    if (isSlideshow(plugin)) {
        if (mCurrentPluginRec) mCurrentPluginRec->rememberViewSize();
        NSApp->abortModal();
        closePanel();
        plugin->_loadSaveToPanel();
        return;
    }
    Ref<NSString> start = plugin->defaultDirectory();
    if (!plugin->wantsDestinationPrompt()) {
        if (Ref<NSString> path = plugin->getDestinationPath()) {
            mDirectoryPath = path;
            plugin->startExport(path);
        }
        return;
    }
    Ref<ExportController> self(this);
    auto didEnd = [self](NSInteger code) { self->_openPanelDidEnd(code); };
    if (destinationIsFolder()) {
        auto open = NSOpenPanel::openPanel();
        open->setTitle(text("ExportDestination"));
        open->setPrompt(text("OK"));
        open->setAllowsMultipleSelection(false);
        open->setCanChooseFiles(false);
        open->setCanChooseDirectories(true);
        open->setCanCreateDirectories(true);
        open->setDelegate(this);
        open->setMessage(text("ExportTo"));
        mWindow->setLevel(kModalPanelLevel);
        open->setLevel(kModalPanelLevel);
        mDestinationPanel = open;
        open->beginSheetForDirectory(start, nullptr, mWindow.get(), didEnd);
    } else {
        auto save = NSSavePanel::savePanel();
        save->setTitle(text("ExportDestination"));
        save->setPrompt(text("OK"));
        save->setDelegate(this);
        Ref<NSString> type = plugin->requiredFileType();
        if (type && type->length() > 0) save->setAllowedFileTypes(NSArray::arrayWithObject(type));
        mDestinationPanel = save;
        save->beginSheetForDirectory(start, plugin->defaultFileName(), mWindow.get(), didEnd);
    }
}

void ExportController::_openPanelDidEnd(NSInteger returnCode) {
    mDestinationPanel = nullptr;
    if (returnCode != 1) return;
    if (ExportPluginProtocol *plugin = currentPlugin()) plugin->startExport(mDirectoryPath);
}

Ref<NSString> ExportController::panelUserEnteredFilename(NSSavePanel *, NSString *filename, bool) {
    Ref<NSString> name(filename);
    return name && name->pathExtension()->length() > 0 ? name->stringByDeletingPathExtension() : name;
}

bool ExportController::panelIsValidFilename(NSSavePanel *, NSString *filename) {
    ExportPluginProtocol *plugin = currentPlugin();
    if (!filename || !plugin) return false;
    Ref<NSString> path = Ref<NSString>(filename)->stringByAbbreviatingWithTildeInPath()->stringByStandardizingPath();
    auto files = NSFileManager::defaultManager();
    if (files->fileExistsAtPath(path)) {
        mDirectoryPath = path;
        return true;
    }
    if (!destinationIsFolder()) {
        mDirectoryPath = path;
        return true;
    }
    if (!plugin->validateUserCreatedPath(path)) {
        alertNoSuchDirectory(path);
        return false;
    }
    Ref<NSString> parent = path->stringByDeletingLastPathComponent();
    if (files->fileExistsAtPath(parent)) mDirectoryPath = parent;
    return true;
}

// The texts are those of the panel's own bundle, the program's.
Ref<NSString> ExportController::noSuchDirectoryTitle(const Ref<NSString> &path) {
    return NSString::stringWithFormat(StringUtil::stringFromClass(nullptr, "ECNoSuchDirectory"_ns), path);
}

void ExportController::alertNoSuchDirectory(const Ref<NSString> &path) {
    showAlert(noSuchDirectoryTitle(path), StringUtil::stringFromClass(nullptr, "ECNoSuchDirectoryMessage"_ns),
              StringUtil::stringFromClass(nullptr, "OK"_ns), NSCriticalAlertStyle);
}

bool ExportController::filesWillFitOnDisk() {
    return ExportFilesWillFitOnDisk(mDirectoryPath, ExportNeededBytes(*mExportMgr));
}

void ExportController::startExport(const id &) {
    ExportPluginProtocol *plugin = currentPlugin();
    if (!plugin) return;
    mProgressController = makeRef<ProgressController>(mWindow.get());
    mProgressController->setCancelObject(this, SEL("cancelExport"), SEL("finishExport"));
    if (!filesWillFitOnDisk()) {
        showAlert(text("GenericWarnTitle"), text("ErrorDiskSpace"), text("BKLowResImageCancelButton"),
                  NSWarningAlertStyle);
        return;
    }
    mExportMgr->commitImageRotation();
    plugin->lockProgress();
    ExportProgressState *state = plugin->progress();
    state->indeterminate = true;
    state->cancelled = false;
    state->ended = false;
    plugin->unlockProgress();
    mCancelExport = false;
    mProgressController->start(text("ECExporting"));
    mProgressController->keepModalResponsive();
    mExportingPlugin = plugin;
    mTimer = NSTimer::timerWithTimeInterval(0.1, id(this), SEL("_exportProgress:"), nullptr, true);
    NSRunLoop::currentRunLoop()->addTimer(mTimer.get(), NSModalPanelRunLoopMode);
    joinExportThread();
    mExportThread = std::thread([this, plugin, path = mDirectoryPath] { _exportThread(plugin, path); });
}

void ExportController::_exportThread(ExportPluginProtocol *plugin, const Ref<NSString> &directoryPath) {
    plugin->performExport(directoryPath);
}

void ExportController::_exportProgress(const id &) {
    ExportPluginProtocol *plugin = mExportingPlugin;
    if (!plugin) return stopTimer();
    plugin->lockProgress();
    ExportProgressState state = *plugin->progress();
    plugin->unlockProgress();
    if (mProgressController) {
        mProgressController->setSecondaryText(state.message ? state.message : ""_ns);
        NSProgressIndicator *bar = mProgressController->progressBar();
        if (!state.indeterminate && bar) {
            bar->setMaxValue(double(state.maximum));
            bar->setDoubleValue(double(state.position));
        }
        mProgressController->setIndeterminate(state.indeterminate);
        mProgressController->keepModalResponsive();
    }
    if (!state.cancelled && !state.ended) return;
    joinExportThread();
    if (!state.cancelled) {
        if (mProgressController) mProgressController->stop();
        if (mCancelExport) {
            if (mCurrentPluginRec) mCurrentPluginRec->rememberViewSize();
            NSApp->abortModal();
            mProgressController = nullptr;
            closePanel();
        }
    } else if (mCancelExport) {
        if (mCurrentPluginRec) mCurrentPluginRec->rememberViewSize();
        NSApp->abortModal();
        mProgressController = nullptr;
    }
    stopTimer();
}

void ExportController::finishExport() {
    mCancelExport = true;
    if (ExportPluginProtocol *plugin = mExportingPlugin) {
        plugin->lockProgress();
        ExportProgressState *state = plugin->progress();
        state->message = text("ECDone");
        state->ended = true;
        state->cancelled = false;
        plugin->unlockProgress();
    }
    stopTimer();
    mExportMgr->markFilesExported();
}

void ExportController::cancelExport() {
    mCancelExport = true;
    ExportPluginProtocol *plugin = mExportingPlugin ? mExportingPlugin : currentPlugin();
    if (plugin) {
        plugin->cancelExport();
        plugin->lockProgress();
        ExportProgressState *state = plugin->progress();
        state->message = text("ECCancel");
        state->ended = true;
        state->cancelled = true;
        plugin->unlockProgress();
    }
    stopTimer();
}

void ExportController::stopTimer() {
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
}

void ExportController::cancel(const id &) {
    if (ExportPluginProtocol *plugin = currentPlugin(); isSlideshow(plugin)) plugin->cleanupExportPanel();
    if (mCurrentPluginRec) mCurrentPluginRec->rememberViewSize();
    NSApp->abortModal();
    closePanel();
}

void ExportController::closePanel() {
    if (!mWindow) return;
    const bool released = mWindow->isReleasedWhenClosed();
    mWindow->close();
    if (released) mExportPanelNibObjects = nullptr;
}

void ExportController::selectExporter(const Ref<NSString> &name) {
    for (NSInteger i = 0; mExportView && i < mExportView->numberOfTabViewItems(); ++i) {
        NSTabViewItem *item = mExportView->tabViewItemAtIndex(i);
        ExportMgrRec *rec = recOfItem(item);
        if (rec && rec->path()->lastPathComponent()->stringByDeletingPathExtension()->isEqualToString(name)) {
            mExportView->selectTabViewItem(item);
            tabViewWillSelectTabViewItem(mExportView.get(), item);
            tabViewDidSelectTabViewItem(mExportView.get(), item);
            return;
        }
    }
}
