// Tab views (selection by click and by identifier, the delegate's veto and
// notices, the content rect) and window toolbars (items from the delegate,
// the window growing under its title bar, clicks, selection, hiding).
#include "KitTestSupport.h"

using namespace krtest;

namespace {

class TabDelegate : public NSObject, public NSTabViewDelegate {
    KR_DECLARE_CLASS(TabDelegate, NSObject)
public:
    TabDelegate() = default;
    bool tabViewShouldSelectTabViewItem(NSTabView *, NSTabViewItem *item) override {
        return !refuse || !item->identifier()->isEqual(refuse);
    }
    void tabViewWillSelectTabViewItem(NSTabView *tabs, NSTabViewItem *item) override {
        log.push_back("will " + kr::toStdString(kr_cast<NSString>(item->identifier())) +
                      (tabs->selectedTabViewItem() == item ? " (already)" : ""));
    }
    void tabViewDidSelectTabViewItem(NSTabView *tabs, NSTabViewItem *item) override {
        log.push_back("did " + kr::toStdString(kr_cast<NSString>(item->identifier())) +
                      (tabs->selectedTabViewItem() == item ? "" : " (not yet)"));
    }
    id refuse;
    std::vector<std::string> log;
};
KR_DEFINE_CLASS(TabDelegate, NSObject)

class Prefs : public NSObject, public NSToolbarDelegate {
    KR_DECLARE_CLASS(Prefs, NSObject)
public:
    Prefs() = default;
    Ref<NSArray> toolbarAllowedItemIdentifiers(NSToolbar *) override { return names(); }
    Ref<NSArray> toolbarDefaultItemIdentifiers(NSToolbar *) override { return names(); }
    Ref<NSArray> toolbarSelectableItemIdentifiers(NSToolbar *) override { return names(); }
    Ref<NSToolbarItem> toolbarItemForItemIdentifier(NSToolbar *, NSString *identifier, bool insert) override {
        if (identifier->isEqualToString("Nothing"_ns)) return nullptr;
        auto item = makeRef<NSToolbarItem>(Ref<NSString>(identifier));
        item->setLabel(Ref<NSString>(identifier));
        item->setTarget(recorder);
        item->setAction(SEL("fire:"));
        inserted = inserted && insert;
        return item;
    }
    static Ref<NSArray> names() { return NSArray::arrayWithObjects("General"_ns, "Nothing"_ns, "Advanced"_ns); }
    ActionRecorder *recorder = nullptr;
    bool inserted = true;
};
KR_DEFINE_CLASS(Prefs, NSObject)

}  // namespace

class TabViewToolbarTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 400, 300));
        recorder = makeRef<ActionRecorder>();
    }
    Ref<NSWindow> window;
    Ref<ActionRecorder> recorder;
};

TEST_F(TabViewToolbarTest, TabsSelectByClickAndIdentifierWithTheDelegatesSay) {
    auto tabs = makeRef<NSTabView>(NSMakeRect(10, 10, 300, 200));
    auto delegate = makeRef<TabDelegate>();
    tabs->setDelegate(delegate.get());
    for (const char *name : {"one", "two", "three"}) {
        auto item = makeRef<NSTabViewItem>(NSString::stringWithUTF8String(name));
        item->setLabel(NSString::stringWithUTF8String(name));
        item->setView(makeRef<NSView>());
        tabs->addTabViewItem(item);
    }
    window->contentView()->addSubview(tabs);
    window->display();
    EXPECT_EQ(tabs->contentRect(), NSMakeRect(1, 23, 298, 176));
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItemAtIndex(0)) << "the first item added is selected";
    EXPECT_EQ(tabs->tabViewItemAtIndex(0)->view()->frame(), tabs->contentRect());
    delegate->log.clear();
    NSRect tab = tabs->rectOfTabAtIndex(2);
    mScreen->click(window->convertBaseToScreen(tabs->convertPointToView(NSMakePoint(NSMidX(tab), NSMidY(tab)), nullptr)));
    drain();
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItemAtIndex(2));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"will three", "did three"}));
    EXPECT_FALSE(tabs->tabViewItemAtIndex(0)->view()->superview()) << "only the selected view is shown";
    delegate->refuse = "two"_ns;
    tabs->selectTabViewItemWithIdentifier("two"_ns);
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItemAtIndex(2)) << "refused";
    tabs->selectTabViewItemWithIdentifier("missing"_ns);
    EXPECT_EQ(tabs->indexOfTabViewItemWithIdentifier("missing"_ns), NSNotFound);
    tabs->setFrameSize(NSMakeSize(200, 100));
    EXPECT_EQ(tabs->tabViewItemAtIndex(2)->view()->frame(), NSMakeRect(1, 23, 198, 76));
    delegate->refuse = nullptr;
    tabs->removeTabViewItem(tabs->tabViewItemAtIndex(2));
    EXPECT_EQ(tabs->selectedTabViewItem(), tabs->tabViewItemAtIndex(1)) << "the neighbour takes over";
}

TEST_F(TabViewToolbarTest, ToolbarGrowsTheWindowAndSendsItsItemsActions) {
    auto prefs = makeRef<Prefs>();
    prefs->recorder = recorder.get();
    auto toolbar = makeRef<NSToolbar>("PreferenceToolbar"_ns);
    toolbar->setDelegate(prefs.get());
    NSRect before = window->frame();
    NSSize content = window->contentView()->frame().size;
    window->setToolbar(toolbar);
    EXPECT_EQ(window->frame().size.height, before.size.height + 56);
    EXPECT_EQ(NSMaxY(window->frame()), NSMaxY(before)) << "the top edge stays";
    EXPECT_EQ(window->contentView()->frame().size, content);
    ASSERT_EQ(toolbar->items()->count(), 2u) << "an identifier without an item is left out";
    EXPECT_TRUE(prefs->inserted);
    EXPECT_TRUE(toolbar->supportsSelection());
    window->display();
    auto *bar = kr_cast<KRWindowToolbarView>(toolbar->barView());
    NSRect second = bar->rectOfItemAtIndex(1);
    mScreen->click(window->convertBaseToScreen(bar->convertPointToView(NSMakePoint(NSMidX(second), NSMidY(second)), nullptr)));
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->lastSender.get(), toolbar->items()->objectAtIndex(1).get());
    EXPECT_TRUE(toolbar->selectedItemIdentifier()->isEqualToString("Advanced"_ns));
    toolbar->setVisible(false);
    EXPECT_EQ(window->frame(), before);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(window->contentView()->frame().size, content);
}
