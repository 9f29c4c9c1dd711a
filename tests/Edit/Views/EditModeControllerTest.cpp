// The edit mode controller over a real film strip of a converted sample
// library: containers and the current edit, the index rules of removal,
// compare mode, the panels following the current edit, and the grid
// following the strip's selection (12 selected show 8, 3 of 5 keep 3, one
// replaces in place), with the neighbour walks wrapping and ending.
#include "EditModeTestSupport.h"
#include "tests/Edit/RenderGate.h"
#include "Edit/Views/LoopController.h"
#include "platform/AppKit/NSMenu.h"

#include "model/KRImage.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <chrono>
#include <set>

#include "model/KRSelectionList.h"
#include "ui/hud/widgets/HUDHorizontalView.h"
#include "ui/hud/windows/HUDWindow.h"
#include "model/KRStack.h"
#include "platform/Foundation/NSException.h"

namespace editmode_test {
namespace {

TEST_F(EditModeTest, ContainerLinksEditorAndLayer) {
    open(3);
    mgr->addEditForPhoto(photos[0], album);
    KREditContainer *c = mgr->containerAtIndex(0);
    auto *layer = layerAt(0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->edit, c->edit());
    EXPECT_EQ(c->edit()->editLayer(), layer);
    EXPECT_EQ(c->edit()->editMgr(), static_cast<EditMgrHost *>(mgr.get()));
    EXPECT_EQ(photoAt(0), photos[0]);
    EXPECT_TRUE(view.has("frame 0 of 1"));
    EXPECT_TRUE(view.has("add 0 new 0"));
    EXPECT_EQ(layer->target.width, 1000);
}

TEST_F(EditModeTest, AddingAlwaysMakesTheNewContainerCurrent) {
    open(3);
    for (int i = 0; i < 3; ++i) {
        mgr->addEditForPhoto(photos[size_t(i)], album);
        EXPECT_EQ(mgr->selectedEdit(), i);
        EXPECT_EQ(mgr->currentEdit(), mgr->containerAtIndex(i)->edit());
        EXPECT_EQ(mgr->currentPhoto(), photos[size_t(i)]);
    }
    EXPECT_TRUE(view.has("frame 2 of 3"));
    EXPECT_EQ(mgr->editEditingInfo(photos[1]), mgr->containerAtIndex(1)->edit());
    EXPECT_TRUE(mgr->photoIsACurrentPhoto(photos[2]));
}

// The photos in use by edit mode, by the grid: each editor's photo in grid
// order, the same photo twice when compare shows it twice; none without editors.
TEST_F(EditModeTest, VolatileImagesListTheGridsPhotosInOrder) {
    open(3);
    auto listed = [this] {
        KRPhotoList *list = mgr->volatileImages();
        std::vector<KRPhotoInfo *> out;
        for (int32_t i = 0; i < KRPhotoListCount(list); ++i) out.push_back(KRPhotoListPhotoAtIndex(list, i));
        KRPhotoListDelete(list);
        return out;
    };
    EXPECT_TRUE(listed().empty());
    mgr->addEditForPhoto(photos[2], album);
    EXPECT_EQ(listed(), (std::vector<KRPhotoInfo *>{photos[2]}));
    mgr->addEditForPhoto(photos[0], album);
    mgr->addEditForPhoto(photos[2], album);
    EXPECT_EQ(listed(), (std::vector<KRPhotoInfo *>{photos[2], photos[0], photos[2]}));
}

TEST_F(EditModeTest, ResettingTheEditContextsKeepsTheEdits) {
    open(1);
    mgr->resetEdit();  // no editor: nothing to reach
    mgr->addEditForPhoto(photos[0], album);
    Edit *edit = mgr->currentEdit();
    edit->performApplyEffect(EditEffect::sepia, 1, true, false);
    mgr->resetEdit();
    mgr->resetAllEditContexts();
    EXPECT_EQ(edit->effectsViewButtonLevel(1), 1);
    EXPECT_TRUE(edit->hasPendingEdit());
    EXPECT_EQ(mgr->currentEdit(), edit);
}

TEST_F(EditModeTest, RemovalIndexRules) {
    open(3);
    struct Case {
        int32_t current, removed, indexAfter;
        int photoAfter;  // photo of the current container after
    };
    for (Case c : {Case{2, 2, 1, 1}, Case{2, 0, 1, 2}, Case{0, 2, 0, 0}}) {
        for (int i = 0; i < 3; ++i) mgr->addEditForPhoto(photos[size_t(i)], album);
        mgr->selectEdit(c.current);
        mgr->removeEditAtIndex(c.removed);
        EXPECT_EQ(mgr->editCount(), 2);
        EXPECT_EQ(mgr->selectedEdit(), c.indexAfter) << c.current << " " << c.removed;
        EXPECT_EQ(mgr->currentPhoto(), photos[size_t(c.photoAfter)]) << c.current << " " << c.removed;
        while (mgr->editCount() > 0) mgr->removeEditAtIndex(0);
    }
}

TEST_F(EditModeTest, IndexesOutsideTheGridRaise) {
    open(2);
    mgr->addEditForPhoto(photos[0], album);
    auto reason = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const NSExceptionError &e) {
            return e.reason()->UTF8String();
        }
        return std::string("no exception");
    };
    EXPECT_NE(reason([&] { mgr->removeEditAtIndex(1); }).find("EditMgr:removeEditAtIndex index out of range"),
              std::string::npos);
    EXPECT_NE(reason([&] { mgr->selectEdit(-1); }).find("EditMgr:selectEdit index out of range"), std::string::npos);
    EXPECT_NE(reason([&] { mgr->makeEditCurrent2(5); }).find("EditMgr:makeEditCurrent2"), std::string::npos);
    EXPECT_NE(reason([&] { mgr->closeEditAtIndex(1); }).find("EditMgr:closeEditAtIndex"), std::string::npos);
    EXPECT_NE(reason([&] { mgr->replaceEditForPhoto(photos[1], album, 1, 0); }).find("EditMgr:replaceEditForPhoto"),
              std::string::npos);
    EXPECT_EQ(mgr->editCount(), 1);
}

