#include "Upgrade/LibraryFinder.h"

#include "Album/AlbumMgr.h"
#include "DB/DBAlert.h"
#include "DB/ImageDBFiles.h"
#include "Upgrade/ArchiveDocument.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Foundation/NSFileManager.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(LibraryFinder, NSWindowController)
KR_METHODS(LibraryFinder) {
    cls.addMethod("queryNote:", &LibraryFinder::queryNote);
    cls.addMethod("createNewLibrary:", &LibraryFinder::createNewLibrary);
    cls.addMethod("openSelectedLibrary:", &LibraryFinder::openSelectedLibrary);
    cls.addMethod("chooseOtherLibrary:", static_cast<void (LibraryFinder::*)(const id &)>(&LibraryFinder::chooseOtherLibrary));
    cls.addMethod("chooseUsualLibrary:", &LibraryFinder::chooseUsualLibrary);
    cls.addMethod("cancel:", &LibraryFinder::cancel);
    cls.addMethod("_refreshTable:", &LibraryFinder::_refreshTable);
}
KR_DEFINE_CLASS(LibraryFinderNameCell, NSTextFieldCell)

namespace {

struct GenerationMarker {
    int generation;
    const char *table;  // nullptr: the name is fixed
    const char *name;   // the name, or its key in the table
};

// In the order they are tested.
constexpr GenerationMarker kGenerationMarkers[] = {
    {5, nullptr, "Database/Library.lndb"},
    {4, "ImageDB", "IDBArchive8FileName"},
    {3, "ImageDB", "IDBArchive6FileName"},
    {2, "ImageDB", "IDBArchive5FileName"},
    {1, "ImageDB", "IDBOldArchiveFileName"},
};

Ref<NSString> markerName(const GenerationMarker &marker)
{
    Ref<NSString> name = NSString::stringWithUTF8String(marker.name);
    return marker.table ? StringUtil::stringFromTable(NSString::stringWithUTF8String(marker.table), name) : name;
}

bool isFileNotFolder(const Ref<NSString> &path)
{
    struct stat st;
    return ::stat(path->fileSystemRepresentation().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool markerMatches(const Ref<NSString> &path, const GenerationMarker &marker, bool requirePathIsRoot)
{
    const Ref<NSString> name = markerName(marker);
    if (!name || name->length() == 0)
        return false;
    // A caller may hand over the marker file itself.
    if (!requirePathIsRoot && path->lastPathComponent()->isEqualToString(name->lastPathComponent()) &&
        isFileNotFolder(path))
        return true;
    return isFileNotFolder(path->stringByAppendingPathComponent(name));
}

int firstMatch(const Ref<NSString> &path, bool requirePathIsRoot, int highestGeneration)
{
    if (!path || path->length() == 0)
        return 0;
    for (const GenerationMarker &marker : kGenerationMarkers)
        if (marker.generation <= highestGeneration && markerMatches(path, marker, requirePathIsRoot))
            return marker.generation;
    return 0;
}

}  // namespace

int LibraryFinder::libraryVersionAtRoot(const Ref<NSString> &path, bool requirePathIsRoot)
{
    return firstMatch(path, requirePathIsRoot, 5);
}

bool LibraryFinder::looksLikeLibraryRoot(const Ref<NSString> &path, bool requirePathIsRoot)
{
    return firstMatch(path, requirePathIsRoot, 4) != 0;
}

bool LibraryFinder::panelIsValidFilename(NSSavePanel *sender, NSString *filename)
{
    if (sender && !kr_cast<NSOpenPanel>(sender))
        return true;
    return filename && looksLikeLibraryRoot(Ref<NSString>(filename), false);
}

Ref<NSOpenPanel> LibraryFinder::libraryOpenPanel(NSObject *delegate)
{
    Ref<NSOpenPanel> panel = NSOpenPanel::openPanel();
    panel->setTitle(StringUtil::localizedString("OpenDocumentLocation"_ns));
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setTreatsFilePackagesAsDirectories(false);
    panel->setDelegate(delegate);
    return panel;
}


// -- The program's side ---------------------------------------------------------------------------

namespace {

LibraryFinderHost *&installedHost()
{
    static LibraryFinderHost *host = nullptr;
    return host;
}

// Finders made to show their window keep themselves until they close.
std::vector<Ref<LibraryFinder>> &shownFinders()
{
    static std::vector<Ref<LibraryFinder>> finders;
    return finders;
}

Ref<NSString> defaultsPath(const char *key)
{
    Ref<NSString> path = kr_cast<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR(key)));
    return path ? path->stringByExpandingTildeInPath() : nullptr;
}

Ref<NSArray> sortedByName(const Ref<NSArray> &paths)
{
    std::vector<Ref<NSString>> list;
    for (NSUInteger i = 0; i < paths->count(); ++i)
        list.push_back(kr_cast<NSString>(paths->objectAtIndex(i)));
    std::stable_sort(list.begin(), list.end(), [](const Ref<NSString> &a, const Ref<NSString> &b) {
        return a->lastPathComponent()->caseInsensitiveCompare(b->lastPathComponent()) == NSOrderedAscending;
    });
    auto sorted = NSMutableArray::array();
    for (const Ref<NSString> &p : list)
        sorted->addObject(p);
    return sorted;
}

}  // namespace

