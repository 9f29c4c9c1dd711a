// The library window's new-object sheet: a kind pop-up (album, smart album,
// book, slideshow, calendar, card) and a name field that follows the chosen
// kind with its suggested name until the user types a name of their own.
// OK starts the kind's making; Cancel makes nothing.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSImage.h"
#include "support/SupportFrame.h"

#include <array>

KR_METHODS(ArchiveController)
{
    cls.addMethod("ChangeNewObjectPopup:", &ArchiveController::ChangeNewObjectPopup);
    cls.addMethod("HitNewObjectPanelOK:", &ArchiveController::HitNewObjectPanelOK);
    cls.addMethod("HitNewObjectPanelCancel:", &ArchiveController::HitNewObjectPanelCancel);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The pop-up's kinds by tag: the item's title and image, the command whose
// validation enables it (none: left as it is) and the format of the
// event-based suggestion.
struct NewObjectKind {
    NSInteger tag;
    const char *title;
    const char *image;
    const char *validatingAction;
    const char *nameFormat;
};
constexpr std::array<NewObjectKind, 6> kNewObjectKinds{{
    {1, "NATB_Album", "sl-icon-small_album", nullptr, "AlbumName"},
    {2, "NATB_SmartAlbum", "sl-icon-small_smartAlbum", nullptr, "AlbumName"},
    {3, "NATB_Book", "sl-icon-small_book", "makeNewBook:", "BookName"},
    {4, "NATB_Slideshow", "sl-icon-small_slideshow", "makeNewSlideShow:", "SlideshowName"},
    {5, "NATB_Calendar", "sl-icon-small_calendar", "makeNewCalendar:", "CalendarName"},
    {6, "NATB_Card", "sl-icon-small_card", "makeNewCard:", "CardName"},
}};

const NewObjectKind *newObjectKind(NSInteger tag)
{
    for (const NewObjectKind &kind : kNewObjectKinds)
        if (kind.tag == tag)
            return &kind;
    return nullptr;
}

Ref<NSButton> sheetButton(NSView *pane, NSRect frame, const char *title, SEL action, NSObject *target)
{
    auto button = makeRef<NSButton>(frame);
    button->setTitle(localized(title));
    button->setTarget(target);
    button->setAction(action);
    pane->addSubview(button.get());
    return button;
}

}  // namespace

// The sheet's controls: the window's interface for it, made on first use.
NSPanel *ArchiveController::newAlbumPanel()
{
    if (mNewAlbumPanel)
        return mNewAlbumPanel.get();
    mNewAlbumPanel = makeRef<NSPanel>(NSMakeRect(0, 0, 420, 120), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView *pane = mNewAlbumPanel->contentView();
    mNewObjectPopup = makeRef<NSPopUpButton>(NSMakeRect(20, 80, 380, 24), false);
    for (const NewObjectKind &kind : kNewObjectKinds) {
        mNewObjectPopup->addItemWithTitle(localized(kind.title));
        mNewObjectPopup->lastItem()->setTag(kind.tag);
    }
    mNewObjectPopup->setTarget(this);
    mNewObjectPopup->setAction(SEL("ChangeNewObjectPopup:"));
    pane->addSubview(mNewObjectPopup.get());
    mNewAlbumName = makeRef<NSTextField>(NSMakeRect(20, 50, 380, 22));
    pane->addSubview(mNewAlbumName.get());
    sheetButton(pane, NSMakeRect(220, 12, 84, 28), "Cancel", SEL("HitNewObjectPanelCancel:"), this);
    mNewAlbumOKButton = sheetButton(pane, NSMakeRect(316, 12, 84, 28), "OK", SEL("HitNewObjectPanelOK:"), this);
    return mNewAlbumPanel.get();
}

void ArchiveController::AskUserForNewObject(bool fromSelection)
{
    NSWindow *window = documentWindow();
    if (!window || !smartAlbumInfo() || sNewObjectContext)
        return;
    auto *context = static_cast<CreateNewObjectData *>(MemAllocClear(sizeof(CreateNewObjectData)));
    if (!context)
        return;
    sNewObjectContext = context;
    context->fromSelection = fromSelection ? 1 : 0;
    NSPanel *panel = newAlbumPanel();
    mNewObjectPopup->setAutoenablesItems(false);
    for (NSInteger index = 0; index < mNewObjectPopup->numberOfItems(); ++index) {
        NSMenuItem *item = mNewObjectPopup->itemAtIndex(index);
        const NewObjectKind *kind = newObjectKind(item->tag());
        if (!kind)
            continue;
        item->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(kind->image)));
        if (kind->validatingAction) {
            auto probe = makeRef<NSMenuItem>(""_ns, SEL(kind->validatingAction), ""_ns);
            item->setEnabled(validateMenuItem(probe.get()));
        }
    }
    NSInteger albumIndex = 0;
    for (NSInteger index = 0; index < mNewObjectPopup->numberOfItems(); ++index)
        if (mNewObjectPopup->itemAtIndex(index)->tag() == 1)
            albumIndex = index;
    mNewObjectPopup->selectItemAtIndex(albumIndex);
    UpdateNewObjectPanelName(context, true);
    KRWeak<ArchiveController> weak(this);
    NSApp->beginSheet(panel, window, [weak, panel, context](NSInteger code) {
        if (Ref<ArchiveController> self = weak.strong())
            self->NewObjectPanelCompleted(panel, code, context);
    });
}