TEST_F(EditModeTest, MakingTheCurrentIndexCurrentAgainDoesNothing) {
    open(2);
    mgr->addEditForPhoto(photos[0], album);
    mgr->addEditForPhoto(photos[1], album);
    view.log.clear();
    sharedLog().clear();
    EXPECT_FALSE(mgr->makeEditAtIndexCurrent(1));
    EXPECT_TRUE(view.log.empty());
    EXPECT_TRUE(sharedLog().empty());
    EXPECT_TRUE(mgr->makeEditAtIndexCurrent(0));
    EXPECT_EQ(mgr->selectedEdit(), 0);
    EXPECT_TRUE(view.has("cursor rects"));
    EXPECT_TRUE(strip->getSelection(strip->indexForPhotoInfo(photos[0])));
}

TEST_F(EditModeTest, LeavingAContainerEndsItsRedEyeAndRetouchModes) {
    open(2);
    mgr->addEditForPhoto(photos[0], album);
    mgr->addEditForPhoto(photos[1], album);
    layerAt(1)->redEye = layerAt(1)->retouch = true;
    mgr->makeEditCurrent2(0);
    EXPECT_FALSE(layerAt(1)->redEye);
    EXPECT_FALSE(layerAt(1)->retouch);
}

TEST_F(EditModeTest, CompareInAOnePhotoStripShowsThePhotoTwice) {
    open(1);
    mgr->addEditForPhoto(photos[0], album);
    mgr->toggleCompareMode();
    ASSERT_EQ(mgr->editCount(), 2);
    EXPECT_EQ(photoAt(0), photos[0]);
    EXPECT_EQ(photoAt(1), photos[0]);
    EXPECT_EQ(mgr->selectedEdit(), 1);
    // The strip shows one selected photo now: the duplicate goes, one stays.
    selectInStrip({0});
    ASSERT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(photoAt(0), photos[0]);
    EXPECT_EQ(mgr->selectedEdit(), 0);
}

