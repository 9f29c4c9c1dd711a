// The window layout "AboutPanel": a small panel with the program's name in
// bold and the version text under it, both centred.
#include "Utils/StringUtil.h"
#include "app/ExtendedApplication.h"
#include "platform/Graphics/NSFont.h"

namespace {
Ref<NSTextField> centredLabel(NSRect frame, const Ref<NSString> &text)
{
    Ref<NSTextField> label = NSTextField::labelWithString(text);
    label->setFrame(frame);
    label->setAlignment(NSCenterTextAlignment);
    return label;
}
}  // namespace

void KRBuildAboutPanelLayout(ExtendedApplication *owner, NSMutableArray *topLevelObjects)
{
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 320, 140), NSTitledWindowMask | NSClosableWindowMask,
                                  NSBackingStoreBuffered, false);
    Ref<NSTextField> name = centredLabel(NSMakeRect(20, 80, 280, 30), StringUtil::localizedString("AppName"_ns));
    name->setFont(NSFont::boldSystemFontOfSize(16));
    Ref<NSTextField> version = centredLabel(NSMakeRect(20, 30, 280, 40), ""_ns);
    panel->contentView()->addSubview(name);
    panel->contentView()->addSubview(version);

    owner->mAboutWindow = panel;
    owner->mVersionString = version.get();
    topLevelObjects->addObject(panel);
    owner->awakeFromNib();
}
