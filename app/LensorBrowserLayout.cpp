// The window layout "LensorBrowser": a floating utility panel titled
// "MediaBrowser" whose whole content is the placeholder of the media browser
// view, sized with the panel.
#include "app/LensorBrowser.h"

#include "Utils/StringUtil.h"

namespace {
constexpr NSRect kPanel{{0, 0}, {300, 400}};
}  // namespace

Ref<NSWindow> LensorBrowserBuildWindow(LensorBrowser *owner)
{
    auto panel = makeRef<NSPanel>(kPanel,
                                  NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask |
                                      NSUtilityWindowMask,
                                  NSBackingStoreBuffered, false);
    panel->setFloatingPanel(true);
    panel->setTitle(StringUtil::localizedString("MediaBrowser"_ns));
    NSView *content = panel->contentView();
    auto placeholder = makeRef<NSView>(content->bounds());
    placeholder->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    content->addSubview(placeholder);
    owner->view = placeholder.get();
    panel->center();
    return panel;
}
