#include "Browser/views/BurnInfo.h"

#include "Album/Album.h"
#include "Utils/StringUtil.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSString.h"

#include <algorithm>

namespace {

KRBurnerSource *gBurners = nullptr;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSTextField> label(NSRect frame) {
    Ref<NSTextField> field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBezeled(false);
    field->setAutoresizingMask(NSViewWidthSizable);
    return field;
}

Ref<NSButton> button(NSRect frame, const char *title, SEL action, NSObject *target) {
    Ref<NSButton> made = makeRef<NSButton>(frame);
    made->setTitle(localized(title));
    made->setTarget(target);
    made->setAction(action);
    made->setAutoresizingMask(NSViewMinXMargin);
    return made;
}

// What the drives hold, first that applies: a blank disc, a disc that is not
// blank, an empty drive, no drive.
Ref<NSString> driveText(const std::vector<KRBurnerState> &drives, bool *blank) {
    *blank = false;
    for (const KRBurnerState &d : drives)
        if (d.hasMedia && d.mediaIsBlank) {
            *blank = true;
            return StringUtil::localizedStringWithFormatKey("BurnBlankDisc"_ns, NSString::stringWithUTF8String(d.path));
        }
    for (const KRBurnerState &d : drives)
        if (d.hasMedia)
            return StringUtil::localizedStringWithFormatKey("BurnDiscNotBlank"_ns, NSString::stringWithUTF8String(d.path));
    return localized(drives.empty() ? "BurnNoDrive" : "BurnInsertDisc");
}

}  // namespace

KR_DEFINE_CLASS(BurnInfo, NSView)
KR_METHODS(BurnInfo) {
    cls.addMethod("burn:", &BurnInfo::burn);
    cls.addMethod("cancel:", &BurnInfo::cancel);
}

void KRSetBurnerSource(KRBurnerSource *source) { gBurners = source; }
KRBurnerSource *KRGetBurnerSource() { return gBurners; }

BurnInfo::BurnInfo(NSRect frame) : NSView(frame) {
    const CGFloat w = frame.size.width;
    _contents = label(NSMakeRect(10, 22, w - 200, 18));
    _drive = label(NSMakeRect(10, 4, w - 200, 18));
    _cancelButton = button(NSMakeRect(w - 180, 10, 80, 24), "Cancel", SEL("cancel:"), this);
    _burnButton = button(NSMakeRect(w - 90, 10, 80, 24), "TBBurn", SEL("burn:"), this);
    for (NSView *v : {static_cast<NSView *>(_contents.get()), static_cast<NSView *>(_drive.get()),
                      static_cast<NSView *>(_cancelButton.get()), static_cast<NSView *>(_burnButton.get())})
        addSubview(v);
    setAutoresizingMask(NSViewWidthSizable);
}

void BurnInfo::postArmed(const id &sender) {
    NSNotificationCenter::defaultCenter()->postNotificationName("BurnArmedNotification"_ns, sender);
}

void BurnInfo::postDisarmed(const id &sender) {
    NSNotificationCenter::defaultCenter()->postNotificationName("BurnDisarmedNotification"_ns, sender);
}

void BurnInfo::updateData(bool) {
    Album *album = _window ? _window->currentAlbum() : nullptr;
    if (album) {
        // The count forms also carry two texts of the detail window, left empty here.
        const uint64_t n = uint64_t(std::max(0, album->visibleCount()));
        Ref<NSString> photos = NSString::localizedStringWithFormat(StringUtil::localizedFormatString("Photo"_ns, n),
                                                                   thousandSeparatorFormattedNumber(n), ""_ns, ""_ns);
        Ref<NSString> name = album->name();
        _contents->setStringValue(
            StringUtil::localizedStringWithFormatKey("BurnContents"_ns, name ? name : ""_ns, photos));
    } else {
        _contents->setStringValue(localized("BurnNothing"));
    }
    bool blank = false;
    _drive->setStringValue(driveText(gBurners ? gBurners->burners() : std::vector<KRBurnerState>{}, &blank));
    _burnButton->setEnabled(album && blank);
    setNeedsDisplay(true);
}

// No disc recording here: the placard says so and stays.
void BurnInfo::burn(const id &) { _drive->setStringValue(localized("BurnNoRecorder")); }

void BurnInfo::cancel(const id &) { postDisarmed(id(this)); }
