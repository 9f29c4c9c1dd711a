#include "Browser/grid/AlbumScrollPosition.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"

#include <string_view>

bool KRAlbumKeepsScrollPosition(Album *album) {
    if (!album) return false;
    ImageDB *library = album->imageDB();
    if (!library || library->isTemporary()) return false;
    DBDocument *doc = library->document();
    if (doc && doc->isMounted()) return false;
    NSClass *shared = NSClassFromString(std::string_view("DPAPAlbum"));
    Album *represented = album->representedAlbum();
    return !(represented && shared && represented->isKindOfClass(shared));
}

void KRSaveAlbumScrollPosition(Album *album, float y) {
    if (!KRAlbumKeepsScrollPosition(album)) return;
    ImageDB *library = album->imageDB();
    library->beginWriteTransaction();
    album->setLastScrollFloat(y);
    library->endTransaction();
}
