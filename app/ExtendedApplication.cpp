#include "app/ExtendedApplication.h"

#include "Utils/StringUtil.h"
#include "app/AppController.h"
#include "app/BackupWrapper.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"

KR_DEFINE_CLASS(ExtendedApplication, NSApplication)
KR_DEFINE_CLASS(ServiceEntry, NSObject)

namespace {
constexpr unsigned long kShiftControlOptionCommand = 0x1E0000;
constexpr unsigned long kCommandShift = 0x120000;
constexpr unsigned short kEqualsKeyCode = 24;

// The delegate's browsing mode (the delegate is not retained: a gone one is nil).
bool isGrindleBrowsing(const NSApplication *application)
{
    auto *controller = dynamic_cast<AppController *>(application->delegate());
    return controller && controller->isGrindleBrowsing();
}

bool hasCharacters(const NSEvent *event, const char *text)
{
    Ref<NSString> chars = event->characters();
    return chars && chars->isEqualToString(NSSTR(text));
}

// The Command-= press as the Command-Shift-= press that types "+".
Ref<NSEvent> commandPlusEvent(const NSEvent *event)
{
    return NSEvent::keyEventWithType(NSKeyDown, event->locationInWindow(), kCommandShift, event->timestamp(),
                                     event->windowNumber(), nullptr, "="_ns, "+"_ns, false, event->keyCode());
}
}  // namespace

void ExtendedApplication::sendEvent(NSEvent *event)
{
    if (event && isActive()) {
        if (event->type() == NSFlagsChanged)
            modifiersChanged(event);
        else if (event->type() == NSKeyDown && filterKeyDown(event))
            return;
    }
    NSApplication::sendEvent(event);
}

void ExtendedApplication::modifiersChanged(NSEvent *event)
{
    _mainWindowAtBeginningOfSendEvent = mainWindow();
    const auto flags = static_cast<uint32_t>(event->modifierFlags());
    if (flags == mLastEventModifiers || isQuitting())
        return;
    NSNotificationCenter::defaultCenter()->postNotificationName(EAModifiersChangedNotification, Ref<NSEvent>(event));
    mLastEventModifiers = flags;
}

bool ExtendedApplication::filterKeyDown(NSEvent *event)
{
    const unsigned long flags = event->modifierFlags();
    if (isGrindleBrowsing(this)) {
        if (flags & NSCommandKeyMask)
            return true;  // the browsing takes no menu commands
        if (hasCharacters(event, "\033")) {
            if (BackupWrapper *wrapper = BackupWrapper::sharedBackupWrapper())
                wrapper->action(1);
            return true;
        }
    }
    if ((flags & kShiftControlOptionCommand) == NSCommandKeyMask && hasCharacters(event, "=") &&
        event->keyCode() == kEqualsKeyCode) {
        if (Ref<NSMenu> menu = mainMenu())
            menu->performKeyEquivalent(commandPlusEvent(event).get());
        return true;
    }
    return false;
}

// ---- About panel

void ExtendedApplication::orderFrontStandardAboutPanelWithOptions(const Ref<NSDictionary> &)
{
    if (!mAboutWindow) {
        id version = NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"_ns);
        mAboutPanelNibObjects = NSMutableArray::array();
        KRBuildAboutPanelLayout(this, mAboutPanelNibObjects.get());
        Ref<NSString> versionText = NSString::stringWithFormat(
            StringUtil::localizedString("VersionFormat"_ns), version ? version : id(""_ns), "1"_ns);
        if (mVersionString)
            mVersionString->setStringValue(
                NSString::stringWithFormat(StringUtil::localizedString("AboutFormat"_ns), versionText));
    }
    if (!mAboutWindow)
        return;
    mAboutWindow->center();
    mAboutWindow->makeKeyAndOrderFront(nullptr);
}

// ---- Services

id ServiceEntry::value(const char *key) const
{
    return serviceDictionary ? serviceDictionary->objectForKey(NSSTR(key)) : nullptr;
}

id ServiceEntry::defaultMenuItem() const
{
    auto item = kr_cast<NSDictionary>(menuItem());
    return item ? item->objectForKey("default"_ns) : nullptr;
}

Ref<NSArray> ServicesInfo::serviceEntriesForPboardType(const Ref<NSString> &type)
{
    return serviceEntriesInRegistry(NSArray::array(), type);
}

Ref<NSArray> ServicesInfo::serviceEntriesInRegistry(const Ref<NSArray> &registry, const Ref<NSString> &type)
{
    auto entries = NSMutableArray::array();
    for (const id &object : *registry) {
        auto dictionary = kr_cast<NSDictionary>(object);
        auto types = dictionary ? kr_cast<NSArray>(dictionary->objectForKey("NSSendTypes"_ns)) : nullptr;
        if (types && type && types->containsObject(type))
            entries->addObject(makeRef<ServiceEntry>(dictionary));
    }
    return entries;
}
