// Accessibility answered in process: the attributes a view answers, ignored
// views standing aside for their subviews, what may be set, and a subclass
// that answers some attributes itself and leaves the rest to the view.
#include "KitTestSupport.h"

#include "platform/AppKit/NSAccessibility.h"
#include "platform/Foundation/NSValue.h"

using namespace krtest;

namespace {

// Stands for a grid of items: a group described as "items", the rest the
// view's.
class GridView : public NSView {
public:
    using NSView::NSView;
    bool accessibilityIsIgnored() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    id accessibilityAttributeValue(const Ref<NSString> &attribute) override {
        if (attribute->isEqualToString(NSAccessibilityRoleAttribute)) return NSAccessibilityGroupRole;
        if (attribute->isEqualToString(NSAccessibilityRoleDescriptionAttribute) ||
            attribute->isEqualToString(NSAccessibilityDescriptionAttribute))
            return "items"_ns;
        return NSView::accessibilityAttributeValue(attribute);
    }
    bool accessibilityIsAttributeSettable(const Ref<NSString> &attribute) override {
        if (attribute->isEqualToString(NSAccessibilityRoleAttribute) ||
            attribute->isEqualToString(NSAccessibilityRoleDescriptionAttribute))
            return false;
        return NSView::accessibilityIsAttributeSettable(attribute);
    }
};

class Leaf : public NSView {
public:
    using NSView::NSView;
    bool accessibilityIsIgnored() const override { return false; }
};

std::string textOf(const id &value) {
    auto s = kr_cast<NSString>(value);
    return s ? s->UTF8String() : "(not a string)";
}

}  // namespace

class AccessibilityTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 300, 200));
        window->orderFront(nullptr);
        grid = makeRef<GridView>(NSMakeRect(10, 20, 200, 150));
        auto plain = makeRef<NSView>(NSMakeRect(5, 5, 100, 100));  // ignored: its leaves are the grid's
        leafA = makeRef<Leaf>(NSMakeRect(0, 0, 10, 10));
        leafB = makeRef<Leaf>(NSMakeRect(20, 0, 10, 10));
        auto hidden = makeRef<Leaf>(NSMakeRect(40, 0, 10, 10));
        hidden->setHidden(true);
        plain->addSubview(leafA);
        plain->addSubview(hidden);
        grid->addSubview(plain);
        grid->addSubview(leafB);
        window->contentView()->addSubview(grid);
    }
    Ref<NSWindow> window;
    Ref<GridView> grid;
    Ref<Leaf> leafA, leafB;
};

TEST_F(AccessibilityTest, APlainViewAnswersRoleGeometryFamilyAndFocus) {
    EXPECT_TRUE(makeRef<NSView>()->accessibilityIsIgnored());
    EXPECT_EQ(textOf(leafA->accessibilityAttributeValue(NSAccessibilityRoleAttribute)), "AXUnknown");
    EXPECT_EQ(textOf(leafA->accessibilityAttributeValue(NSAccessibilityRoleDescriptionAttribute)), "unknown");
    EXPECT_EQ(leafA->accessibilityAttributeValue(NSAccessibilityParentAttribute), id(grid.get()))
        << "the ignored view between them stands aside";
    EXPECT_EQ(grid->accessibilityAttributeValue(NSAccessibilityParentAttribute), id(window.get()));
    EXPECT_EQ(leafA->accessibilityAttributeValue(NSAccessibilityWindowAttribute), id(window.get()));
    // Content at (100, 100); grid at (10, 20), plain at (5, 5) in it, leaf B at (20, 0) in the grid.
    auto position = kr_cast<NSValue>(leafA->accessibilityAttributeValue(NSAccessibilityPositionAttribute));
    auto size = kr_cast<NSValue>(leafB->accessibilityAttributeValue(NSAccessibilitySizeAttribute));
    ASSERT_TRUE(position && size);
    EXPECT_TRUE(NSEqualPoints(position->pointValue(), NSMakePoint(115, 125)));
    EXPECT_TRUE(NSEqualSizes(size->sizeValue(), NSMakeSize(10, 10)));
    EXPECT_TRUE(NSEqualPoints(kr_cast<NSValue>(leafB->accessibilityAttributeValue(NSAccessibilityPositionAttribute))
                                  ->pointValue(),
                              NSMakePoint(130, 120)));
    EXPECT_FALSE(leafA->accessibilityAttributeValue("AXSomethingElse"_ns));
    EXPECT_FALSE(leafA->accessibilityAttributeValueForParameter("AXStringForRange"_ns, NSValue::valueWithRange({0, 1})));
    EXPECT_EQ(leafA->accessibilityAttributeNames()->count(), 8u);
}

TEST_F(AccessibilityTest, ChildrenAreTheUnignoredVisibleViewsBelowInTreeOrder) {
    auto children = kr_cast<NSArray>(grid->accessibilityAttributeValue(NSAccessibilityChildrenAttribute));
    ASSERT_TRUE(children);
    ASSERT_EQ(children->count(), 2u) << "the hidden leaf is left out";
    EXPECT_EQ(children->objectAtIndex(0), id(leafA.get()));
    EXPECT_EQ(children->objectAtIndex(1), id(leafB.get()));
    auto top = kr_cast<NSArray>(window->contentView()->accessibilityAttributeValue(NSAccessibilityChildrenAttribute));
    ASSERT_EQ(top->count(), 1u);
    EXPECT_EQ(top->objectAtIndex(0), id(grid.get()));
}

TEST_F(AccessibilityTest, ASubclassAnswersItsOwnAndLeavesTheRestToTheView) {
    struct Case {
        NSStringConstant attribute;
        std::string value;
        bool settable;
    } cases[] = {
        {NSAccessibilityRoleAttribute, "AXGroup", false},
        {NSAccessibilityRoleDescriptionAttribute, "items", false},
        {NSAccessibilityDescriptionAttribute, "items", false},
        {NSAccessibilityFocusedAttribute, "(not a string)", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textOf(grid->accessibilityAttributeValue(c.attribute)), c.value) << c.attribute.UTF8String();
        EXPECT_EQ(grid->accessibilityIsAttributeSettable(c.attribute), c.settable) << c.attribute.UTF8String();
    }
    EXPECT_EQ(textOf(NSAccessibilityRoleDescription(NSAccessibilityGroupRole, nullptr)), "group");
}

TEST_F(AccessibilityTest, SettingFocusedMovesTheFirstResponderOnlyForViewsThatTakeIt) {
    EXPECT_FALSE(leafA->accessibilityIsAttributeSettable(NSAccessibilityFocusedAttribute));
    leafA->accessibilitySetValue(NSNumber::numberWithBool(true), NSAccessibilityFocusedAttribute);
    EXPECT_NE(window->firstResponder(), leafA.get());
    grid->accessibilitySetValue(NSNumber::numberWithBool(true), NSAccessibilityFocusedAttribute);
    EXPECT_EQ(window->firstResponder(), grid.get());
    EXPECT_TRUE(kr_cast<NSNumber>(grid->accessibilityAttributeValue(NSAccessibilityFocusedAttribute))->boolValue());
    grid->accessibilitySetValue("not a number"_ns, NSAccessibilityFocusedAttribute);
    EXPECT_EQ(window->firstResponder(), grid.get()) << "a value of the wrong class changes nothing";
    grid->accessibilitySetValue(NSNumber::numberWithBool(false), NSAccessibilityFocusedAttribute);
    EXPECT_NE(window->firstResponder(), grid.get());
}
