#include "Sharing/Client/DPAPAlbumViewController.h"

#include "Album/AlbumMgr.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "platform/AppKit/NSOutlineView.h"

std::vector<Ref<Album>> DPAPAlbumViewController::dpapSelectionPath() {
    Album* chosen = selectedAlbum();
    if (auto* remote = kr_cast<DPAPContainerAlbum>(chosen)) {
        std::vector<Ref<Album>> path;
        if (DPAPDatabaseAlbum* library = remote->databaseAlbum()) path.emplace_back(library);
        path.emplace_back(chosen);
        return path;
    }
    if (kr_cast<DPAPDatabaseAlbum>(chosen)) return {Ref<Album>(chosen)};
    return {};
}

void DPAPAlbumViewController::restoreDPAPSelectionPath(const std::vector<Ref<Album>>& path) {
    NSOutlineView* list = albumView();
    AlbumMgr* manager = dpapAlbumManager();
    Album* group = manager ? manager->firstAlbumInGroup(kDPAPGroup) : nullptr;
    if (list && group) list->expandItem(id(group));
    if (list && path.size() > 1) list->expandItem(id(path.front()));
    if (!path.empty()) selectAlbum(path.back().get());
}
