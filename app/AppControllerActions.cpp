// The application delegate's menu actions and services: the diagnostic
// toggles of debug defaults, the per-event cache, the shared operation
// queue, the background-colour default upgrade, the view dump and the
// thumbnail cache panel. In this tool no menu item aimed at the delegate is
// enabled.
#include "app/AppController.h"

#include "DB/ImageDB.h"
#include "Import/ICController.h"
#include "Import/Views/ImportPhotoViewer.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSBundle.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "platform/Foundation/NSRunLoop.h"
#include "Utils/PreferenceKeys.h"
#include "images/ThumbnailManager.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSOperation.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"

#include <cstdio>
#include <string>

namespace {

enum class ToggleKind {
    Integer,           // 1 when the value is 0, else 0
    IntegerRedisplay,  // the same, then the library window is redrawn
    Bool,              // the negation
    BoolRedisplay,
    Flag,              // through PreferenceKeys, absent = NO
};

struct Toggle {
    const char *action;
    const char *key;
    ToggleKind kind;
};

constexpr Toggle kToggles[] = {
    {"_editToggleBackgroundRender:", "EditRenderFGPref", ToggleKind::Integer},
    {"_editToggleShowFaces:", "EditShowFacesPref", ToggleKind::Integer},
    {"_editToggleShowBlemishPoints:", "EditShowBlemishPointsPref", ToggleKind::Integer},
    {"_editToggleShowDebugInfo:", "EditShowDebugInfoPref", ToggleKind::Integer},
    {"_editToggleUseV1Saturation:", "EditUseV1SaturationPref", ToggleKind::Integer},
    {"_editToggleUseV1HighlightShadows:", "EditUseV1HighlightShadowsPref", ToggleKind::Integer},
    {"_editToggleAnimationSpeed:", "EditToggleAnimationSpeedPref", ToggleKind::Integer},
    {"_toggleReportEditsAndRotations:", "ToggleReportEditsAndRotationPref", ToggleKind::Integer},
    {"_toggleUseTouchesForCrop:", "DontUseTouchesForCrop", ToggleKind::Integer},
    {"_importToggleIgnoreFonixaImport:", "ImportIgnoreFonixaPref", ToggleKind::Integer},
    {"toggleCountLocation:", "CountLocationPref", ToggleKind::IntegerRedisplay},
    {"toggleLocationInEventView:", "LocationsInEventView", ToggleKind::Bool},
    {"_toggleDontSkinTestDetect:", "DontSkinTestDetect", ToggleKind::Bool},
    {"togglePreReflectionEventView:", "show reflection", ToggleKind::BoolRedisplay},
    {"oneClickSet:", "OneClickSet", ToggleKind::BoolRedisplay},
    {"toggleBlackEventView:", "black event", ToggleKind::BoolRedisplay},
    {"showRejectedInThreePanelFaceView:", "3PanelHasRejects", ToggleKind::Flag},
};

constexpr float kOldBackgroundReds[] = {0.90234375f, 0.85f};

Ref<NSMutableDictionary> &eventCache() {
    static Ref<NSMutableDictionary> cache = NSMutableDictionary::dictionary();
    return cache;
}
NSTimeInterval gEventCacheTimestamp = -1;

Ref<NSOperationQueue> &operationQueue() {
    static Ref<NSOperationQueue> queue;
    return queue;
}

int gDumpDepth = 0;

// The red component of the first archived background colour; negative when
// there is none.
float firstBackgroundRed() {
    auto data = kr_cast<NSData>(NSUserDefaults::standardUserDefaults()->objectForKey("BackgroundColors"_ns));
    if (!data) return -1;
    try {
        auto colours = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
        auto first = colours && colours->count() > 0 ? kr_cast<NSColor>(colours->objectAtIndex(0)) : nullptr;
        auto rgb = first ? first->colorUsingColorSpaceName(Ref<NSString>(NSCalibratedRGBColorSpace)) : nullptr;
        return rgb ? float(rgb->redComponent()) : -1;
    } catch (...) {
        return -1;  // a damaged archive is left alone
    }
}

}  // namespace

