#include "Upgrade/LibraryFinder.h"

#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSFileManager.h"

#include <sys/stat.h>

KR_DEFINE_CLASS(LibraryFinder, NSObject)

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

bool LibraryFinder::panelIsValidFilename(NSSavePanel *, NSString *filename)
{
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

void LibraryFinder::chooseOtherLibrary(NSWindow *window, std::function<void(const Ref<NSString> &)> chosen)
{
    // Starts in the folder where libraries are kept by default.
    Ref<NSString> folder = FilePath::stringByResolvingAliasesInPath(
        NSHomeDirectory()
            ->stringByAppendingPathComponent(StringUtil::stringFromTable("ImageDB"_ns, "IDBRootDirectory"_ns))
            ->stringByStandardizingPath());
    Ref<NSOpenPanel> panel = libraryOpenPanel(this);
    Ref<LibraryFinder> keep(this);
    panel->beginSheetForDirectory(folder, nullptr, window, [panel, keep, chosen](NSInteger code) {
        panel->setDelegate(nullptr);
        Ref<NSString> name = panel->filename();
        panel->close();
        if (code == NSOKButton && chosen)
            chosen(name);
    });
}