TEST_F(EditModeTest, CompareAddsTheNextPhotoAndBackKeepsTheCurrentOne) {
    open(4);
    mgr->addEditForPhoto(photos[3], album);
    strip->selectPhotoInfo(photos[3]);
    mgr->toggleCompareMode();
    ASSERT_EQ(mgr->editCount(), 2);
    EXPECT_EQ(photoAt(1), photos[0]) << "the walk wraps past the end";
    EXPECT_EQ(mgr->selectedEdit(), 1);

    mgr->addEditForPhoto(photos[2], album);
    mgr->selectEdit(1);
    mgr->toggleCompareMode();
    ASSERT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(mgr->selectedEdit(), 0);
    EXPECT_EQ(photoAt(0), photos[0]);
}

TEST_F(EditModeTest, ToolPanelClosesTheEffectsPanelAndReopensItAfter) {
    open(2);
    FakePanel crop("crop"), blemish("retouch"), adjust("adjust");
    mgr->setCropHUDController(&crop);
    mgr->setBlemishHUDController(&blemish);
    mgr->setHUDController(&adjust);
    mgr->addEditForPhoto(photos[0], album);
    ASSERT_TRUE(mgr->effectsController());
    mgr->effects->visible = true;
    mgr->setEffectsPanelWasVisible(true);
    layerAt(0)->crop = true;
    sharedLog().clear();
    mgr->updatePanelsForEditChange(nullptr);
    EXPECT_TRUE(crop.visible);
    EXPECT_FALSE(mgr->effects->visible);
    EXPECT_EQ(crop.edit, mgr->currentEdit());
    EXPECT_EQ(adjust.edit, mgr->currentEdit());
    layerAt(0)->crop = false;
    layerAt(0)->redEye = true;
    mgr->updatePanelsForEditChange(nullptr);
    EXPECT_FALSE(crop.visible);
    EXPECT_TRUE(blemish.visible);
    EXPECT_NE(std::find(sharedLog().begin(), sharedLog().end(), "retouch mode 1"), sharedLog().end());
    EXPECT_FALSE(mgr->effects->visible);
    layerAt(0)->redEye = false;
    mgr->updatePanelsForEditChange(nullptr);
    EXPECT_TRUE(mgr->effects->visible) << "no tool panel: the Effects panel is back";
    mgr->resetHUDControllers();
    EXPECT_EQ(crop.edit, nullptr);
    EXPECT_EQ(mgr->effects->edit, nullptr);
    mgr->setCropHUDController(nullptr), mgr->setBlemishHUDController(nullptr), mgr->setHUDController(nullptr);
}

TEST_F(EditModeTest, WhiteBalanceDialogueReusesItsWindowWithANewView) {
    open(1);
    mgr->addEditForPhoto(photos[0], album);
    layerAt(0)->whiteBalance = true;
    mgr->updatePanelsForEditChange(nullptr);
    HUDWindow *window = mgr->hudDialogue();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title()->UTF8String(), "White Balance");
    HUDHorizontalView *first = mgr->hudDialogueView();
    Ref<HUDHorizontalView> keep(first);
    mgr->showHUDDialogue(nullptr, "again"_ns);
    EXPECT_EQ(mgr->hudDialogue(), window);
    EXPECT_NE(mgr->hudDialogueView(), first);
    EXPECT_EQ(window->contentView(), static_cast<NSView *>(mgr->hudDialogueView()));
    layerAt(0)->whiteBalance = false;
    mgr->updatePanelsForEditChange(nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(mgr->hudDialogue(), window) << "kept for the next showing";
}

