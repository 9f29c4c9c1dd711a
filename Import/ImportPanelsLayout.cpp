// The layout "ImportPanels": the duplicate-photo question (the new photo
// beside the library's, the apply-to-all box and three buttons) and the list
// of files that failed (their count, the reason and the paths).
#include "DB/DBAlert.h"
#include "Import/ImportSession2.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"

namespace {

template <typename T>
T *add(NSView *parent, const Ref<T> &view) {
    parent->addSubview(view);
    return view.get();
}

NSTextField *label(NSView *parent, NSRect frame, const char *key) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    if (key) field->setStringValue(DBLocalizedString(NSString::stringWithUTF8String(key)));
    return add(parent, field);
}

NSButton *button(NSView *parent, NSRect frame, const char *key, ImportSession2 *owner, const char *action,
                 NSButtonType type = NSMomentaryLightButton) {
    auto b = makeRef<NSButton>(frame);
    b->setButtonType(type);
    b->setTitle(DBLocalizedString(NSString::stringWithUTF8String(key)));
    if (action) {
        b->setTarget(owner);
        b->setAction(SEL(action));
    }
    return add(parent, b);
}

Ref<NSPanel> duplicatePanel(ImportSession2 *owner) {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 500, 330), NSTitledWindowMask, NSBackingStoreBuffered, false);
    panel->setTitle(DBLocalizedString("ICDuplicateTitle"_ns));
    NSView *content = panel->contentView();
    label(content, NSMakeRect(20, 290, 460, 20), "ICDuplicateMessage");
    owner->mImportImageView = add(content, makeRef<NSImageView>(NSMakeRect(20, 90, 220, 190)));
    owner->mExistingImageView = add(content, makeRef<NSImageView>(NSMakeRect(260, 90, 220, 190)));
    for (NSImageView *view : {owner->mImportImageView, owner->mExistingImageView})
        view->setImageScaling(NSScaleProportionally);
    owner->mApplyToAllCheckbox = button(content, NSMakeRect(20, 56, 300, 18), "ICDuplicateApplyToAll", nullptr,
                                        nullptr, NSSwitchButton);
    button(content, NSMakeRect(20, 12, 140, 28), "ICDuplicateCancel", owner, "cancelImport:")
        ->setKeyEquivalent("\x1b"_ns);
    button(content, NSMakeRect(190, 12, 140, 28), "ICDuplicateImport", owner, "duplicatePhoto:");
    // Leaving the photo out changes nothing: the default.
    button(content, NSMakeRect(340, 12, 140, 28), "ICDuplicateSkip", owner, "skipPhoto:")->setKeyEquivalent("\r"_ns);
    owner->mDuplicateImagePanel = panel.get();
    return panel;
}

Ref<NSPanel> failedPanel(ImportSession2 *owner) {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 500, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    panel->setTitle(DBLocalizedString("ICFailedFiles"_ns));
    NSView *content = panel->contentView();
    owner->mFailedCount = label(content, NSMakeRect(20, 266, 60, 20), nullptr);
    owner->mFailedReasonField = label(content, NSMakeRect(90, 250, 390, 36), nullptr);
    auto scroll = makeRef<NSScrollView>(NSMakeRect(20, 56, 460, 186));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    auto text = makeRef<NSTextView>(NSMakeRect(0, 0, 460, 186));
    text->setEditable(false);
    scroll->setDocumentView(text);
    owner->mFailedText = text.get();
    content->addSubview(scroll);
    button(content, NSMakeRect(380, 12, 100, 28), "OK", owner, "failedPanelOK:")->setKeyEquivalent("\r"_ns);
    owner->mFailedPanel = panel.get();
    return panel;
}

}  // namespace

void ImportSession2::loadImportPanels() {
    if (mNIBObjects) return;
    mNIBObjects = NSMutableArray::array();
    mNIBObjects->addObject(duplicatePanel(this));
    mNIBObjects->addObject(failedPanel(this));
}
