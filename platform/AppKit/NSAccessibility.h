// Accessibility answered in process: a view tells its role and the other
// attributes below when asked by name (NSView::accessibilityAttributeValue
// and friends). Plain views are ignored (their unignored subviews stand in
// their place among a parent's children); a subclass that stands for
// something the user works with answers NO to accessibilityIsIgnored and
// names its role.
#pragma once

#include "platform/Foundation/NSString.h"

inline constexpr NSStringConstant NSAccessibilityRoleAttribute{"AXRole"};
inline constexpr NSStringConstant NSAccessibilityRoleDescriptionAttribute{"AXRoleDescription"};
inline constexpr NSStringConstant NSAccessibilityDescriptionAttribute{"AXDescription"};
inline constexpr NSStringConstant NSAccessibilityParentAttribute{"AXParent"};
inline constexpr NSStringConstant NSAccessibilityChildrenAttribute{"AXChildren"};
inline constexpr NSStringConstant NSAccessibilityWindowAttribute{"AXWindow"};
inline constexpr NSStringConstant NSAccessibilityPositionAttribute{"AXPosition"};
inline constexpr NSStringConstant NSAccessibilitySizeAttribute{"AXSize"};
inline constexpr NSStringConstant NSAccessibilityFocusedAttribute{"AXFocused"};

inline constexpr NSStringConstant NSAccessibilityUnknownRole{"AXUnknown"};
inline constexpr NSStringConstant NSAccessibilityGroupRole{"AXGroup"};

// The words that describe a role ("group"; "unknown" for a role it does not
// know). The subrole is not used.
Ref<NSString> NSAccessibilityRoleDescription(const Ref<NSString> &role, const Ref<NSString> &subrole);