TEST_F(EditModeTest, TwelveSelectedShowEightAndLeaveThoseSelected) {
    open(12);
    mgr->addEditForPhoto(photos[0], album);
    std::vector<long> all;
    for (long i = 0; i < 12; ++i) all.push_back(i);
    selectInStrip(all);
    EXPECT_EQ(mgr->editCount(), 8);
    EXPECT_EQ(strip->countSelected(), 8);
    // The photo in edit and the next seven of the selection in strip order;
    // the last four are let go.
    const std::vector<KRPhotoInfo *> grid = gridPhotos();
    const std::set<KRPhotoInfo *> shown(grid.begin(), grid.end());
    EXPECT_EQ(shown.size(), grid.size()) << "no photo twice";
    EXPECT_EQ(shown, std::set<KRPhotoInfo *>(photos.begin(), photos.begin() + 8));
    for (long i = 0; i < 12; ++i)
        EXPECT_EQ(strip->getSelection(i) || strip->getSecondarySelection(i), i < 8) << i;
}

TEST_F(EditModeTest, ThreeOfFiveKeepsTheSelectedAndTheCurrentEdit) {
    open(5);
    mgr->addEditForPhoto(photos[0], album);
    selectInStrip({0, 1, 2, 3, 4});
    ASSERT_EQ(mgr->editCount(), 5);
    mgr->selectEdit(mgr->editCount() - 1);
    Edit *current = mgr->editEditingInfo(photos[2]);
    mgr->makeEditCurrent(current);
    view.log.clear();
    selectInStrip({2, 0, 4});
    ASSERT_EQ(mgr->editCount(), 3);
    std::vector<KRPhotoInfo *> want{photos[0], photos[2], photos[4]};
    auto shown = gridPhotos();
    std::sort(shown.begin(), shown.end()), std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want);
    // Photos 3 then 1 went: from the last index to the first.
    std::vector<std::string> removals;
    for (auto &e : view.log)
        if (e.rfind("remove ", 0) == 0) removals.push_back(e);
    EXPECT_EQ(removals, (std::vector<std::string>{"remove 3 close 0", "remove 1 close 0"}));
}

TEST_F(EditModeTest, OneSelectedReplacesTheContainerInPlace) {
    open(3);
    mgr->addEditForPhoto(photos[0], album);
    Edit *before = mgr->currentEdit();
    selectInStrip({2});
    ASSERT_EQ(mgr->editCount(), 1);
    EXPECT_EQ(photoAt(0), photos[2]);
    EXPECT_NE(mgr->currentEdit(), before);
    ASSERT_TRUE(mgr->currentEdit());
    EXPECT_EQ(mgr->currentEdit()->currentInfo(), photos[2]) << "the edit in place is the chosen photo's";
    EXPECT_EQ(mgr->currentEdit(), mgr->containerAtIndex(0)->edit());
    EXPECT_TRUE(view.has("remove 0 replace 0"));
    EXPECT_TRUE(view.has("add 0 replace 0"));
    // The same photo again changes nothing but the panels.
    view.log.clear();
    Edit *now = mgr->currentEdit();
    selectInStrip({2});
    EXPECT_EQ(mgr->currentEdit(), now);
    EXPECT_FALSE(view.has("add 0 replace 0"));
}

TEST_F(EditModeTest, NeighbourWalksWrapAndPassHiddenStackMembers) {
    open(5);
    mgr->addEditForPhoto(photos[0], album);
    EXPECT_EQ(mgr->infoAfterOnScreenImage(photos[4]), photos[0]);
    EXPECT_EQ(mgr->infoBeforeOnScreenImage(photos[0]), photos[4]);
    EXPECT_EQ(mgr->infoAfterAfterOnScreenImage(photos[3]), photos[0]);
    EXPECT_EQ(mgr->infoAfterOnScreenImage(nullptr), nullptr);
    EXPECT_EQ(mgr->indexOfOnScreenImage(), 0);

    // Photos 1-3 become a closed stack keyed on 1: 2 and 3 are passed over.
    KRStack *stack = stackPhotos(1, 3);
    ASSERT_TRUE(stack);
    KRPhotoInfo *key = stack->keyPhoto();
    album->setStackOpen(false, key);
    std::vector<KRPhotoInfo *> hidden;
    for (int i = 1; i <= 3; ++i)
        if (photos[size_t(i)] != key) hidden.push_back(photos[size_t(i)]);
    for (KRPhotoInfo *h : hidden) EXPECT_TRUE(mgr->photoIsHidden(h));
    EXPECT_FALSE(mgr->photoIsHidden(key));
    // The walk from a hidden member still ends, at a shown photo.
    ASSERT_EQ(key, photos[1]);
    KRPhotoInfo *after = mgr->infoAfterOnScreenImage(hidden[0]);
    EXPECT_EQ(after, photos[4]) << "past the stack's hidden members";
    album->setStackOpen(true, key);
    EXPECT_FALSE(mgr->photoIsHidden(hidden[0]));
}

