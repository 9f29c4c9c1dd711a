// Colour wells and the shared colour panel: a click activates one well at a
// time, the swatch clicked in the panel goes to the active well, which sends
// its action; the opacity slider gives the colour its alpha only while the
// panel shows alpha.
#include "KitTestSupport.h"

#include "platform/AppKit/NSColorPanel.h"
#include "platform/Foundation/NSNotification.h"

using namespace krtest;

namespace {

class ColorWellTest : public KitTest {};

Ref<NSColor> rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return NSColor::colorWithDeviceRed(r, g, b, a); }

// Counts the panel's change notifications.
class ChangeCounter : public NSObject {
    KR_DECLARE_CLASS(ChangeCounter, NSObject)
public:
    ChangeCounter() = default;
    void changed(const Ref<NSNotification> &) { ++count; }
    int count = 0;
};

}  // namespace

KR_DEFINE_CLASS(ChangeCounter, NSObject)
KR_METHODS(ChangeCounter) { cls.addMethod("changed:", &ChangeCounter::changed); }

TEST_F(ColorWellTest, TheSwatchClickedGoesToTheActiveWellAlone) {
    Ref<NSWindow> window = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto first = makeRef<NSColorWell>(NSMakeRect(20, 20, 44, 24));
    auto second = makeRef<NSColorWell>(NSMakeRect(80, 20, 44, 24));
    auto recorder = makeRef<ActionRecorder>();
    for (NSColorWell *well : {first.get(), second.get()}) {
        well->setTarget(recorder.get());
        well->setAction(SEL("fire:"));
        window->contentView()->addSubview(well);
    }
    first->setColor(rgba(0, 1, 0, 1));
    window->makeKeyAndOrderFront(nullptr);
    auto counter = makeRef<ChangeCounter>();
    NSColorPanel *panel = NSColorPanel::sharedColorPanel();
    panel->setFrameOrigin(NSMakePoint(600, 400));  // clear of the window
    NSNotificationCenter::defaultCenter()->addObserver(counter.get(), SEL("changed:"),
                                                       NSColorPanelColorDidChangeNotification, panel);

    click(first.get());
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->color()->isEqual(rgba(0, 1, 0, 1)));
    EXPECT_EQ(recorder->fired, 0) << "activating sends nothing";
    // The palette's third row is the full hues: red first, blue sixth.
    ASSERT_EQ(panel->swatches().size(), 32u);
    click(panel->swatches()[16].get());
    EXPECT_TRUE(first->color()->isEqual(rgba(1, 0, 0, 1)));
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->lastSender.get(), first.get());
    EXPECT_EQ(counter->count, 2) << "the well's colour shown, then the swatch's";

    // The second well takes over; the first keeps its colour.
    click(second.get());
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    click(panel->swatches()[21].get());
    EXPECT_TRUE(second->color()->isEqual(rgba(0, 0, 1, 1)));
    EXPECT_TRUE(first->color()->isEqual(rgba(1, 0, 0, 1)));
    EXPECT_EQ(recorder->fired, 2);

    // A second click puts the well down; a disabled well is put down and takes no click.
    click(second.get());
    EXPECT_FALSE(second->isActive());
    click(panel->swatches()[0].get());
    EXPECT_TRUE(second->color()->isEqual(rgba(0, 0, 1, 1)));
    first->activate(true);
    first->setEnabled(false);
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(panel->activeColorWell(), nullptr);
    click(first.get());
    EXPECT_FALSE(first->isActive());
    // A well that leaves its window is put down.
    second->activate(true);
    second->removeFromSuperview();
    EXPECT_FALSE(second->isActive());
    EXPECT_EQ(panel->activeColorWell(), nullptr);
    EXPECT_EQ(recorder->fired, 2);
    NSNotificationCenter::defaultCenter()->removeObserver(counter.get());
}

TEST_F(ColorWellTest, TheOpacitySliderCountsOnlyWhileThePanelShowsAlpha) {
    Ref<NSWindow> window = makeWindow(NSMakeRect(100, 100, 300, 200));
    auto well = makeRef<NSColorWell>(NSMakeRect(20, 20, 44, 24));
    window->contentView()->addSubview(well);
    NSColorPanel *panel = NSColorPanel::sharedColorPanel();
    panel->setShowsAlpha(false);
    EXPECT_TRUE(panel->opacitySlider()->isHidden());
    well->activate(true);
    panel->opacitySlider()->setDoubleValue(0.25);
    panel->pickColor(rgba(1, 0, 0, 1));
    EXPECT_TRUE(well->color()->isEqual(rgba(1, 0, 0, 1))) << "without alpha every colour is opaque";

    panel->setShowsAlpha(true);
    EXPECT_FALSE(panel->opacitySlider()->isHidden());
    panel->opacitySlider()->setDoubleValue(0.25);
    panel->pickColor(rgba(0, 0, 1, 1));
    EXPECT_TRUE(well->color()->isEqual(rgba(0, 0, 1, 0.25)));
    // Moving the slider changes the alpha of the colour shown.
    panel->opacitySlider()->setDoubleValue(0.75);
    panel->opacityChanged(id(panel->opacitySlider()));
    EXPECT_TRUE(well->color()->isEqual(rgba(0, 0, 1, 0.75)));
    // A colour given to the panel moves the slider to its alpha.
    panel->setColor(rgba(0, 1, 0, 0.5));
    EXPECT_DOUBLE_EQ(panel->opacitySlider()->doubleValue(), 0.5);
    EXPECT_TRUE(well->color()->isEqual(rgba(0, 1, 0, 0.5)));
    well->deactivate();
}
