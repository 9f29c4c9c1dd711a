// BurnInfo: the disc-burn placard of the photo and events views, shown from
// "BurnArmedNotification" to "BurnDisarmedNotification". It names what would
// be burned (the shown album and its photos) and what the disc drives hold,
// and offers Burn and Cancel. The drives come from the burner source the
// program installs (the library window's disc drives); there is no disc
// recording here, so Burn only reports that no recorder is found.
#pragma once

#include "platform/AppKit/NSView.h"

#include <string>
#include <vector>

class ArchiveControllerHost;
class NSButton;
class NSTextField;

// One disc drive as the burner source reports it.
struct KRBurnerState {
    std::string path;
    bool hasMedia = false;
    bool mediaIsBlank = false;
};

class KRBurnerSource {
public:
    virtual ~KRBurnerSource() = default;
    virtual std::vector<KRBurnerState> burners() = 0;
};

// Null: no drives.
void KRSetBurnerSource(KRBurnerSource *source);
KRBurnerSource *KRGetBurnerSource();

class BurnInfo : public NSView {
    KR_DECLARE_CLASS(BurnInfo, NSView)
public:
    explicit BurnInfo(NSRect frame = NSMakeRect(0, 0, 600, 44));

    // Arming and disarming a burn, as the burn command and Cancel do.
    static void postArmed(const id &sender);
    static void postDisarmed(const id &sender);

    NSObject *infoController() const { return _infoController; }
    void setInfoController(NSObject *controller) { _infoController = controller; }
    // The library window whose shown album would be burned (not retained).
    void setWindow(ArchiveControllerHost *window) { _window = window; }
    // Reads the shown album and the drives again (the flag is always YES).
    void updateData(bool flag);

    void burn(const id &sender);
    void cancel(const id &sender);

    NSTextField *contentsField() const { return _contents.get(); }
    NSTextField *driveField() const { return _drive.get(); }
    NSButton *burnButton() const { return _burnButton.get(); }
    NSButton *cancelButton() const { return _cancelButton.get(); }

private:
    NSObject *_infoController = nullptr;  // not retained
    ArchiveControllerHost *_window = nullptr;
    Ref<NSTextField> _contents, _drive;
    Ref<NSButton> _burnButton, _cancelButton;
};