TEST_F(EditModeTest, SelectionReportHoldsTheCurrentPhoto) {
    open(2);
    KRSelectionList *none = mgr->retrieveSelection();
    EXPECT_EQ(none->count(), 0);
    delete none;
    mgr->addEditForPhoto(photos[1], album);
    KRSelectionList *one = mgr->retrieveSelection();
    ASSERT_EQ(one->count(), 1);
    EXPECT_EQ(one->selectableAtIndex(0), static_cast<KRSelectable *>(photos[1]));
    delete one;
    EXPECT_TRUE(mgr->hasSelection());
}

// A small solid image for a queued render.
Ref<CIImage> solidImage() {
    std::vector<float> px(8 * 6 * 4, 1.0f);
    return CIImage::imageWithBitmapData(NSData::dataWithBytes(px.data(), px.size() * 4), 8 * 16, CGSizeMake(8, 6),
                                        kCIFormatRGBAf, nullptr);
}

// The controller's end waits for its renders only up to its limit; a render
// still held then finishes on its own, and the renderer goes once idle.
TEST_F(EditModeTest, TheControllersEndWaitsForARenderOnlyUpToItsLimit) {
    open(2);
    const double kept = EditMgr::renderWaitSeconds();
    EditMgr::setRenderWaitSeconds(0.3);
    edit_test::RenderGate gate;
    EditBackgroundRender *render = mgr->backgroundRenderMgr();
    ASSERT_NE(render, nullptr);
    gate.install(*render);
    KRPhotoInfo *photo = photos[0];
    KRFileImage *file = photo->fileImage(kKRImageCurrent);
    ASSERT_NE(file, nullptr);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    render->startBackgroundRenderWith(solidImage(), CGSize{8, 6}, false, false, file->fileInfo(), photo, nullptr,
                                      srgb, nullptr);
    CGColorSpaceRelease(srgb);
    gate.waitForArrivals(1);
    const size_t before = EditMgr::lingeringRenderCount();
    const auto start = std::chrono::steady_clock::now();
    mgr = nullptr;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(290)) << "the end waits its 0.3 s limit for the held render";
    EXPECT_LT(waited, std::chrono::seconds(5)) << "and no longer";
    EXPECT_EQ(EditMgr::lingeringRenderCount(), before + 1);
    EXPECT_EQ(render->count(), 1u);
    gate.open();
    // Each later controller's end lets idle renderers go.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (EditMgr::lingeringRenderCount() > before && std::chrono::steady_clock::now() < limit) {
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.02).get());
        makeRef<EditMgr>();
    }
    EXPECT_EQ(EditMgr::lingeringRenderCount(), before);
    EditMgr::setRenderWaitSeconds(kept);
}


TEST_F(EditModeTest, ThePhotoGridIsTheContainersInGridOrder) {
    open(3);
    EXPECT_TRUE(mgr->photoGrid().empty());
    for (int i : {2, 0, 1}) mgr->addEditForPhoto(photos[size_t(i)], album);
    ASSERT_EQ(mgr->photoGrid().size(), 3u);
    const std::vector<KRPhotoInfo *> want{photos[2], photos[0], photos[1]};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mgr->photoGrid()[i].get(), mgr->containerAtIndex(int32_t(i)));
        EXPECT_EQ(mgr->photoGrid()[i]->edit()->currentInfo(), want[i]);
    }
    mgr->removeEditAtIndex(1);
    ASSERT_EQ(mgr->photoGrid().size(), 2u);
    EXPECT_EQ(mgr->photoGrid()[1]->edit()->currentInfo(), photos[1]);
}

