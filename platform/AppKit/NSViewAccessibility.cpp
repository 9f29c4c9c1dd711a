// The accessibility answers of views (NSAccessibility.h).
#include "platform/AppKit/NSAccessibility.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>

namespace {

struct RoleWords {
    const char *role;
    const char *words;
};
constexpr RoleWords kRoleWords[] = {
    {"AXGroup", "group"},
    {"AXUnknown", "unknown"},
};

void collectUnignored(const NSView *view, NSMutableArray *into) {
    for (const Ref<NSView> &sub : view->subviewList()) {
        if (sub->isHidden()) continue;
        if (sub->accessibilityIsIgnored()) collectUnignored(sub.get(), into);
        else into->addObject(sub);
    }
}

NSRect frameOnScreen(const NSView *view) {
    NSRect base = view->convertRectToView(view->bounds(), nullptr);
    return view->window() ? view->window()->convertRectToScreen(base) : base;
}

id parentOf(NSView *view) {
    for (NSView *up = view->superview(); up; up = up->superview())
        if (!up->accessibilityIsIgnored()) return id(up);
    return id(view->window());
}

bool isFocused(NSView *view) { return view->window() && view->window()->firstResponder() == view; }

using Answer = id (*)(NSView *view);
struct AttributeAnswer {
    const char *attribute;
    Answer answer;
};
const AttributeAnswer kAnswers[] = {
    {"AXRole", [](NSView *) -> id { return NSAccessibilityUnknownRole; }},
    {"AXRoleDescription",
     [](NSView *v) -> id {
         auto role = kr_cast<NSString>(v->accessibilityAttributeValue(NSAccessibilityRoleAttribute));
         return NSAccessibilityRoleDescription(role, nullptr);
     }},
    {"AXParent", parentOf},
    {"AXChildren",
     [](NSView *v) -> id {
         auto children = NSMutableArray::array();
         collectUnignored(v, children.get());
         return children;
     }},
    {"AXWindow", [](NSView *v) -> id { return id(v->window()); }},
    {"AXPosition", [](NSView *v) -> id { return NSValue::valueWithPoint(frameOnScreen(v).origin); }},
    {"AXSize", [](NSView *v) -> id { return NSValue::valueWithSize(frameOnScreen(v).size); }},
    {"AXFocused", [](NSView *v) -> id { return NSNumber::numberWithBool(isFocused(v)); }},
};

bool isAttribute(const Ref<NSString> &attribute, const char *name) {
    return attribute && attribute->UTF8String() == name;
}

}  // namespace

Ref<NSString> NSAccessibilityRoleDescription(const Ref<NSString> &role, const Ref<NSString> &) {
    for (const RoleWords &w : kRoleWords)
        if (isAttribute(role, w.role)) return NSString::stringWithUTF8String(w.words);
    return "unknown"_ns;
}

Ref<NSArray> NSView::accessibilityAttributeNames() const {
    auto names = NSMutableArray::array();
    for (const AttributeAnswer &a : kAnswers) names->addObject(NSString::stringWithUTF8String(a.attribute));
    return names;
}

id NSView::accessibilityAttributeValue(const Ref<NSString> &attribute) {
    Ref<NSView> keep(this);
    for (const AttributeAnswer &a : kAnswers)
        if (isAttribute(attribute, a.attribute)) return a.answer(this);
    return nullptr;
}

bool NSView::accessibilityIsAttributeSettable(const Ref<NSString> &attribute) {
    return isAttribute(attribute, NSAccessibilityFocusedAttribute.UTF8String()) && acceptsFirstResponder();
}

id NSView::accessibilityAttributeValueForParameter(const Ref<NSString> &, const id &) { return nullptr; }

void NSView::accessibilitySetValue(const id &value, const Ref<NSString> &forAttribute) {
    auto flag = kr_cast<NSNumber>(value);
    if (!accessibilityIsAttributeSettable(forAttribute) || !flag || !window()) return;
    if (flag->boolValue()) window()->makeFirstResponder(this);
    else if (isFocused(this)) window()->makeFirstResponder(nullptr);
}