void LibraryFinderSetHost(LibraryFinderHost *host) { installedHost() = host; }
LibraryFinderHost *LibraryFinderInstalledHost() { return installedHost(); }

void LibraryFinder::registerLibraryKind()
{
    // The marker names are read here, on the main thread; the test runs on
    // the search's thread and only looks at files.
    std::vector<std::string> markers;
    for (const GenerationMarker &marker : kGenerationMarkers)
        if (marker.generation <= 4)
            if (Ref<NSString> name = markerName(marker))
                markers.push_back(name->fileSystemRepresentation());
    NSMetadataQuery::registerItemKind("Kestro Library"_ns, [markers](const Ref<NSString> &path, bool isFolder) {
        if (!isFolder)
            return false;
        const std::string root = path->fileSystemRepresentation();
        for (const std::string &marker : markers) {
            struct stat st;
            if (::stat((root + "/" + marker).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                return true;
        }
        return false;
    });
}

// -- The name cell -------------------------------------------------------------------------------

void LibraryFinderNameCell::setMarker(const Ref<NSString> &marker, const Ref<NSColor> &color)
{
    mMarker = marker;
    mMarkerColor = color;
}

void LibraryFinderNameCell::drawInteriorWithFrame(NSRect frame, NSView *view)
{
    Ref<NSString> text = stringValue();
    if (!mMarker || mMarker->length() == 0 || !text || !text->hasSuffix(mMarker)) {
        NSTextFieldCell::drawInteriorWithFrame(frame, view);
        return;
    }
    Ref<NSString> name = text->substringToIndex(text->length() - mMarker->length());
    NSRect rect = titleRectForBounds(frame);
    drawTitle(name, rect, view);
    auto attributes = NSMutableDictionary::dictionary();
    if (font())
        attributes->setObject(font(), NSFontAttributeName.str());
    const CGFloat width = NSAttributedString::attributedStringWithString(name, attributes)->size().width;
    rect.origin.x += width;
    rect.size.width = std::max<CGFloat>(0, rect.size.width - width);
    const Ref<NSColor> normal = textColor();
    setTextColor(mMarkerColor ? mMarkerColor : normal);
    drawTitle(mMarker, rect, view);
    setTextColor(normal);
}

id LibraryFinderNameCell::copyWithZone(void *zone) const
{
    id copy = NSTextFieldCell::copyWithZone(zone);
    if (auto *c = kr_cast<LibraryFinderNameCell>(copy.get()))
        c->setMarker(mMarker, mMarkerColor);
    return copy;
}

// -- The finder window ------------------------------------------------------------------------------

LibraryFinder::LibraryFinder()
{
    _query = makeRef<NSMetadataQuery>();
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("queryNote:"), nullptr, _query.get());
}

LibraryFinder::~LibraryFinder()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (_query)
        _query->stopQuery();
}

