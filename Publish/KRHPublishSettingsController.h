// The settings controller a publisher plug-in answers from
// settingsController while its settings sheet is begun. Begun not embedded,
// the plug-in shows the sheet itself and ends it from its own buttons;
// begun embedded, the host lends the settings panel's content view to a
// sheet of its own, passes the settings it shows and ends the settings with
// that sheet. Either way the end reaches the modal delegate's didEnd
// selector once, with 1 (publish) or 0.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class NSView;
class NSWindow;

class KRHPublishSettingsController {
public:
    virtual ~KRHPublishSettingsController() = default;
    // The panel whose content view is the settings view.
    virtual NSWindow *settingsPanel() = 0;
    // The advanced settings view inside it (nil: none) and whether it shows now.
    virtual NSView *advancedSettingsView() { return nullptr; }
    virtual bool advancedSettingsShown() { return false; }
    // A setting of the album to publish ("KRHPublishSetNameKey": its name).
    virtual void setSetting(const id &value, const Ref<NSString> &key) = 0;
    // Ends the settings; later ends do nothing.
    virtual void endSettings(NSInteger returnCode) = 0;
    virtual bool settingsEnded() const = 0;
};

inline KRHPublishSettingsController *KRHPublishSettings(const id &controller) {
    return dynamic_cast<KRHPublishSettingsController *>(controller.get());
}
