// The album managers' change messages may come from a writer thread that
// holds its library's transaction: the list never waits for the main thread
// there, and each step it posts keeps its album and checks on arrival that
// the album still has a row.
#include "SourceListTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

using sltest::SourceListTest;

namespace {

// Sends "album added (a device's: made current)" from a writer thread inside
// its transaction; true when the thread finished within the deadline.
bool addedFromWriter(ImageDB *db, AlbumMgr *mgr, Album *album) {
    std::packaged_task<void()> task([db, mgr, album] {
        db->beginWriteTransaction();
        mgr->broadcastListChange(kAlbumListAdded | kAlbumListDeviceAdded, album, true);
        db->endTransaction();
    });
    std::future<void> done = task.get_future();
    std::thread writer(std::move(task));
    bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (finished) writer.join();
    else writer.detach();
    return finished;
}

// A writer thread beside the main thread: a thread test.
class SourceListMessagesThreadTest : public SourceListTest {};

}  // namespace

TEST_F(SourceListMessagesThreadTest, AWritersAddedAlbumIsSelectedOnTheMainThreadWithoutWaitingForIt) {
    Album *album = newAlbum("From a device");
    ASSERT_TRUE(album);
    controller->selectAlbum(mgr->archiveAlbum());
    ASSERT_TRUE(addedFromWriter(db, mgr, album)) << "the writer never waited for the main thread";
    EXPECT_NE(view->selectedAlbums().size() == 1 ? view->selectedAlbums()[0].get() : nullptr, album)
        << "nothing happens before the main thread turns";
    drain();
    AVAlbums selected = view->selectedAlbums();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].get(), album);
}

TEST_F(SourceListMessagesThreadTest, AnAlbumGoneBeforeItsPostedStepArrivesIsNotSelected) {
    Ref<Album> album(newAlbum("Gone soon"));
    ASSERT_TRUE(album);
    controller->selectAlbum(mgr->archiveAlbum());
    ASSERT_TRUE(addedFromWriter(db, mgr, album.get()));
    controller->removeAlbum(album.get(), false);
    drain();
    AVAlbums selected = view->selectedAlbums();
    for (const Ref<Album> &a : selected) EXPECT_NE(a.get(), album.get());
    EXPECT_LT(view->rowForItem(id(album)), 0);
}
