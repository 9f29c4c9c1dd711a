// ExtendedApplication: the program's application object. It filters events
// before they are dispatched (modifier-change notifications, Command-= acting
// as Command-+, the keys of the backup-snapshot browsing) and shows the about
// panel. main installs it as the application's class before the application
// is first asked for.
//
// The scripting interface of the photo application (script commands, the
// albums and selection scripts read, the Services entries beyond an empty
// list) needs a scripting layer and an open library document, neither of
// which this tool has.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"

#include <cstdint>

// Posted with the event as object when the modifier keys change.
inline constexpr NSStringConstant EAModifiersChangedNotification{"EAModifiersChanged"};

class ExtendedApplication : public NSApplication {
    KR_DECLARE_CLASS(ExtendedApplication, NSApplication)
public:
    ExtendedApplication() = default;

    // -- Events
    void sendEvent(NSEvent *event) override;
    NSWindow *mainWindowAtBeginningOfSendEvent() const { return _mainWindowAtBeginningOfSendEvent.get(); }
    bool isQuitting() const { return mQuitting; }
    void setQuitting(bool quitting) { mQuitting = quitting; }

    // -- About panel: made from its layout on first use, then centred and
    // brought to front as key window.
    void orderFrontStandardAboutPanelWithOptions(const Ref<NSDictionary> &options);

    // Outlets of the about panel's layout.
    Ref<NSWindow> mAboutWindow;
    NSTextField *mVersionString = nullptr;
    // The layout's top-level objects, kept for the life of the application.
    Ref<NSMutableArray> mAboutPanelNibObjects;

private:
    // Whether the key press was handled here instead of being dispatched.
    bool filterKeyDown(NSEvent *event);
    void modifiersChanged(NSEvent *event);

    KRWeak<NSWindow> _mainWindowAtBeginningOfSendEvent;
    uint32_t mLastEventModifiers = 0;
    bool mQuitting = false;
};

// The window layout "AboutPanel": the panel with the program's name and the
// version text; connects the owner's outlets, puts the panel in the array of
// top-level objects and sends awakeFromNib.
void KRBuildAboutPanelLayout(ExtendedApplication *owner, NSMutableArray *topLevelObjects);

// One entry of the system's Services registry (the dictionary as the registry
// holds it).
class ServiceEntry : public NSObject {
    KR_DECLARE_CLASS(ServiceEntry, NSObject)
public:
    ServiceEntry() = default;
    explicit ServiceEntry(const Ref<NSDictionary> &dictionary) : serviceDictionary(dictionary) {}
    id executablePath() const { return value("NSExecutablePath"); }
    id bundlePath() const { return value("NSBundlePath"); }
    id portName() const { return value("NSPortName"); }
    id sendTypes() const { return value("NSSendTypes"); }
    id userData() const { return value("NSUserData"); }
    id message() const { return value("NSMessage"); }
    id menuItem() const { return value("NSMenuItem"); }
    // The "default" title of "NSMenuItem".
    id defaultMenuItem() const;

    Ref<NSDictionary> serviceDictionary;

private:
    id value(const char *key) const;
};

class ServicesInfo {
public:
    // The entries of the system's Services registry whose "NSSendTypes" hold
    // the type, in registry order. This system keeps no Services registry:
    // the list is empty.
    static Ref<NSArray> serviceEntriesForPboardType(const Ref<NSString> &type);
    // The same over the registry's entries (dictionaries).
    static Ref<NSArray> serviceEntriesInRegistry(const Ref<NSArray> &registry, const Ref<NSString> &type);
};