// The editor moves the controller's loupe: its small ring's centre goes to the
// point (the panel's origin is half the ring to the left and the panel's
// height less half the ring below: 128 / 2 and 324.7645 - 64).
TEST_F(EditModeTest, TheEditorMovesTheControllersLoupe) {
    open(1);
    mgr->addEditForPhoto(photos[0], album);
    Edit *edit = mgr->currentEdit();
    edit->updateLoop(NSMakePoint(300, 200));  // the test controller makes no loupe: nothing to move
    EXPECT_EQ(mgr->loupeController(), nullptr);
    mgr->realPanels = true;
    auto *loupe = dynamic_cast<LoopController *>(mgr->loopController());
    ASSERT_TRUE(loupe);
    EXPECT_EQ(mgr->loupeController(), static_cast<EditLoupeHost *>(loupe));
    loupe->showPanel();
    struct Case {
        NSPoint to;
        NSPoint position, origin;
    };
    const Case cases[] = {
        {{500, 450}, {500, 450}, {436, 450 - 260.7645}},
        {{64, 400}, {64, 400}, {0, 400 - 260.7645}},
        {{NAN, 10}, {64, 400}, {0, 400 - 260.7645}},  // not a place: the loupe stays
    };
    for (const Case &c : cases) {
        edit->updateLoop(c.to);
        SCOPED_TRACE(c.to.x);
        EXPECT_EQ(loupe->position().x, c.position.x);
        EXPECT_EQ(loupe->position().y, c.position.y);
        EXPECT_NEAR(loupe->panel()->frame().origin.x, c.origin.x, 1e-3);
        EXPECT_NEAR(loupe->panel()->frame().origin.y, c.origin.y, 1e-3);
    }
    mgr->loopController()->closePanel();
}


// Undo and the clearing of a tool mode's work go to the current photo's editor.
TEST_F(EditModeTest, UndoAndClearingAToolModesWorkFollowTheCurrentEdit) {
    open(2);
    EXPECT_EQ(mgr->undoManager(), nullptr);
    mgr->clearEditsForCurrentEditMode(nullptr);  // no editor: nothing to clear
    mgr->addEditForPhoto(photos[0], album);
    mgr->addEditForPhoto(photos[1], album);
    Edit *first = mgr->containerAtIndex(0)->edit(), *second = mgr->containerAtIndex(1)->edit();
    ASSERT_NE(first->currentUndoManager(), second->currentUndoManager());
    EXPECT_EQ(mgr->undoManager(), second->currentUndoManager());
    mgr->selectEdit(0);
    EXPECT_EQ(mgr->undoManager(), first->currentUndoManager());

    auto straighten = [](Edit *e) { return e->editList()->editForKey("straighten"_ns); };
    first->performStraightenChange(5, true, true);
    second->performStraightenChange(4, true, true);
    mgr->clearEditsForCurrentEditMode(nullptr);  // not in straighten mode: nothing
    EXPECT_EQ(straighten(first), 5);
    layerAt(0)->straighten = true;
    mgr->clearEditsForCurrentEditMode(nullptr);
    EXPECT_EQ(straighten(first), 0);
    EXPECT_EQ(straighten(second), 4) << "only the current photo's";
    first->performStraightenChange(3, true, true);
    auto item = makeRef<NSMenuItem>("Clear"_ns, SEL("clearEditsForCurrentEditMode:"), ""_ns);
    ASSERT_TRUE(mgr->respondsToSelector(item->action()));
    mgr->performSelector(item->action(), id(item.get()));
    EXPECT_EQ(straighten(first), 0);
    mgr->undoManager()->undo();
    EXPECT_EQ(straighten(first), 3);
}

}  // namespace
}  // namespace editmode_test