void LibraryFinder::libraryFinderForMissingLibrary(bool forMissingLibrary, bool switchMode)
{
    auto finder = makeRef<LibraryFinder>();
    finder->setForMissingLibrary(forMissingLibrary);
    finder->setForSwitchMode(switchMode);
    shownFinders().push_back(finder);
    finder->window()->makeKeyAndOrderFront(nullptr);
}

void LibraryFinder::loadWindow()
{
    Ref<NSWindow> window = LibraryFinderBuildWindow(this);
    setWindow(window.get());
}

void LibraryFinder::windowDidLoad()
{
    _defaultMarker = StringUtil::localizedString("LibraryFinderDefault"_ns);
    if (openSelectedLibraryButton)
        openSelectedLibraryButton->setEnabled(false);
    _loadRecentLibraries();
    startSeekara();
    if (libraryTable) {
        libraryTable->setTarget(this);
        libraryTable->setDoubleAction(SEL("openSelectedLibrary:"));
    }
    if (noticeField)
        noticeField->setStringValue(StringUtil::localizedString(
            _forMissingLibrary ? "LibraryFinderHelpLocate"_ns : "LibraryFinderHelpSwitch"_ns));
}

void LibraryFinder::_loadRecentLibraries()
{
    Ref<NSArray> recent = kr_cast<NSArray>(NSUserDefaults::standardUserDefaults()->objectForKey("RecentRootDirectories"_ns));
    auto list = NSMutableArray::array();
    for (NSUInteger i = 0; recent && i < recent->count(); ++i) {
        Ref<NSString> path = kr_cast<NSString>(recent->objectAtIndex(i));
        if (path && NSFileManager::defaultManager()->fileExistsAtPath(path) && looksLikeLibraryRoot(path, true))
            list->addObject(path);
    }
    setLibraries(sortedByName(list));
}

void LibraryFinder::startSeekara()
{
    _query->setPredicate(NSComparisonPredicate::predicateWithLeftKey(
        NSMetadataItemKindKey, "Kestro Library"_ns, NSLikePredicateOperatorType,
        NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption));
    _query->startQuery();
}

void LibraryFinder::queryNote(NSNotification *notification)
{
    Ref<NSString> name = notification->name();
    if (seekaraProgress && name->isEqualToString(NSMetadataQueryDidStartGatheringNotification))
        seekaraProgress->startAnimation(nullptr);
    else if (seekaraProgress && name->isEqualToString(NSMetadataQueryDidFinishGatheringNotification))
        seekaraProgress->stopAnimation(nullptr);
    _processSeekaraResults(_query->results());
}

void LibraryFinder::_processSeekaraResults(const Ref<NSArray> &results)
{
    auto list = NSMutableArray::arrayWithArray(_libraries);
    for (NSUInteger i = 0; results && i < results->count(); ++i) {
        auto *item = kr_cast<NSMetadataItem>(results->objectAtIndex(i).get());
        Ref<NSString> path = item ? kr_cast<NSString>(item->valueForAttribute(NSMetadataItemPathKey)) : nullptr;
        if (!path)
            continue;
        // A library file stands for its folder.
        if (path->pathExtension()->caseInsensitiveCompare("Kestro"_ns) == NSOrderedSame)
            path = path->stringByDeletingLastPathComponent();
        if (!list->containsObject(path))
            list->addObject(path);
    }
    setLibraries(sortedByName(list));
}

void LibraryFinder::setLibraries(const Ref<NSArray> &libraries)
{
    if (libraries.get() == _libraries.get())
        return;
    _libraries = libraries ? libraries : NSArray::array();
    _refreshTable(nullptr);
}

void LibraryFinder::_refreshTable(const id &)
{
    _currentLibraryIndex = -1;
    if (Ref<NSString> current = defaultsPath("RootDirectory7")) {
        NSUInteger index = _libraries->indexOfObject(current);
        if (index != NSNotFound)
            _currentLibraryIndex = static_cast<NSInteger>(index);
    }
    if (!libraryTable)
        return;
    libraryTable->reloadData();
    if (_currentLibraryIndex >= 0) {
        libraryTable->selectRowIndexes(NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(_currentLibraryIndex)).get(),
                                       false);
        libraryTable->scrollRowToVisible(_currentLibraryIndex);
        if (openSelectedLibraryButton)
            openSelectedLibraryButton->setEnabled(true);
    }
}

