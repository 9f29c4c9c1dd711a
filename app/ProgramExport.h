// The program's side of exporting from a library document: its library, the
// photos and the album chosen in its window, and the window itself.
#pragma once

#include "Export/ExportHost.h"
#include "Print/PrintController.h"

class ProgramExportDocumentHost : public ExportDocumentHost {
public:
    KRLibraryStore *db(NSDocument *document) override;
    std::unique_ptr<KRSelectionList> selection(NSDocument *document) override;
    std::unique_ptr<KRAlbumList> selectedAlbums(NSDocument *document) override;
    NSWindow *window(NSDocument *document) override;
};

// The photo print controller's data hint: the sharing client fetches the
// full-size pictures of another computer's shared photos.
class ProgramPrintDataHint : public PrintDataHint {
public:
    void willRequireDataForDPAPPhotos(KRPhotoList *photos, const std::string &metaField, bool blocking) override;
};
