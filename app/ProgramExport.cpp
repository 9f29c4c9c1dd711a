#include "app/ProgramExport.h"

#include "app/ProgramSharing.h"

#include "Archive/window/ArchiveController.h"
#include "DB/ImageDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "model/KRAlbumList.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"

namespace {

ArchiveController *controllerOf(NSDocument *document) {
    auto *library = dynamic_cast<ArchiveDocument *>(document);
    return library ? library->controller() : nullptr;
}

}  // namespace

KRLibraryStore *ProgramExportDocumentHost::db(NSDocument *document) {
    auto *library = dynamic_cast<ArchiveDocument *>(document);
    return library ? library->db() : nullptr;
}

std::unique_ptr<KRSelectionList> ProgramExportDocumentHost::selection(NSDocument *document) {
    ArchiveController *controller = controllerOf(document);
    if (!controller) return nullptr;
    auto list = std::make_unique<KRSelectionList>();
    for (KRPhotoInfo *photo : controller->selectedPhotos()) list->insertSelectable(photo, true, list->count());
    return list;
}

std::unique_ptr<KRAlbumList> ProgramExportDocumentHost::selectedAlbums(NSDocument *document) {
    ArchiveController *controller = controllerOf(document);
    if (!controller) return nullptr;
    auto list = std::make_unique<KRAlbumList>();
    if (Album *album = controller->selectedAlbum()) list->insertAlbum(album, true, 0);
    return list;
}

NSWindow *ProgramExportDocumentHost::window(NSDocument *document) {
    auto *library = dynamic_cast<ArchiveDocument *>(document);
    return library ? library->window() : nullptr;
}

void ProgramPrintDataHint::willRequireDataForDPAPPhotos(KRPhotoList *photos, const std::string &metaField,
                                                        bool blocking) {
    KRDPAPClientController()->willRequireDataForDPAPPhotos(photos, metaField, blocking);
}
