// The search field's view of the program: the open library document's store,
// its keyword manager and the album the document shows. The tool has no
// library window, so there are no person, place or calendar pickers, and the
// faces engine offers the field no name completions.
#pragma once

#include "ui/search/SearchHost.h"

class ImageDB;

// The album the first open library document shows, or null.
AlbumInterface *ProgramDocumentAlbum();

class ProgramSearchHost : public SearchHost {
public:
    KRLibraryStore *currentLibrary() override;
    KeywordMgr *keywordMgr() override;
    AlbumInterface *currentAlbum() override;

    // The store of the first open library document, or null.
    static ImageDB *documentStore();
};
