// The album list state: a snapshot of albums' places in the tree, put back
// after the albums were moved.
#include "Album/AlbumKinds.h"
#include "Album/KRAlbumListState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <class Kind>
Ref<Kind> named(const char *name)
{
    auto album = makeRef<Kind>();
    album->setName(NSString::stringWithUTF8String(name));
    return album;
}

std::string namesOf(const std::vector<Ref<Album>> &albums)
{
    std::string names;
    for (const Ref<Album> &a : albums)
        names += (names.empty() ? "" : ",") + a->name()->UTF8String();
    return names;
}

std::vector<Ref<Album>> takeList(KRAlbumList *list)
{
    std::vector<Ref<Album>> albums;
    for (int32_t i = 0; i < KRAlbumListCount(list, false); ++i)
        albums.emplace_back(dynamic_cast<Album *>(KRAlbumListAlbumAtIndex(list, i, false)));
    KRAlbumListRemoveAll(list);
    KRAlbumListDelete(list);
    return albums;
}

TEST(AlbumListStateTest, AFolderGetsItsAlbumsBackInTheCapturedOrder)
{
    auto trips = named<FolderAlbum>("Trips"), other = named<FolderAlbum>("Other");
    auto lyon = named<Album>("Lyon"), rome = named<Album>("Rome");
    auto inner = named<FolderAlbum>("Inner");
    auto deep = named<Album>("Deep");
    trips->addChild(lyon);
    trips->addChild(rome);
    trips->addChild(inner);
    inner->addChild(deep);
    KRAlbumList *list = KRAlbumListNew();
    KRAlbumListAddAlbum(list, trips.get());
    Ref<KRAlbumListState> state = KRAlbumListState::initWithAlbumList(list, true);  // the list is gone

    // Reordered and moved away: Rome and Lyon into another folder, Inner to
    // the top, Deep out of Inner (a level below the captured children).
    rome->setParent(other.get());
    lyon->setParent(other.get());
    inner->setParent(nullptr);
    deep->setParent(nullptr);
    auto late = named<Album>("Late");
    trips->addChild(late);

    std::vector<Ref<Album>> top = takeList(state->restoreAlbumList());
    EXPECT_EQ(namesOf(top), "Trips");  // captured without a parent
    EXPECT_EQ(namesOf(trips->children()), "Late,Lyon,Rome,Inner");
    for (Album *a : std::vector<Album *>{lyon.get(), rome.get(), inner.get()})
        EXPECT_EQ(a->parent(), trips.get()) << a->name()->UTF8String();
    EXPECT_EQ(namesOf(other->children()), "");
    EXPECT_EQ(deep->parent(), nullptr);  // deeper levels keep their current links
    EXPECT_EQ(namesOf(inner->children()), "");
}

TEST(AlbumListStateTest, AnAlbumWithAParentGoesBackUnderItAndIsNotInTheAnswer)
{
    auto folder = named<FolderAlbum>("Folder"), elsewhere = named<FolderAlbum>("Elsewhere");
    auto album = named<Album>("Album");
    folder->addChild(album);
    KRAlbumList *list = KRAlbumListNew();
    KRAlbumListAddAlbum(list, album.get());
    Ref<KRAlbumListState> state = KRAlbumListState::initWithAlbumList(list, false);
    EXPECT_EQ(KRAlbumListCount(list, false), 1);  // not managed: the caller's list stays
    takeList(list);
    album->setParent(elsewhere.get());
    EXPECT_EQ(namesOf(takeList(state->restoreAlbumList())), "");
    EXPECT_EQ(album->parent(), folder.get());
    EXPECT_EQ(namesOf(elsewhere->children()), "");
}

TEST(AlbumListStateTest, AnEmptyOrMissingListRestoresToAnEmptyList)
{
    for (KRAlbumList *list : {KRAlbumListNew(), static_cast<KRAlbumList *>(nullptr)}) {
        Ref<KRAlbumListState> state = KRAlbumListState::initWithAlbumList(list, true);
        EXPECT_EQ(takeList(state->restoreAlbumList()).size(), 0u);
    }
}

}  // namespace