Ref<NSString> LibraryFinder::libraryAtRow(NSInteger row) const
{
    if (row < 0 || static_cast<NSUInteger>(row) >= _libraries->count())
        return nullptr;
    return kr_cast<NSString>(_libraries->objectAtIndex(static_cast<NSUInteger>(row)));
}

NSInteger LibraryFinder::numberOfRowsInTableView(NSTableView *) { return static_cast<NSInteger>(_libraries->count()); }

id LibraryFinder::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row)
{
    Ref<NSString> path = libraryAtRow(row);
    if (!path)
        return NSString::string();
    Ref<NSString> name = path->lastPathComponent();
    return row == _currentLibraryIndex && _defaultMarker ? name->stringByAppendingString(_defaultMarker) : name;
}

Ref<NSString> LibraryFinder::tableViewToolTipForRow(NSTableView *, NSInteger row)
{
    Ref<NSString> path = libraryAtRow(row);
    return path ? path->lastPathComponent() : nullptr;
}

void LibraryFinder::tableViewWillDisplayCell(NSTableView *tableView, NSCell *cell, NSTableColumn *, NSInteger row)
{
    auto *nameCell = kr_cast<LibraryFinderNameCell>(cell);
    if (!nameCell)
        return;
    const bool current = row == _currentLibraryIndex;
    const bool selected = tableView && tableView->isRowSelected(row);
    nameCell->setMarker(current ? _defaultMarker : nullptr,
                        selected ? NSColor::whiteColor() : NSColor::darkGrayColor());
}

void LibraryFinder::tableViewSelectionDidChange(NSNotification *)
{
    Ref<NSString> path = libraryTable ? libraryAtRow(libraryTable->selectedRow()) : nullptr;
    if (openSelectedLibraryButton)
        openSelectedLibraryButton->setEnabled(path != nullptr);
    if (fullPathField)
        fullPathField->setStringValue(path ? path : NSString::string());
}

// -- Actions --------------------------------------------------------------------------------------

void LibraryFinder::openSelectedLibrary(const id &)
{
    if (Ref<NSString> path = libraryTable ? libraryAtRow(libraryTable->selectedRow()) : nullptr)
        _continueUsingNewLibraryRoot(path);
}

void LibraryFinder::chooseUsualLibrary(const id &)
{
    if (Ref<NSString> path = defaultsPath("RootDirectory7"))
        _continueUsingNewLibraryRoot(path);
}

void LibraryFinder::createNewLibrary(const id &) { _doNewLibraryPanel(); }

void LibraryFinder::chooseOtherLibrary(const id &) { _doOpenLibraryPanel(); }

void LibraryFinder::cancel(const id &)
{
    _ignoreWindowWillClose = true;
    closeAndRelease();
    if (!_forSwitchMode)
        NSApplication::sharedApplication()->terminate(nullptr);
}

void LibraryFinder::windowWillClose(NSNotification *notification)
{
    if (!_ignoreWindowWillClose && isWindowLoaded() && notification->object().get() == window())
        cancel(nullptr);
}

void LibraryFinder::closeAndRelease()
{
    Ref<LibraryFinder> keep(this);
    if (isWindowLoaded())
        close();
    NSRunLoop::mainRunLoop()->performInModes([keep] {
        std::erase_if(shownFinders(), [&](const Ref<LibraryFinder> &f) { return f.get() == keep.get(); });
    });
}

void LibraryFinder::_continueUsingNewLibraryRoot(const Ref<NSString> &path)
{
    _ignoreWindowWillClose = true;
    closeAndRelease();
    LibraryFinderHost *host = installedHost();
    if (_forSwitchMode) {
        if (host)
            host->relaunch(path);
        return;
    }
    ArchiveDocument::setDefaultRootPath(path);
    AlbumMgr::writeLibraryLocationToGlobalPrefs(path);
    if (host) {
        host->clearDelayWindowVisibility();
        host->openLibraryDocumentIgnoringMissingOnce();
    }
}

// -- Panels ---------------------------------------------------------------------------------------

