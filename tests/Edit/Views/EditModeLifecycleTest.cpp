// Edit mode entering and leaving the main area: removal commits every
// container from the last, closes the panels and unbinds them; the size
// slider's tooltips are swapped in and back; the modifier keys (shift shows
// the photo without its edits, not with command or while typing; option
// flips the rotate look); the film-strip size preference; the RAW badge
// stays off for a photo that is not RAW.
#include "EditModeTestSupport.h"

#include "Utils/KRCurrentEvent.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/KRToolbarItem.h"

#include <atomic>

namespace editmode_test {
namespace {

std::atomic<uint32_t> gFlags{0};
KRCurrentEventInfo currentFlags() { return KRCurrentEventInfo{true, gFlags.load(), 1.0}; }
constexpr uint32_t kShift = 0x20000, kOption = 0x80000, kCommand = 0x100000;

// A window whose size slider buttons carry tooltips.
class SizedArchive : public FakeArchive {
public:
    NSView *minThumbSizeButton() override { return minButton.get(); }
    NSView *maxThumbSizeButton() override { return maxButton.get(); }
    Ref<NSView> minButton = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    Ref<NSView> maxButton = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
};

class EditModeLifecycleTest : public EditModeTest {
protected:
    void openInstalled(int photoCount) {
        open(photoCount);
        archive.window = makeRef<NSWindow>(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask, NSBackingStoreBuffered,
                                           false);
        archive.window->setReleasedWhenClosed(false);
        archive.window->contentView()->addSubview(view.mView);
        archive.window->makeKeyAndOrderFront(nullptr);
        archive.minButton->setToolTip("smaller"_ns);
        archive.maxButton->setToolTip("larger"_ns);
        mgr->setController(&archive);
        KRSetCurrentEventProvider(currentFlags);
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        gFlags = 0;
        if (archive.window) archive.window->close();
        EditModeTest::TearDown();
        archive.window = nullptr;
    }
    void modifiers(uint32_t flags) {
        gFlags = flags;
        mgr->_modifiersChanged(nullptr);
    }
    SizedArchive archive;
};

TEST_F(EditModeLifecycleTest, RemovalCommitsEveryContainerFromTheLastAndUnbindsThePanels) {
    openInstalled(3);
    FakePanel crop("crop"), adjust("adjust");
    mgr->setCropHUDController(&crop);
    mgr->setHUDController(&adjust);
    mgr->viewWasInstalled();
    for (int i = 0; i < 3; ++i) mgr->addEditForPhoto(photos[size_t(i)], album);
    mgr->updatePanelsForEditChange(nullptr);
    crop.visible = adjust.visible = true;
    mgr->setEffectsPanelWasVisible(true);
    // An exposure change in the first and the last container.
    for (int32_t i : {0, 2}) {
        Edit *edit = mgr->containerAtIndex(i)->edit();
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return !edit->isLoadingImage(); }, 5)) << i;
        edit->performExposureChange(1, true, false);
    }
    view.log.clear();
    mgr->viewWasRemoved();
    // Each changed photo now has a modified image of its own; the unchanged one none.
    db->beginTransaction();
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_EQ(photos[i]->editState(), 2) << "photo " << i << "'s exposure change was committed";
        EXPECT_NE(photos[i]->fileImage(kKRImageCurrent), photos[i]->fileImage(kKRImageOriginal)) << i;
    }
    EXPECT_EQ(photos[1]->editState(), 0) << "nothing to commit";
    db->endTransaction();
    std::vector<std::string> removals;
    for (auto &e : view.log)
        if (e.rfind("remove ", 0) == 0) removals.push_back(e);
    EXPECT_EQ(removals, (std::vector<std::string>{"remove 2 close 0", "remove 1 close 0", "remove 0 close 0"}));
    EXPECT_EQ(mgr->editCount(), 0);
    EXPECT_FALSE(crop.visible);
    EXPECT_FALSE(adjust.visible);
    EXPECT_EQ(crop.edit, nullptr);
    EXPECT_EQ(adjust.edit, nullptr);
    EXPECT_FALSE(mgr->effectsPanelWasVisible());
    EXPECT_EQ(strip->count(), 0) << "the strip lets its thumbs go";
    mgr->setCropHUDController(nullptr), mgr->setHUDController(nullptr);
}

