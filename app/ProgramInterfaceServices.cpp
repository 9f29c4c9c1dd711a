#include "app/ProgramInterfaceServices.h"

#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Graphics/NSAttributedString.h"

#include <cstdint>

namespace {

// The modifier keys the utilities read: caps lock, shift, control, option, command.
constexpr unsigned long kModifierKeys =
    NSAlphaShiftKeyMask | NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

NSSize drawnTextSize(const Ref<NSString> &text, const id &attributes)
{
    return KRStringSizeWithAttributes(text, kr_cast<NSDictionary>(attributes));
}

ArchiveController *mainWindow() { return ArchiveController::front(); }

KREventView *shownEventView()
{
    ArchiveController *window = mainWindow();
    auto *events = window ? dynamic_cast<KREventViewController *>(window->currentDisplay()) : nullptr;
    return events ? events->eventView() : nullptr;
}

}  // namespace

KRCurrentEventInfo ProgramCurrentEvent()
{
    if (!NSThread::isMainThread() || !NSApp) return {};
    NSEvent *event = NSApp->currentEvent();
    if (!event) return {};
    return {true, static_cast<uint32_t>(event->modifierFlags() & kModifierKeys), event->timestamp()};
}

ProgramLocationEventBrowser &ProgramLocationEventBrowser::shared()
{
    static ProgramLocationEventBrowser browser;
    return browser;
}

void ProgramLocationEventBrowser::updateInlineCaptionEditor(int editor, int field)
{
    if (KREventView *view = shownEventView()) view->updateInlineCaptionEditor(editor, field);
}

NSView *ProgramLocationEventBrowser::eventView() { return shownEventView(); }

ProgramMainWindowController &ProgramMainWindowController::shared()
{
    static ProgramMainWindowController controller;
    return controller;
}

bool ProgramMainWindowController::showFilmRolls()
{
    ArchiveController *window = mainWindow();
    return window && window->showFilmRolls();
}

DBEventView *ProgramMainWindowController::eventView()
{
    ArchiveController *window = mainWindow();
    KREventViewController *events = window ? window->eventViewController() : nullptr;
    KREventView *grid = events ? events->eventView() : nullptr;
    return grid ? grid->upgradeEventView() : nullptr;
}

void ProgramInstallInterfaceServices()
{
    DBSetMainWindowController(&ProgramMainWindowController::shared());
    KRSetCurrentEventProvider(ProgramCurrentEvent);
    KRSetTextSizeFunction(drawnTextSize);
    LocationSetEventBrowser(&ProgramLocationEventBrowser::shared());
}
