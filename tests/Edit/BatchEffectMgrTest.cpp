// Batch effects through a recording edit-mode controller and progress display.
#include "tests/Edit/EditTestSupport.h"

#include "Album/Album.h"
#include "Edit/BatchEffectMgr.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using edit_test::EditTest;
using edit_test::Log;

class FakeProgress : public BatchProgressHost {
public:
    void startWithMin(float min, float max, const Ref<NSString> &text, bool enableCancel) override {
        log.push_back("start " + std::to_string(int(min)) + "-" + std::to_string(int(max)) +
                      (enableCancel ? " cancel" : " no cancel"));
        startText = text;
    }
    void setCancelAction(std::function<void()> action) override { cancel = std::move(action); }
    void incrementBy(float amount) override { done += amount; }
    void setPrimaryText(const Ref<NSString> &text) override { primary = text; }
    void stop() override { log.push_back("stop"); }
    Log log;
    Ref<NSString> startText, primary;
    std::function<void()> cancel;
    float done = 0;
};

// Shows each photo it is given in the fixture's editor; moving on commits
// the photo shown before (its black-and-white and antique levels are noted).
class FakeController : public BatchEditController {
public:
    FakeController(Edit *edit, std::map<uint32_t, int> &destroyed) : mEdit(edit), mDestroyed(destroyed) {}
    ~FakeController() override { ++mDestroyed[0]; }
    void setDelegate(BatchEffectMgr *d) override { delegate = d; }
    void setCurrentAlbum(Album *album) override { currentAlbum = album; }
    void setCurrentPhoto(KRPhotoInfo *photo, Album *) override {
        commitShown();
        pending = photo;
    }
    Edit *currentEdit() override { return withEditor ? mEdit : nullptr; }
    Album *actualCurrentAlbum() override { return currentAlbum; }
    void applyEnhance() override { ++enhanced; }
    void commitShown() {
        if (!shown) return;
        levels[shown->key()] = {mEdit->effectsViewButtonLevel(0), mEdit->effectsViewButtonLevel(2)};
        delegate->editMgrCommittedEditsForPhotoInfo(this, shown);
        shown = nullptr;
    }
    BatchEffectMgr *delegate = nullptr;
    Album *currentAlbum = nullptr;
    KRPhotoInfo *pending = nullptr, *shown = nullptr;
    std::map<uint32_t, std::pair<int, int>> levels;
    bool withEditor = true;
    int enhanced = 0;

private:
    Edit *mEdit;
    std::map<uint32_t, int> &mDestroyed;
};

class BatchEffectTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        BatchEffectMgr::setControllerFactory([this] {
            auto c = std::make_unique<FakeController>(mEdit.get(), destroyed);
            controller = c.get();
            return std::unique_ptr<BatchEditController>(std::move(c));
        });
        list = KRPhotoListNew();
    }
    void TearDown() override {
        BatchEffectMgr::setControllerFactory(nullptr);
        KRPhotoListDelete(list);
        EditTest::TearDown();
    }
    // Photos 1 to n; those in `blackAndWhite` are stored black and white.
    void select(int n, std::set<uint32_t> blackAndWhite = {}, uint32_t first = 1) {
        for (uint32_t key = first; key < first + uint32_t(n); ++key) {
            Ref<EditList> stored;
            if (blackAndWhite.count(key)) {
                auto m = makeRef<MutableEditList>();
                m->setEdit(1.0f, "blackwhite"_ns);
                stored = m;
            }
            KRPhotoListAddPhoto(list, showPhoto(key, 30, 20, 0, stored));
        }
    }
    // Delivers the photos the controller asks for until it asks for none,
    // the editor showing each with its stored list; the batch then ends.
    void run(const std::function<void(int)> &afterLoad = {}) {
        for (int loads = 0; controller && controller->pending && loads < 50; ++loads) {
            KRPhotoInfo *photo = std::exchange(controller->pending, nullptr);
            KRImage *image = edit_test::greyImage(30, 20, 64);
            mImages.push_back(image);
            mEdit->setCurrentPhoto(photo, image);
            controller->shown = photo;
            FakeController *c = controller;
            manager->editMgrLoadedImage(c, image, photo);
            if (afterLoad) afterLoad(loads);
        }
        // The finished batch lets go of its controller from the run loop.
        EXPECT_TRUE(NSRunLoop::runUntil([this] { return destroyed[0] == 1; }, 10)) << "the controller stayed";
    }
    Ref<BatchEffectMgr> start(int32_t effect) {
        manager = makeRef<BatchEffectMgr>();
        manager->initWithProgress(&progress);
        manager->applyEffect(effect, list);
        return manager;
    }
    KRPhotoList *list = nullptr;
    FakeProgress progress;
    FakeController *controller = nullptr;
    std::map<uint32_t, int> destroyed;
    Ref<BatchEffectMgr> manager;
};