TEST_F(EditModeLifecycleTest, SizeSliderTooltipsSwapInAndBack) {
    openInstalled(1);
    mgr->viewWasInstalled();
    EXPECT_EQ(archive.minButton->toolTip()->UTF8String(), "Fit the photo in the window");
    EXPECT_EQ(archive.maxButton->toolTip()->UTF8String(), "Zoom in to the photo's full size");
    mgr->viewWasRemoved();
    EXPECT_EQ(archive.minButton->toolTip()->UTF8String(), "smaller");
    EXPECT_EQ(archive.maxButton->toolTip()->UTF8String(), "larger");
}

TEST_F(EditModeLifecycleTest, ShiftShowsTheOriginalButNotWithCommandOrWhileTyping) {
    openInstalled(1);
    mgr->addEditForPhoto(photos[0], album);
    struct Case {
        uint32_t flags;
        bool original;
    };
    for (Case c : {Case{kShift, true}, Case{0, false}, Case{kShift | kCommand, false}, Case{kShift, true},
                   Case{kShift | kOption, false}}) {
        modifiers(c.flags);
        EXPECT_EQ(mgr->showOriginalKeyDown(), c.original) << std::hex << c.flags;
    }
    // Typing in a field: shift changes nothing.
    auto field = makeRef<NSTextView>(NSMakeRect(0, 0, 50, 20));
    field->setFieldEditor(true);
    archive.window->contentView()->addSubview(field);
    archive.window->makeFirstResponder(field.get());
    modifiers(kShift);
    EXPECT_FALSE(mgr->showOriginalKeyDown());
    modifiers(0);
    EXPECT_FALSE(mgr->showOriginalKeyDown());
}

TEST_F(EditModeLifecycleTest, CropViewKeepsTheEditsShown) {
    openInstalled(1);
    mgr->addEditForPhoto(photos[0], album);
    layerAt(0)->crop = true;
    modifiers(kShift);
    EXPECT_FALSE(mgr->showOriginalKeyDown());
}

TEST_F(EditModeLifecycleTest, OptionFlipsTheRotateTooltip) {
    openInstalled(1);
    auto item = KRToolbarItem::buttonItemWithImageNamed("tools_rotate-CCW"_ns, Ref<NSString>(), Ref<NSString>(), 0,
                                                         Ref<NSFont>(), nullptr, SEL(), Ref<NSString>());
    ASSERT_TRUE(item);
    mgr->setRotateItem(item.get());
    NSUserDefaults::standardUserDefaults()->setBool(false, "RotateClockwise"_ns);
    mgr->_loadPreferences(nullptr);
    Ref<NSString> counter = item->tooltip();
    EXPECT_EQ(counter->UTF8String(), "Rotate the selected photos counterclockwise");
    modifiers(kOption);
    Ref<NSString> flipped = item->tooltip();
    EXPECT_EQ(flipped->UTF8String(), "Rotate the selected photos clockwise");
    modifiers(0);
    EXPECT_EQ(item->tooltip()->UTF8String(), counter->UTF8String());
    NSUserDefaults::standardUserDefaults()->setBool(true, "RotateClockwise"_ns);
    mgr->_loadPreferences(nullptr);
    EXPECT_EQ(item->tooltip()->UTF8String(), flipped->UTF8String());
}

TEST_F(EditModeLifecycleTest, StripSizePreferenceIsStored) {
    openInstalled(1);
    auto *defaults = NSUserDefaults::standardUserDefaults().get();
    mgr->setPlacardSizePreference(88);
    EXPECT_EQ(defaults->floatForKey("EditThumbSize"_ns), 88);
    EXPECT_EQ(mgr->placardSizePreference(), 88);
    mgr->setPlacardSizePinnedPreference(true);
    EXPECT_TRUE(defaults->boolForKey("EditThumbSizePinned"_ns));
    EXPECT_TRUE(mgr->placardSizePinnedPreference());
}

TEST_F(EditModeLifecycleTest, NoRAWBadgeForAPhotoThatIsNotRAW) {
    openInstalled(1);
    mgr->addEditForPhoto(photos[0], album);
    mgr->refreshRAW();
    EXPECT_FALSE(mgr->rawOn());
    EXPECT_EQ(mgr->rawBadge(), nullptr);
}

}  // namespace
}  // namespace editmode_test