void AppController::registerActionMethods(NSClass &cls)
{
    cls.addMethod("_doLibraryCheck:", &AppController::_doLibraryCheck);
    cls.addMethod("_doLibraryCheckVerbose:", &AppController::_doLibraryCheckVerbose);
    cls.addMethod("_doLibraryCheckAndScan:", &AppController::_doLibraryCheckAndScan);
    cls.addMethod("_doLibraryScan:", &AppController::_doLibraryScan);
    cls.addMethod("_doUpgradeAutosplit:", &AppController::_doUpgradeAutosplit);
    cls.addMethod("switchLibraries:", &AppController::switchLibraries);
    cls.addMethod("checkForUpgrades:", &AppController::checkForUpgrades);
    cls.addMethod("_toggleEnhancedMapViewMode:", &AppController::_toggleEnhancedMapViewMode);
    cls.addMethod("hiddenPrefsChanged:", &AppController::hiddenPrefsChanged);
    cls.addMethod("doSetHotPlugAction:", &AppController::doSetHotPlugAction);
    cls.addMethod("dontSetHotPlugAction:", &AppController::dontSetHotPlugAction);
    cls.addMethod("askLater:", &AppController::askLater);
    cls.addMethod("_dumpAlbumsToConsole:", &AppController::_dumpAlbumsToConsole);
    cls.addMethod("_hiddenPreferences:", &AppController::_hiddenPreferences);
    cls.addMethod("mediaBrowserForLensor:", &AppController::mediaBrowserForLensor);
    cls.addMethod("setHiddenPrefsPanel:", &AppController::setHiddenPrefsPanel);
    cls.addMethod("_dumpSelectedPhotos:", &AppController::_dumpSelectedPhotos);
    cls.addMethod("_doRunFaceDetectionAndCorrelation:", &AppController::_doRunFaceDetectionAndCorrelation);
    cls.addMethod("_doRunFaceCorrelation:", &AppController::_doRunFaceCorrelation);
    cls.addMethod("_doRunFaceDetectionAndCorrelationOnSelection:",
                  &AppController::_doRunFaceDetectionAndCorrelationOnSelection);
    cls.addMethod("_toggleSuspendFaceDetection:", &AppController::_toggleSuspendFaceDetection);
    cls.addMethod("revealCurrentLibrary:", &AppController::revealCurrentLibrary);
    cls.addMethod("toggleSourceList:", &AppController::toggleSourceList);
    cls.addMethod("showThreePanelFaceView:", &AppController::showThreePanelFaceView);
    cls.addMethod("_editTestEnhanceForZentaScript:", &AppController::_editTestEnhanceForZentaScript);
    cls.addMethod("_clearEventLocations:", &AppController::_clearEventLocations);
    cls.addMethod("_reverseGeocodeEvent:", &AppController::_reverseGeocodeEvent);
    cls.addMethod("goToCustomerServiceSite:", &AppController::goToCustomerServiceSite);
    cls.addMethod("showKeyboardShortcuts:", &AppController::showKeyboardShortcuts);
    for (const Toggle &toggle : kToggles) {
        const Toggle *row = &toggle;
        cls.addMethod(SEL(toggle.action), [row](NSObject *self, const id &, const id &) -> id {
            if (auto *controller = dynamic_cast<AppController *>(self))
                controller->toggleDefault(row->key, int(row->kind));
            return nullptr;
        });
    }
}

std::vector<std::string> AppController::toggleActions()
{
    std::vector<std::string> actions;
    for (const Toggle &toggle : kToggles)
        actions.emplace_back(toggle.action);
    return actions;
}

void AppController::toggleDefault(const char *keyText, int kindValue)
{
    const auto kind = ToggleKind(kindValue);
    const Ref<NSString> key = NSSTR(keyText);
    auto defaults = NSUserDefaults::standardUserDefaults();
    switch (kind) {
    case ToggleKind::Integer:
    case ToggleKind::IntegerRedisplay: defaults->setInteger(defaults->integerForKey(key) == 0 ? 1 : 0, key); break;
    case ToggleKind::Bool:
    case ToggleKind::BoolRedisplay: defaults->setBool(!defaults->boolForKey(key), key); break;
    case ToggleKind::Flag: PreferenceKeys::setFlagWithKey(key, !PreferenceKeys::flagWithKey(key, false)); break;
    }
    defaults->synchronize();
    if (kind == ToggleKind::IntegerRedisplay || kind == ToggleKind::BoolRedisplay)
        if (ArchiveDocument *document = archiveDocument())
            if (NSWindow *window = document->window())
                window->display();
}

