// The application delegate's commands on the library window: alert sheets,
// the album and photo dumps, showing the library folder, the web pages of
// the program and its help book's keyboard shortcuts, the hidden
// preferences, the professional application's media browser item, and the
// question whether places may be looked up.
#include "app/AppController.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/PeopleViewHost.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/StringUtil.h"
#include "Utils/TestingNibs.h"
#include "app/LensorBrowser.h"
#include "Location/LocationController.h"
#include "model/KRSelectionList.h"
#include "ui/controls/KRViewController.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSHelpManager.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/Alerts.h"

#include <memory>

Ref<NSAlert> AppController::runAlertSheetOnWindow(NSWindow *window, const Ref<NSString> &title,
                                                  const Ref<NSString> &message, const Ref<NSString> &defaultButton)
{
    if (!window)
        return nullptr;
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(title);
    alert->addButtonWithTitle(defaultButton ? defaultButton : StringUtil::localizedString("OK"_ns));
    // The message is shown as it stands, never taken as a format.
    alert->setInformativeText(message);
    alert->beginSheetModalForWindow(window, [](NSInteger) {});
    return alert;
}

Ref<NSAlert> AppController::runAlertSheetWithTitle(const Ref<NSString> &title, const Ref<NSString> &message,
                                                   const Ref<NSString> &defaultButton)
{
    ArchiveDocument *document = archiveDocument();
    return runAlertSheetOnWindow(document ? document->window() : nullptr, title, message, defaultButton);
}

void AppController::_dumpAlbumsToConsole(const id &)
{
    ArchiveDocument *document = archiveDocument();
    if (auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr)
        manager->dumpAlbumsToConsole();
}

void AppController::_dumpSelectedPhotos(const id &)
{
    ArchiveDocument *document = archiveDocument();
    ArchiveController *controller = document ? document->controller() : nullptr;
    if (!controller)
        return;
    for (KRPhotoInfo *photo : controller->selectedPhotos())
        if (photo)
            photo->dump();
}

namespace {

// What the library window's current mode has selected (nothing without one).
std::unique_ptr<KRSelectionList> windowSelection(ArchiveDocument *document)
{
    ArchiveController *controller = document ? document->controller() : nullptr;
    KRViewController *display = controller ? controller->currentDisplay() : nullptr;
    return std::unique_ptr<KRSelectionList>(display ? display->retrieveSelection() : nullptr);
}

}  // namespace

void AppController::_clearEventLocations(const id &)
{
    ArchiveDocument *document = archiveDocument();
    if (!document || !document->controller())
        return;
    LocationController::sharedLocationController()->clearLocationForSelection(windowSelection(document).get());
    NSNotificationCenter::defaultCenter()->postNotificationName("LocationInfoBulkChange"_ns, nullptr);
}

void AppController::_reverseGeocodeEvent(const id &)
{
    if (auto selection = windowSelection(archiveDocument()))
        LocationController::sharedLocationController()->reverseGeocodeSelection(selection.get());
}

void AppController::toggleSourceList(const id &)
{
    ArchiveDocument *document = archiveDocument();
    if (ArchiveController *controller = document ? document->controller() : nullptr)
        controller->setAlbumViewHidden(!controller->isAlbumViewHidden());
}

void AppController::showThreePanelFaceView(const id &)
{
    ArchiveDocument *document = archiveDocument();
    ArchiveController *controller = document ? document->controller() : nullptr;
    auto *people = controller ? dynamic_cast<KRPeopleModeHost *>(controller->peopleViewController()) : nullptr;
    if (!people)
        return;
    if (KRPeopleNamingHost *naming = people->peopleNamingHost())
        naming->populateWithEvents(nullptr, document->db(), nullptr);
    people->setCurrentMain(1);
    controller->switchToPeopleView();
    controller->updateStatus();
}

void AppController::_editTestEnhanceForZentaScript(const id &)
{
    ArchiveDocument *document = archiveDocument();
    if (ArchiveController *controller = document ? document->controller() : nullptr)
        controller->enhanceForZentaScript();
}

void AppController::revealCurrentLibrary(const id &)
{
    ArchiveDocument *document = archiveDocument();
    ImageDB *db = document ? document->db() : nullptr;
    Ref<NSString> root = db ? db->root() : nullptr;
    if (!root || root->length() == 0)
        return;
    NSWorkspace::sharedWorkspace()->openFile(root->stringByDeletingLastPathComponent());
}

void AppController::_hiddenPreferences(const id &)
{
    if (!mHiddenPreferencesWindow)
        TestingNibs::singleton()->loadHiddenPrefsWithOwner(Ref<NSObject>(this));
    if (mHiddenPreferencesWindow)
        mHiddenPreferencesWindow->makeKeyAndOrderFront(nullptr);
}

