// Files dropped on the source list from the file manager: a sound file
// becomes the target album's slideshow song and joins the music choices;
// everything else is imported, into the target album or, with none, into a
// new album (named after the folder when one folder alone was dropped).
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "images/QTUtils.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/KRFileSystem.h"

namespace {

constexpr Key kEventsKey = 999038;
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
        if (album && (album->key() == kEventsKey || (album->acceptsExternalDrop() && album->allowsModification())))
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
    Ref<Album> target(asAlbum(item));
    Ref<Album> folder;
    if (target && dynamic_cast<FolderAlbum *>(target.get())) {
        folder = target;
        target = nullptr;
    }
    auto imports = NSMutableArray::array();
    for (const Ref<NSString> &path : paths) {
        if (!QTUtils::isSoundFile(path)) {
            imports->addObject(path);
            continue;
        }
        if (!target) continue;
        if (ImageDB *db = target->imageDB()) db->beginWriteTransaction();
        target->setSlideShowSongPath(path);
        if (ImageDB *db = target->imageDB()) db->endTransaction();
        AlbumApp().addSongToMusicChoices(path);
    }
    bool made = false;
    if (imports->count() > 0 && !target && mainDB()) {
        bool isFolder = false;
        Ref<NSString> name;
        if (paths.size() == 1 && kr::fs::exists(paths[0]->UTF8String(), &isFolder) && isFolder)
            name = paths[0]->lastPathComponent();
        target = Ref<Album>(createNewAlbumInDB(mainDB(), name, -1, true, false));
        if (target && folder) moveAlbum(target.get(), -1, folder.get());
        made = target != nullptr;
    }
    if (imports->count() > 0)
        if (DBImportManager *importer = DBSharedImportManager())
            importer->importFiles(imports, target ? target->imageDB() : mainDB(), target.get(), false, false, made, 0,
                                  false);
    if (AlbumView *view = albumView()) view->rebuild();
    return true;
}
