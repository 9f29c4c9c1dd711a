#include "Upgrade/ArchiveDocument.h"
#include "Import/ICController.h"

#include "DB/DBPanels.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

KR_DEFINE_CLASS(ArchiveDocument, DBDocument)

namespace {
constexpr NSUInteger kRecentLibrariesLimit = 5;
bool gResolutionAlertShown = false;
}  // namespace

bool ArchiveDocument::initializeForUpgradeFromPath(const Ref<NSString> &root)
{
    const bool ok = setRoot(root, true);
    // A library that was not read is left as it was: nothing is saved into it.
    // The closing save and the store's state go into the committed databases
    // in one write (one flush of both files, not one each).
    if (ImageDB *store = ok ? db() : nullptr) {
        store->beginWriteTransaction();
        store->queueArchivingAsynch(false, false);
        store->saveBeforeTerminate();
        store->endTransaction();
    }
    return ok;
}

void ArchiveDocument::showMissingLibraryAlert()
{
    NSRunAlertPanel(StringUtil::localizedString("MissingArchiveErrorTitle"_ns),
                    NSString::stringWithFormat(StringUtil::localizedString("MissingArchiveError"_ns),
                                               StringUtil::localizedString("AppName"_ns)),
                    StringUtil::localizedString("Quit"_ns), nullptr, nullptr);
    retain();  // outlives the quit
    if (NSApp)
        NSApp->terminate(nullptr);
}

bool ArchiveDocument::setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums)
{
    Ref<NSString> kept = root;
    if (!kept)
        showMissingLibraryAlert();  // refused while an upgrade runs: the call goes on
    if (!mEjectObserver)
        mEjectObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "CDEjectedNotification"_ns, nullptr, [this](NSNotification *note) { _verifyRoot(note); });
    return DBDocument::setRoot(kept, rootHasSpecialAlbums);
}

ArchiveDocument::~ArchiveDocument()
{
    if (mEjectObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(mEjectObserver.get());
}

void ArchiveDocument::close()
{
    if (mEjectObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(mEjectObserver.get());
    mEjectObserver = nullptr;
    if (mWindowController)
        closeWindow();
    mMailFileManager.reset();
    mICController = nullptr;  // its device events end with it
    AsyncLocationLookupMgr::libraryWillClose(db());
    DBDocument::close();
}

void ArchiveDocument::_verifyRoot(NSNotification *)
{
    if (mNotifiedWillTerminate)
        return;
    Ref<NSString> root = rootNoPackaging();
    if (root && FilePath::doesFileExist(root))
        return;
    mNotifiedWillTerminate = true;
    showMissingLibraryAlert();
}

Ref<NSString> ArchiveDocument::displayName() const { return StringUtil::localizedString("AppName"_ns); }

Ref<NSString> ArchiveDocument::_doCopyLibraryPanel() { return DBLibraryLocationPanel("CopyDocumentLocation"); }

bool ArchiveDocument::validateMenuItem(NSMenuItem *item) const
{
    if (!item)
        return false;
    if (item->action() == SEL("saveDocumentTo:"))
        return !documentIsBusy();
    if (item->action() == SEL("ourRunPageLayout:")) {
        NSWindow *w = window();
        return !(w && w->attachedSheet()) && !(mController && mController->inFullScreen());
    }
    return item->isEnabled();
}

void ArchiveDocument::setPrintInfo(NSPrintInfo *printInfo) { NSPrintInfo::setSharedPrintInfo(Ref<NSPrintInfo>(printInfo)); }

void ArchiveDocument::ourRunPageLayout(const id &)
{
    NSWindow *w = window();
    if (!w)
        return;
    Ref<ArchiveDocument> keep(this);
    Ref<NSPageLayout> layout = NSPageLayout::pageLayout();
    layout->beginSheetWithPrintInfo(NSPrintInfo::sharedPrintInfo().get(), w, [keep, layout](NSInteger code) {
        keep->_pageLayoutDidEnd(layout.get(), code, nullptr);
    });
}

Ref<NSString> ArchiveDocument::defaultRootPath()
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> path = defaults->stringForKey("RootDirectory7"_ns);
    if (!path) {
        path = defaults->stringForKey("RootDirectory"_ns);
        if (!path)
            return nullptr;
        defaults->setObject(path->stringByExpandingTildeInPath()->stringByAbbreviatingWithTildeInPath(),
                            "RootDirectory7"_ns);
        defaults->synchronize();
    }
    return FilePath::stringByResolvingAliasesInPath(path->stringByExpandingTildeInPath()->stringByStandardizingPath());
}

void ArchiveDocument::setDefaultRootPath(const Ref<NSString> &path)
{
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(path->stringByAbbreviatingWithTildeInPath(), "RootDirectory7"_ns);
    defaults->synchronize();
}

void ArchiveDocument::addRootToHistory(const Ref<NSString> &root)
{
    if (!root)
        return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSArray> stored = kr_cast<NSArray>(defaults->objectForKey("RecentRootDirectories"_ns));
    auto list = NSMutableArray::arrayWithArray(stored);
    list->removeObject(root);
    list->addObject(root);
    if (list->count() > kRecentLibrariesLimit)
        list->removeObjectAtIndex(0);
    defaults->setObject(list, "RecentRootDirectories"_ns);
}

NSSize ArchiveDocument::fittedContentSize(NSSize content, NSSize screen, bool *changed)
{
    *changed = true;
    if (content.width > screen.width)
        return NSMakeSize(screen.width - 10, content.height > screen.height ? screen.height : content.height);
    if (content.height > screen.height)
        return NSMakeSize(content.width, screen.height);
    *changed = false;
    return content;
}

void ArchiveDocument::fitWindowToScreen(NSWindow *window)
{
    Ref<NSScreen> screen = NSScreen::mainScreen();
    if (!window || !screen)
        return;
    const NSRect visible = screen->visibleFrame();
    if (visible.size.width < 800 && visible.size.height < 600 && !gResolutionAlertShown) {
        gResolutionAlertShown = true;
        NSRunAlertPanel(StringUtil::localizedString("GenericWarnTitle"_ns),
                        StringUtil::localizedString("ResolutionWarning"_ns), StringUtil::localizedString("OK"_ns),
                        nullptr, nullptr);
        gResolutionAlertShown = false;
    }
    bool changed = false;
    const NSSize size = fittedContentSize(window->contentView()->frame().size, visible.size, &changed);
    if (!changed)
        return;
    window->setContentSize(size);
    window->center();
    window->displayIfNeeded();
}
