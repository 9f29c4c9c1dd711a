#pragma once
// The source list's controller as the shared libraries use it: the library
// window implements it and the program hands it to the application's side of
// the sharing client (the source list of the open document's window).

#include "Album/Album.h"

#include <vector>

class AlbumMgr;
class NSOutlineView;

class DPAPAlbumViewController {
public:
    virtual ~DPAPAlbumViewController() = default;
    // The source list; its items are the albums.
    virtual NSOutlineView* albumView() const = 0;
    // The album manager whose albums the source list shows (null for none).
    virtual AlbumMgr* dpapAlbumManager() = 0;
    // The album chosen in the source list (null for none).
    virtual Album* selectedAlbum() = 0;
    // Chooses the album (its folders opened) and shows it.
    virtual void selectAlbum(Album* album) = 0;
    // Takes the album out of the source list and its library.
    virtual void removeAlbum(Album* album, bool undo) = 0;

    // Empty unless a shared-library album is chosen; otherwise the chosen
    // album, preceded by its library's album when it is a remote album.
    std::vector<Ref<Album>> dpapSelectionPath();
    // Opens the shared libraries' group album (and the path's library album
    // when the path holds a remote album) and chooses the path's last album.
    void restoreDPAPSelectionPath(const std::vector<Ref<Album>>& path);
};
