// Selection lists and album lists.
#include "tests/model/ModelTestSupport.h"

#include "model/KRAlbumList.h"
#include "model/KRModelServices.h"
#include "model/KRSelectionList.h"

#include <memory>

namespace {

class TestAlbum : public AlbumInterface {
public:
    TestAlbum(const char *uid, uint64_t group, bool visible) : mUid(NSSTR(uid)), mGroup(group), mVisible(visible) {}
    Ref<NSString> uid() const override { return mUid; }
    uint64_t group() const override { return mGroup; }
    bool isInGroup(uint64_t group) const override { return (mGroup & group) != 0; }
    bool isVisible() const override { return mVisible; }

private:
    Ref<NSString> mUid;
    uint64_t mGroup;
    bool mVisible;
};

std::string uids(const KRAlbumList *list) {
    std::string out;
    for (AlbumInterface *a : list->albums()) out += a->uid()->UTF8String();
    return out;
}

TEST(AlbumListTest, GroupsVisibilityMovesAndOwnership) {
    auto a = makeRef<TestAlbum>("A", 1, false), b = makeRef<TestAlbum>("B", 1, true), c = makeRef<TestAlbum>("C", 2, false),
         d = makeRef<TestAlbum>("D", 1, false);
    EXPECT_EQ(KRAlbumListCount(nullptr, false), 0);
    EXPECT_EQ(KRAlbumListIndexOf(nullptr, a.get()), -1);
    EXPECT_EQ(KRAlbumListAlbumAtIndex(nullptr, 0, false), nullptr);
    KRAlbumList *list = KRAlbumListNew();
    for (auto &x : {a, b, c, d}) KRAlbumListAddAlbum(list, x.get());
    EXPECT_EQ(list->count(true), 1);
    EXPECT_EQ(list->albumAtIndex(0, true), b.get());
    EXPECT_EQ(list->firstIndexOfGroup(1), 0);
    EXPECT_EQ(list->lastIndexOfGroup(1), 1);
    EXPECT_EQ(list->lastAlbumInGroup(1), b.get());
    EXPECT_EQ(list->firstIndexOfGroup(8), 3);
    EXPECT_EQ(list->lastIndexOfGroup(8), 3);
    EXPECT_EQ(list->albumsInGroupAndSubgroup(8, 0), nullptr);
    EXPECT_EQ(list->uidArray(true)->count(), 4u);
    list->moveAlbum(a.get(), c.get());
    EXPECT_EQ(uids(list), "BCAD");
    list->moveAlbum(a.get(), a.get());
    EXPECT_EQ(uids(list), "BCAD");
    list->removeAtIndex(9);  // outside: nothing
    std::unique_ptr<KRAlbumList> other(KRAlbumListNew());
    for (auto &x : {a, b, a}) other->insertAlbum(x.get(), false, -1);
    std::unique_ptr<KRAlbumList> target(KRAlbumListNew());
    target->insertAlbum(b.get(), false, -1);
    target->insertList(other.get(), true, 0);
    EXPECT_EQ(uids(target.get()), "AB");
    auto holder = ALHolder::hold(list);
    KRAlbumListRemoveAll(list);
    KRAlbumListDelete(list);
    EXPECT_EQ(KRAlbumListCount(holder->albumList(), false), 4);
    int before = int(a->retainCount());
    holder = nullptr;
    EXPECT_EQ(int(a->retainCount()), before - 1);
    other->removeIf([](AlbumInterface *, void *) { return true; }, nullptr);
    EXPECT_EQ(other->count(false), 0);
    target->removeAll();
}

TEST_F(ModelTest, SelectionsBecomePhotoListsOnce) {
    KRPhotoInfo *a = addPhoto(1, 1, 8), *b = addPhoto(2, 2, 8);
    mStore->beginWriteTransaction();
    auto *roll = new KRRoll();
    roll->setKey(8);
    roll->KRPhotoList::insertPhoto(a, false, -1, false, false);
    roll->KRPhotoList::insertPhoto(b, false, -1, false, false);
    KRSelectionList *selection = KRSelectionListNewIndexed();
    EXPECT_EQ(KRSelectionListDescription(selection)->UTF8String(), "<empty>");
    KRSelectionListAddSelectable(selection, roll);
    KRSelectionListAddSelectable(selection, a);
    std::unique_ptr<KRPhotoList> photos(KRSelectionListNewPhotoList(selection, false, 1, false));
    EXPECT_EQ(photos->count(), 2);
    EXPECT_EQ(photos->at(0), a);
    std::unique_ptr<KRPhotoList> without(KRSelectionListNewPhotoList(selection, false, 0, false));
    EXPECT_EQ(without->count(), 1);
    KRSelectionListDelete(selection);
    for (KRPhotoInfo *p : {a, b}) KRPhotoInfo::flushPendingChanges(p, false);
    roll->release();
    mStore->endTransaction();
}

// The current window's controller, recording what a photo command asks of it.
class RecordingController : public KRDocumentController {
public:
    void selectAlbum(AlbumInterface *album) override { calls.push_back(std::string("album ") + album->uid()->UTF8String()); }
    void setSelection(const KRSelectionList *selection) override {
        std::string keys;
        for (int32_t i = 0; i < selection->count(); ++i) keys += " " + std::to_string(selection->selectableAtIndex(i)->key());
        calls.push_back("select" + keys);
    }
    void trashAction() override { calls.push_back("trash"); }
    std::vector<std::string> calls;
};

class WindowServices : public KRApplicationServices {
public:
    KRDocumentController *currentDocumentController() override { return controller; }
    KRDocumentController *controller = nullptr;
};

TEST_F(ModelTest, RemoveCommandSelectsAlbumAndPhotoThenTrashes) {
    KRPhotoInfo *p = addPhoto(5, 100);
    auto album = makeRef<TestAlbum>("A", 1, true);
    Ref<KRPhotoObjCProxy> proxy = KRPhotoObjCProxy::proxyWithPhotoInfo(p);
    proxy->handleRemoveScriptCommand(album.get());  // no window: nothing to do, nothing breaks

    RecordingController controller;
    WindowServices services;
    services.controller = &controller;
    KRApplicationServices::setShared(&services);
    proxy->handleRemoveScriptCommand(album.get());
    proxy->handleRemoveScriptCommand(nullptr);  // no album: the photo goes to the trash from where it is
    KRApplicationServices::setShared(nullptr);
    const std::vector<std::string> expected = {"album A", "select 5", "trash", "select 5", "trash"};
    EXPECT_EQ(controller.calls, expected);
}

}  // namespace