bool AppController::validateMenuItem(NSMenuItem *item)
{
    return !(item && item->target() == this);
}

NSMutableDictionary *AppController::vmiCache()
{
    NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
    const NSTimeInterval timestamp = event ? event->timestamp() : 0;
    if (timestamp != gEventCacheTimestamp) {
        eventCache()->removeAllObjects();
        gEventCacheTimestamp = timestamp;
    }
    return eventCache().get();
}

NSOperationQueue *AppController::sharedOperationQueue()
{
    if (!operationQueue())
        operationQueue() = makeRef<NSOperationQueue>();
    return operationQueue().get();
}

void AppController::_checkUpdateToNewBackgroundColorDefault()
{
    if (PreferenceKeys::flagWithKey("BackgroundUpgradeV8"_ns, false))
        return;
    const float red = firstBackgroundRed();
    for (float old : kOldBackgroundReds) {
        if (red != old)
            continue;
        NSUserDefaults::standardUserDefaults()->setObject(PreferenceKeys::defaultBackgroundColorData(),
                                                          "BackgroundColors"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
        break;
    }
    PreferenceKeys::setFlagWithKey("BackgroundUpgradeV8"_ns, true);
}

void AppController::_thumbCacheStats(const id &)
{
    ThumbnailManager::openThumbCacheStatsPanel();
}

void AppController::_dumpViewHierarchy(const id &)
{
    gDumpDepth = 0;
    NSWindow *window = NSApp ? NSApp->mainWindow() : nullptr;
    if (window && window->contentView())
        _dumpView(window->contentView());
}

void AppController::_dumpView(NSView *view)
{
    if (!view)
        return;
    const std::string tabs(size_t(gDumpDepth), '\t');
    const NSRect frame = view->frame();
    const Ref<NSString> text = view->description();
    // The description is an argument, never the format.
    std::printf("%s%s frame:%0.0f %0.0f %0.0f %0.0f resize:0x%x hidden: %d\n", tabs.c_str(),
                text ? text->UTF8String().c_str() : "", double(frame.origin.x), double(frame.origin.y),
                double(frame.size.width), double(frame.size.height), view->autoresizingMask(),
                int(view->isHidden()));
    ++gDumpDepth;
    Ref<NSArray> subviews = view->subviews();
    for (NSUInteger i = 0; subviews && i < subviews->count(); ++i)
        _dumpView(kr_cast<NSView>(subviews->objectAtIndex(i)).get());
    --gDumpDepth;
}

Ref<NSAlert> AppController::confirmSwitchFromRoot(const Ref<NSString> &oldRoot, const Ref<NSString> &newRoot)
{
    ArchiveDocument *document = archiveDocument();
    NSWindow *window = document ? document->window() : nullptr;
    if (!window || !newRoot)
        return nullptr;
    // The library names are the format's arguments, never part of the format.
    const Ref<NSString> format = StringUtil::localizedString("SwitchLibrariesMessage"_ns);
    const Ref<NSString> oldName = oldRoot ? oldRoot->lastPathComponent() : ""_ns;
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(
        StringUtil::localizedString("SwitchLibraries"_ns), StringUtil::localizedString("Relaunch"_ns),
        StringUtil::localizedString("Cancel"_ns), nullptr,
        NSString::stringWithFormat(format, oldName, newRoot->lastPathComponent()));
    Ref<AppController> self(this);
    Ref<NSString> context = newRoot;
    alert->beginSheetModalForWindow(window, [self, context](NSInteger code) { self->alertSheetDidEnd(code, context); });
    return alert;
}

void AppController::alertSheetDidEnd(NSInteger returnCode, const Ref<NSString> &newRoot)
{
    if (returnCode == NSAlertDefaultReturn)
        relaunch(newRoot);
}

namespace {
ImageDB *windowStore(const AppController *controller)
{
    ArchiveDocument *document = controller->archiveDocument();
    return document ? document->db() : nullptr;
}
}  // namespace

void AppController::_doLibraryCheck(const id &)
{
    if (ImageDB *db = windowStore(this))
        db->checkVerbose(false);
}

void AppController::_doLibraryCheckVerbose(const id &)
{
    if (ImageDB *db = windowStore(this))
        db->checkVerbose(true);
}

void AppController::_doLibraryCheckAndScan(const id &)
{
    if (ImageDB *db = windowStore(this)) {
        db->checkVerbose(false);
        db->scan();
    }
}

void AppController::_doLibraryScan(const id &)
{
    if (ImageDB *db = windowStore(this))
        db->scan();
}

void AppController::_doUpgradeAutosplit(const id &)
{
    if (ImageDB *db = windowStore(this))
        db->_doUpgradeAutoSplit();
}

void AppController::switchLibraries(const id &)
{
    LibraryFinder::libraryFinderForMissingLibrary(false, true);
}

void AppController::relaunch()
{
    ArchiveDocument *document = archiveDocument();
    relaunch(document ? document->rootNoPackaging() : nullptr);
}

void AppController::hiddenPrefsChanged(const id &)
{
    NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
}

void AppController::setLoadingString(const Ref<NSString> &text)
{
    if (ImportPhotoViewer *viewer = mainPhotoViewer())
        viewer->setLoadingString(text);
}

// The application handles the request when the current event is done.
void AppController::_sendOpenZentaEvent()
{
    KRPerformOnMainThread(
        [] {
            if (NSApp)
                NSApp->_handleAEOpen();
        },
        false);
}

// ---- The camera hot-plug question

namespace {

struct HotPlugButton {
    const char *titleKey;
    const char *action;
    NSRect frame;
};
constexpr HotPlugButton kHotPlugButtons[] = {
    {"HotPlugDontAsk", "dontSetHotPlugAction:", {{20, 16}, {120, 28}}},
    {"HotPlugAskLater", "askLater:", {{200, 16}, {100, 28}}},
    {"HotPlugUseKestro", "doSetHotPlugAction:", {{310, 16}, {110, 28}}},
};

// The layout "HotPlug": the question above its three buttons, connected to
// the owner, which is the panel's delegate.
Ref<NSPanel> HotPlugPanelLayout(AppController *owner)
{
    auto panel = makeRef<NSPanel>(NSMakeRect(200, 300, 440, 130), NSTitledWindowMask | NSClosableWindowMask,
                                  NSBackingStoreBuffered, false);
    panel->setTitle(StringUtil::localizedString("HotPlugTitle"_ns));
    Ref<NSTextField> question = NSTextField::labelWithString(StringUtil::localizedString("HotPlugQuestion"_ns));
    question->setFrame(NSMakeRect(20, 60, 400, 50));
    panel->contentView()->addSubview(question);
    for (const HotPlugButton &b : kHotPlugButtons) {
        auto button = makeRef<NSButton>(b.frame);
        button->setTitle(StringUtil::localizedString(NSSTR(b.titleKey)));
        button->setTarget(owner);
        button->setAction(SEL(b.action));
        panel->contentView()->addSubview(button);
    }
    panel->setDelegate(owner);
    return panel;
}

}  // namespace

NSPanel *AppController::defaultPanel()
{
    if (!mDefaultPanel)
        mDefaultPanel = HotPlugPanelLayout(this);
    return mDefaultPanel.get();
}

void AppController::endHotPlugQuestion()
{
    if (NSApp)
        NSApp->stopModal();
    if (mDefaultPanel)
        mDefaultPanel->close();
}

void AppController::doSetHotPlugAction(const id &)
{
    endHotPlugQuestion();
    if (Ref<NSBundle> bundle = NSBundle::mainBundle())
        ICController::setHotPlugAction(bundle->bundlePath());
}

void AppController::dontSetHotPlugAction(const id &)
{
    endHotPlugQuestion();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("NO"_ns, "AskHotPlugAction"_ns);  // the registered form: the text YES or NO
    defaults->synchronize();
}

void AppController::askLater(const id &) { endHotPlugQuestion(); }

void AppController::windowWillClose(NSNotification *)
{
    if (NSApp)
        NSApp->stopModal();
}