void AppController::goToURLWithAppName(const Ref<NSString> &format)
{
    if (!format)
        return;
    const Ref<NSString> name = StringUtil::localizedString("AppName"_ns)->lowercaseString();
    NSWorkspace::sharedWorkspace()->openURL(NSString::stringWithFormat(format, name));
}

void AppController::goToCustomerServiceSite(const id &)
{
    if (Ref<NSString> url = NSBundle::mainBundle()->lookUpLocalizedString("WebCustomerServiceURL"_ns, nullptr))
        NSWorkspace::sharedWorkspace()->openURL(url);
}

void AppController::showKeyboardShortcuts(const id &)
{
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    Ref<NSString> anchor = bundle->lookUpLocalizedString("HelpKeyboardAnchor"_ns, "Application"_ns);
    Ref<NSString> book = bundle->lookUpLocalizedString("CFBundleHelpBookName"_ns, "InfoPlist"_ns);
    NSHelpManager::sharedHelpManager()->openHelpAnchor(anchor, book);
}

namespace {
const char *const kReverseLookupDidEnd = "_handleReverseLookupApproval:returnCode:contextInfo:";
}  // namespace

void AppController::_requestReverseLookupApproval()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->objectForKey("GeocodeLookupPreference"_ns) && defaults->integerForKey("GeocodeLookupPreference"_ns) != 1)
        return;
    ArchiveDocument *document = archiveDocument();
    NSWindow *window = document ? document->window() : nullptr;
    if (!window)
        return;  // no library window to ask in
    OptionAlert::beginOptionAlertInWindow(window, StringUtil::localizedString("ReverseGeocodePreferenceTitle"_ns),
                                          StringUtil::localizedString("ReverseGeocodePreferenceMessage"_ns), nullptr,
                                          StringUtil::localizedString("Yes"_ns), StringUtil::localizedString("No"_ns),
                                          this, SEL(kReverseLookupDidEnd), nullptr, "OptionAlert_TrashFlagged"_ns);
}

void AppController::_handleReverseLookupApproval(OptionAlert *alert, NSInteger returnCode)
{
    if (alert)
        alert->close();
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (returnCode == 1) {
        defaults->setInteger(2, "GeocodeLookupPreference"_ns);
        defaults->synchronize();
        ArchiveDocument *document = archiveDocument();
        if (auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr)
            manager->reverseGeocodeAlbums();
    } else if (returnCode == 0) {
        defaults->setInteger(0, "GeocodeLookupPreference"_ns);
        defaults->synchronize();
    }
}

void AppController::modalDidEnd(SEL didEndSelector, NSObject *, NSInteger returnCode, void *contextInfo)
{
    if (didEndSelector == SEL(kReverseLookupDidEnd))
        _handleReverseLookupApproval(static_cast<OptionAlert *>(contextInfo), returnCode);
}

namespace {

// The professional application's first library, when it is a file.
bool HasLensorLibrary()
{
    Ref<NSDictionary> domain = NSUserDefaults::standardUserDefaults()->persistentDomainForName("vnd.zenta.Tamix"_ns);
    auto libraries = domain ? kr_cast<NSArray>(domain->objectForKey("LensorLibraries"_ns)) : nullptr;
    auto first = libraries && libraries->count() > 0 ? kr_cast<NSString>(libraries->objectAtIndex(0)) : nullptr;
    Ref<NSURL> url = first ? NSURL::URLWithString(first) : nullptr;
    Ref<NSString> path = url ? url->path() : nullptr;
    if (!path || path->length() == 0)
        return false;
    bool folder = false;
    return NSFileManager::defaultManager()->fileExistsAtPath(path->stringByExpandingTildeInPath(), &folder) && !folder;
}

}  // namespace

void AppController::addMediaBrowserIfWeHaveLensor()
{
    if (!HasLensorLibrary())
        return;
    NSMenu *mainMenu = NSApp ? NSApp->mainMenu() : nullptr;
    NSMenuItem *top = mainMenu ? mainMenu->itemWithTag(100) : nullptr;
    NSMenu *menu = top ? top->submenu() : nullptr;
    if (!menu)
        return;
    Ref<NSArray> items = menu->itemArray();
    for (NSUInteger i = 0; items && i < items->count(); ++i) {
        auto *item = kr_cast<NSMenuItem>(items->objectAtIndex(i).get());
        if (!item || item->target() || item->action() != SEL("importFiles:"))
            continue;
        auto browser = makeRef<NSMenuItem>(StringUtil::localizedString("MediaBrowser"_ns), SEL("mediaBrowserForLensor:"),
                                           ""_ns);
        browser->setTarget(this);
        menu->insertItem(browser, NSInteger(i) + 1);
        return;
    }
}

void AppController::mediaBrowserForLensor(const id &)
{
    if (LensorBrowser::isLensorBrowserVisible())
        LensorBrowser::hideLensorBrowser();
    else
        LensorBrowser::showLensorBrowser();
}