void ArchiveController::ChangeNewObjectPopup(const id &)
{
    if (sNewObjectContext)
        UpdateNewObjectPanelName(sNewObjectContext, false);
}

void ArchiveController::HitNewObjectPanelOK(const id &) { NSApp->endSheet(mNewAlbumPanel.get(), 1); }

void ArchiveController::HitNewObjectPanelCancel(const id &) { NSApp->endSheet(mNewAlbumPanel.get(), 0); }

void ArchiveController::UpdateNewObjectPanelName(CreateNewObjectData *context, bool forceUpdate)
{
    NSMenuItem *item = mNewObjectPopup ? mNewObjectPopup->selectedItem() : nullptr;
    if (!context || !item)
        return;
    const NSInteger tag = item->tag();
    const bool typedByUser =
        !StringUtil::sameText(mNewAlbumName->stringValue(), GetSuggestedObjectName(NSInteger(context->objectType)));
    if (forceUpdate || !typedByUser)
        mNewAlbumName->setStringValue(GetSuggestedObjectName(tag));
    context->objectType = uint32_t(tag);
}

Ref<NSString> ArchiveController::GetSuggestedObjectName(NSInteger kind)
{
    const NewObjectKind *found = newObjectKind(kind);
    if (!found)
        return nullptr;
    if (Ref<NSString> eventName = eventBasedProductNameUsingFormat(NSString::stringWithUTF8String(found->nameFormat)))
        return eventName;
    Album *album = currentAlbum();
    switch (kind) {
    case 3: return getSuggestedBookName(album);
    case 4: return getSuggestedSlideshowName(album);
    case 5: return getSuggestedCalendarName(album);
    case 6: return getSuggestedCardName(album);
    default: return GetSuggestedAlbumName(album);
    }
}

void ArchiveController::NewObjectPanelCompleted(NSWindow *sheet, NSInteger returnCode, void *contextInfo)
{
    auto *context = static_cast<CreateNewObjectData *>(contextInfo);
    if (!context)
        return;
    const bool fromSelection = context->fromSelection != 0;
    MemFree(context);
    if (sNewObjectContext == context)
        sNewObjectContext = nullptr;
    NSMenuItem *item = mNewObjectPopup ? mNewObjectPopup->selectedItem() : nullptr;
    if (!item)
        return;
    if (sheet)
        sheet->orderOut(nullptr);
    if (returnCode != 1)
        return;
    Ref<NSString> name = mNewAlbumName->stringValue();
    AlbumMgr *manager = albumMgr();
    if (manager && !StringUtil::sameText(manager->validateName(name, nullptr), name)) {
        // The typed name is an argument of the format, never a format itself.
        NSRunAlertPanel(""_ns, NSString::stringWithFormat(localized("InvalidAlbumName"), name), localized("OK"),
                        nullptr, nullptr);
        NSApp->stopModal();
        return;
    }
    createNewObject(item->tag(), name, fromSelection);
}