TEST_F(BatchEffectTest, AnEmptySelectionStartsNothing) {
    start(kBatchBlackAndWhite);
    EXPECT_EQ(controller, nullptr);
    EXPECT_TRUE(progress.log.empty());
    EXPECT_EQ(manager->album(), nullptr);
}

TEST_F(BatchEffectTest, BlackAndWhiteReachesEveryPhotoAndKeepsThoseThatHadIt) {
    select(3, {2});
    start(kBatchBlackAndWhite);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(progress.log, (Log{"start 0-3 cancel"}));
    EXPECT_TRUE(progress.startText->isEqualToString(StringUtil::localizedString("BatchChangeProgress"_ns)));
    ASSERT_NE(manager->album(), nullptr);
    EXPECT_EQ(manager->album()->count(), 3);
    EXPECT_FALSE(manager->album()->isPersistent());
    EXPECT_EQ(controller->currentAlbum, manager->album());
    EXPECT_EQ(controller->pending->key(), 1u);
    FakeController *c = controller;
    std::map<uint32_t, std::pair<int, int>> *levels = &c->levels;
    std::map<uint32_t, std::pair<int, int>> seen;
    run([&](int) { seen = *levels; });
    // Each photo is committed as the controller moves on; the last with the controller's release.
    for (uint32_t key : {1u, 2u}) EXPECT_EQ(seen[key].first, 1) << key;
    EXPECT_EQ(manager->currentEffect(), kBatchNone);
    EXPECT_EQ(mEdit->effectsViewButtonLevel(0), 1);  // photo 3, still shown
    EXPECT_EQ(progress.done, 2);                     // per committed photo, not per load
    EXPECT_EQ(progress.log.back(), "stop");
}

TEST_F(BatchEffectTest, ACancelledBatchChangesNoFurtherPhoto) {
    select(3);
    start(kBatchAntique);
    FakeController *c = controller;
    std::map<uint32_t, std::pair<int, int>> seen;
    run([&](int loads) {
        if (loads == 0) progress.cancel();
        if (c == controller) seen = c->levels;
    });
    EXPECT_EQ(seen[1].second, 1);                   // the first photo had its antique step
    EXPECT_EQ(mEdit->effectsViewButtonLevel(2), 0);  // photo 2 was shown, not changed
    EXPECT_TRUE(progress.primary->isEqualToString(StringUtil::localizedString("BatchChangeCanceled"_ns)));
    EXPECT_EQ(progress.log.back(), "stop");
}

TEST_F(BatchEffectTest, OnePhotoHasNoCancelButtonAndAPhotoWithoutEditorIsSkipped) {
    select(2);
    start(kBatchEnhance);
    controller->withEditor = false;  // the first photo has no editor: the batch goes on
    FakeController *c = controller;
    int enhanced = 0;
    run([&](int loads) {
        if (loads == 0) c->withEditor = true;
        enhanced = c->enhanced;
    });
    EXPECT_EQ(enhanced, 1);  // the second photo only
    KRPhotoListRemoveAll(list);
    select(1, {}, 10);
    destroyed.clear();
    start(kBatchFade);
    EXPECT_EQ(progress.log.back(), "start 0-1 no cancel");
    run();
    EXPECT_EQ(mEdit->effectsViewButtonLevel(3), 1);
}

}  // namespace
