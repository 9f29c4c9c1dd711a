// Files dropped on the source list from the file manager, and a song
// dragged from the music library: a sound file becomes the target album's
// slideshow song and joins the music choices (on the library album the user
// is asked whether it becomes the default music); everything else is
// imported, into the target album or, with none, into a new album (named
// after the folder when one folder alone was dropped).
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/DBServices.h"
#include "Browser/KRPhotoPasteboard.h"
#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "images/QTUtils.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/KRFileSystem.h"

namespace {

constexpr int kAlbumsSectionNumber = 6;
constexpr NSUInteger kMaxDroppedFiles = 100000;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

}  // namespace

std::vector<Ref<NSString>> AlbumViewController::draggedFiles(NSPasteboard *pasteboard) {
    std::vector<Ref<NSString>> paths;
    auto *list = pasteboard ? kr_cast<NSArray>(pasteboard->propertyListForType(NSFilenamesPboardType).get()) : nullptr;
    if (!list || list->count() > kMaxDroppedFiles) return paths;
    for (NSUInteger i = 0; i < list->count(); ++i) {
        auto *path = kr_cast<NSString>(list->objectAtIndex(i).get());
        if (!path || path->length() == 0) return {};
        paths.push_back(Ref<NSString>(path));
    }
    return paths;
}

NSDragOperation AlbumViewController::_validateFilenameDrag(NSPasteboard *pasteboard, const id &item,
                                                           NSInteger childIndex) {
    AlbumView *view = albumView();
    if (!view || draggedFiles(pasteboard).empty()) return NSDragOperationNone;
    if (childIndex == -1 && item) {
        if (auto *section = kr_cast<AVSection>(item.get()))
            return section->sectionNumber() == kAlbumsSectionNumber ? NSDragOperationCopy : NSDragOperationNone;
        Album *album = asAlbum(item);
        if (album && (album->key() == kEventsAlbumKey || (album->acceptsExternalDrop() && album->allowsModification())))
            return NSDragOperationCopy;
        return NSDragOperationNone;
    }
    bool atEnd = childIndex == endIndexOfGroup(kUserCreatedGroup) + 1 || childIndex >= view->numberOfRows();
    if (childIndex != -1 && !atEnd) return NSDragOperationNone;
    view->setDropItem(nullptr, -1);
    return NSDragOperationCopy;
}

bool AlbumViewController::_acceptFilenameDrop(NSPasteboard *pasteboard, const id &item, NSInteger) {
    std::vector<Ref<NSString>> paths = draggedFiles(pasteboard);
    if (paths.empty()) return false;
    Ref<AlbumViewController> keep(this);
    Album *target = asAlbum(item);
    bool intoFolder = target && dynamic_cast<FolderAlbum *>(target);
    auto imports = NSMutableArray::array();
    for (const Ref<NSString> &path : paths) {
        if (!QTUtils::isSoundFile(path)) imports->addObject(path);
        else if (target && !intoFolder) setSongOfAlbum(target, path);
    }
    importDroppedFiles(imports.get(), paths, target, false);
    if (AlbumView *view = albumView()) view->rebuild();
    return true;
}

void AlbumViewController::setSongOfAlbum(Album *album, const Ref<NSString> &path) {
    ImageDB *db = album->imageDB();
    if (db) db->beginWriteTransaction();
    album->setSlideShowSongPath(path);
    if (db) db->endTransaction();
    AlbumApp().addSongToMusicChoices(path);
}

void AlbumViewController::importDroppedFiles(NSArray *imports, const std::vector<Ref<NSString>> &paths,
                                             Album *givenTarget, bool forceCopy) {
    if (!imports || imports->count() == 0) return;
    Ref<Album> target(givenTarget);
    Ref<Album> folder;
    if (target && dynamic_cast<FolderAlbum *>(target.get())) {
        folder = target;
        target = nullptr;
    }
    bool made = false;
    if (!target && mainDB()) {
        bool isFolder = false;
        Ref<NSString> name;
        if (paths.size() == 1 && kr::fs::exists(paths[0]->UTF8String(), &isFolder) && isFolder)
            name = paths[0]->lastPathComponent();
        target = Ref<Album>(createNewAlbumInDB(mainDB(), name, -1, true, false));
        if (target && folder) moveAlbum(target.get(), -1, folder.get());
        made = target != nullptr;
    }
    if (DBImportManager *importer = DBSharedImportManager())
        importer->importFiles(Ref<NSArray>(imports), target ? target->imageDB() : mainDB(), target.get(), forceCopy,
                              false, made, 0, false);
}

// ---- A song from the music library

NSDragOperation AlbumViewController::_validateSonviaDrag(NSPasteboard *pasteboard, const id &item,
                                                         NSInteger childIndex) {
    if (!item || !pasteboard) return NSDragOperationNone;
    Album *target = asAlbum(item);
    bool song = pasteboard->availableTypeFromArray(NSArray::arrayWithObjects(KRPromisedFilePboardType.str())) != nullptr;
    if (song && target && target->acceptsExternalDrop() && !target->isInGroup(kTrashGroup)) return NSDragOperationCopy;
    return childIndex == -1 && AVHoldsKnownDropType(pasteboard) ? NSDragOperationCopy : NSDragOperationNone;
}

bool AlbumViewController::_acceptSonviaDrop(NSPasteboard *pasteboard, const id &item, NSInteger) {
    Ref<NSData> data = pasteboard ? pasteboard->dataForType(KRPromisedFilePboardType) : nullptr;
    Ref<NSString> path = data ? FilePath::pathForFSSpecData(data) : nullptr;
    if (!path) {
        NSLog("problem in outlineView:acceptDrop: nil song or object");
        return false;
    }
    Ref<AlbumViewController> keep(this);
    Album *target = asAlbum(item);
    if (!QTUtils::isSoundFile(path)) {
        importDroppedFiles(NSArray::arrayWithObjects(path).get(), {path}, target, true);
    } else if (target && target->isInGroup(kArchiveAlbumGroup)) {
        if (Album::inDragMusicEvent() && NSApp) NSApp->abortModal();
        Ref<Album> library(target);
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [library, path](NSTimer *) {
            Ref<NSTimer> carrier = NSTimer::timerWithTimeInterval(0, nullptr, SEL(), path, false);
            library->validateMusicChange(carrier.get());
        });
    } else if (target) {
        setSongOfAlbum(target, path);
    }
    if (AlbumView *view = albumView()) view->rebuild();
    return true;
}