Ref<NSString> LibraryFinder::usualLibraryFolder()
{
    return FilePath::stringByResolvingAliasesInPath(
        NSHomeDirectory()->stringByAppendingPathComponent(DBImageDBString("IDBRootDirectory"))->stringByStandardizingPath());
}

void LibraryFinder::_doOpenLibraryPanel()
{
    LibraryFinderHost *host = installedHost();
    NSWindow *sheetWindow = host ? host->applicationWindow() : nullptr;
    if (!sheetWindow)
        sheetWindow = window();
    Ref<NSString> folder, name;
    if (Ref<NSString> root = ArchiveDocument::defaultRootPath()) {
        folder = root->stringByDeletingLastPathComponent();
        name = root->lastPathComponent();
    } else {
        folder = usualLibraryFolder();
    }
    Ref<NSOpenPanel> panel = libraryOpenPanel(this);
    Ref<LibraryFinder> keep(this);
    panel->setAllowedFileTypes(NSArray::arrayWithObjects("Krlb"_ns, "fold"_ns));
    panel->beginSheetForDirectory(folder, name, sheetWindow,
                                  [panel, keep](NSInteger code) { keep->openLibraryPanelDidEnd(panel.get(), code, nullptr); });
}

void LibraryFinder::chooseOtherLibrary(NSWindow *window, std::function<void(const Ref<NSString> &)> chosen)
{
    mChosen = std::move(chosen);
    Ref<NSOpenPanel> panel = libraryOpenPanel(this);
    Ref<NSString> folder = usualLibraryFolder();
    Ref<LibraryFinder> keep(this);
    panel->beginSheetForDirectory(folder, nullptr, window,
                                  [panel, keep](NSInteger code) { keep->openLibraryPanelDidEnd(panel.get(), code, nullptr); });
}

void LibraryFinder::openLibraryPanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *)
{
    panel->setDelegate(nullptr);
    Ref<NSString> name = panel->filename();
    panel->close();
    if (returnCode != NSOKButton || !name)
        return;
    if (mChosen)
        mChosen(name);
    else if (LibraryFinderHost *host = installedHost())
        host->newLibraryChosen(name);
}

void LibraryFinder::_doNewLibraryPanel()
{
    Ref<NSString> folder = NSHomeDirectory()->stringByAppendingPathComponent(DBImageDBString("IDBRootDirectory"));
    Ref<NSString> proposed = FilePath::makeUniquePath(folder->stringByAppendingPathComponent(
        NSString::stringWithFormat(DBImageDBString("IDBArchiveDirectory"), DBLocalizedString("AppName"_ns))));
    Ref<NSSavePanel> panel = NSSavePanel::savePanel();
    panel->setTitle(DBLocalizedString("NewDocumentLocation"_ns));
    panel->setAllowedFileTypes(nullptr);
    panel->setDelegate(this);
    Ref<LibraryFinder> keep(this);
    panel->beginSheetForDirectory(folder, proposed->lastPathComponent(), window(),
                                  [panel, keep](NSInteger code) { keep->newLibraryPanelDidEnd(panel.get(), code, nullptr); });
}

Ref<NSString> LibraryFinder::panelUserEnteredFilename(NSSavePanel *sender, NSString *filename, bool confirmed)
{
    if (!filename)
        return nullptr;
    Ref<NSString> name(filename);
    if (!confirmed || !NSFileManager::defaultManager()->fileExistsAtPath(sender->directory()->stringByAppendingPathComponent(name)))
        return name;
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(
        NSString::stringWithFormat(DBLocalizedString("NewDocumentCanNotOverwrite"_ns), name), "OK"_ns, nullptr, nullptr,
        NSString::stringWithFormat(DBLocalizedString("NewDocumentCanNotOverwriteExtra"_ns), name));
    alert->beginSheetModalForWindow(sender, [](NSInteger) {});
    return nullptr;
}

void LibraryFinder::newLibraryPanelDidEnd(NSSavePanel *panel, NSInteger returnCode, void *)
{
    panel->setDelegate(nullptr);
    Ref<NSString> name = panel->filename();
    panel->close();
    if (returnCode == NSOKButton && name)
        _continueUsingNewLibraryRoot(name);
}
