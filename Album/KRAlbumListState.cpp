#include "Album/KRAlbumListState.h"

#include "Album/Album.h"
#include "model/KRLibraryStore.h"

KR_DEFINE_CLASS(KRAlbumListState, NSObject)

Ref<KRAlbumListState> KRAlbumListState::initWithAlbumList(KRAlbumList *list, bool manage)
{
    auto state = makeRef<KRAlbumListState>();
    for (int32_t i = 0; i < KRAlbumListCount(list, false); ++i)
        if (auto *album = dynamic_cast<Album *>(KRAlbumListAlbumAtIndex(list, i, false)))
            state->mAlbumStates.push_back(capture(album));
    if (manage && list) {
        KRAlbumListRemoveAll(list);
        KRAlbumListDelete(list);
    }
    return state;
}

std::unique_ptr<KRAlbumState> KRAlbumListState::capture(Album *album)
{
    auto state = std::make_unique<KRAlbumState>();
    state->album = Ref<Album>(album);
    state->parent = Ref<Album>(album->parent());
    const std::vector<Ref<Album>> children = album->children();  // a copy, as the tree may change
    for (const Ref<Album> &child : children)
        state->children.push_back(capture(child.get()));
    return state;
}

// The album goes back under its parent; its captured children come back to
// it in their captured order, after any child it gained since.
Album *KRAlbumListState::restore(const KRAlbumState &state)
{
    Album *album = state.album.get();
    KRLibraryStore *store = album->db();
    if (store)
        store->beginWriteTransaction();
    album->setParent(state.parent.get());
    for (const auto &child : state.children)
        child->album->setParent(album);
    for (const auto &child : state.children) {  // the captured order
        Ref<Album> keep = child->album;
        album->removeChild(keep.get());
        album->addChild(keep);
    }
    if (store)
        store->endTransaction();
    return state.parent.get();
}

KRAlbumList *KRAlbumListState::restoreAlbumList()
{
    KRAlbumList *list = KRAlbumListNew();
    for (const auto &state : mAlbumStates)
        if (!restore(*state))
            KRAlbumListAddAlbum(list, state->album.get());
    return list;
}
