// KRAlbumListState: a snapshot of where albums stand in the album tree (each
// album's parent and the order of its children) that can be put back, so
// that a reordering of albums in the source list can be undone and redone.
#pragma once

#include "model/KRAlbumList.h"
#include "platform/Foundation/NSObject.h"

#include <memory>
#include <vector>

class Album;

// One album at capture time: the album, its parent (none for a top-level
// album) and the states of its children, in their order.
struct KRAlbumState {
    Ref<Album> album;
    Ref<Album> parent;
    std::vector<std::unique_ptr<KRAlbumState>> children;
};

class KRAlbumListState : public NSObject {
    KR_DECLARE_CLASS(KRAlbumListState, NSObject)
public:
    KRAlbumListState() = default;
    // Captures every album of the list with its whole subtree; with manage
    // the list is deleted afterwards (its albums emptied out first). A null
    // list captures nothing.
    static Ref<KRAlbumListState> initWithAlbumList(KRAlbumList *list, bool manage);
    // Puts each captured album back under its captured parent and gives it
    // its captured children in their order (deeper levels keep their current
    // links); answers a new list (the caller's, to empty and delete) of the
    // captured albums that had no parent.
    KRAlbumList *restoreAlbumList();

private:
    static std::unique_ptr<KRAlbumState> capture(Album *album);
    static Album *restore(const KRAlbumState &state);

    std::vector<std::unique_ptr<KRAlbumState>> mAlbumStates;
};
