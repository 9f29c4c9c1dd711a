// The layout "SelectiveImport": the device's photos (the browser's scroll
// view, handed in by the window) over the toolbar strip; the camera placard along the
// bottom with the date range and the fields of the new event; the three
// check boxes in a view of their own, which the toolbar takes as an item.
#include "Import/Views/KRSelectiveImportController.h"

#include "Utils/StringUtil.h"
#include "Import/Views/ImportLayoutParts.h"
#include "platform/AppKit/NSScrollView.h"

namespace {

constexpr NSRect kArea{{0, 0}, {700, 500}};
constexpr CGFloat kToolbarHeight = 40, kPlacardHeight = 80;

Ref<NSButton> checkBox(NSRect frame, const char *title, NSObject *target, const char *action)
{
    auto box = makeRef<NSButton>(frame);
    box->setButtonType(NSSwitchButton);
    box->setTitle(StringUtil::localizedString(NSString::stringWithUTF8String(title)));
    box->setTarget(target);
    box->setAction(SEL(action));
    return box;
}

}  // namespace

void KRBuildSelectiveImportLayout(KRSelectiveImportController *owner)
{
    owner->mParentView = makeRef<NSView>(kArea);
    owner->mParentView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    auto browserArea = makeRef<NSView>(NSMakeRect(0, kToolbarHeight, kArea.size.width, kArea.size.height - kToolbarHeight));
    browserArea->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    owner->mToolbarView = makeRef<KRToolbarView>(NSMakeRect(0, 0, kArea.size.width, kToolbarHeight));
    owner->mToolbarView->setAutoresizingMask(NSViewWidthSizable);
    owner->mToolbarView->awakeFromNib();
    owner->mParentView->addSubview(browserArea);
    owner->mParentView->addSubview(owner->mToolbarView);
    owner->mMainView = browserArea;
    owner->setPlacardParentView(browserArea.get());
    if (NSScrollView *photos = owner->mBrowser ? owner->mBrowser->enclosingScrollView() : nullptr) {
        photos->removeFromSuperview();
        photos->setFrame(browserArea->bounds());
        photos->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        browserArea->addSubview(Ref<NSView>(photos));
    }

    owner->mCameraPlacard = makeRef<BackgroundColorView>(NSMakeRect(0, 0, kArea.size.width, kPlacardHeight));
    owner->mCameraPlacard->setAutoresizingMask(NSViewWidthSizable);
    owner->mFromDateText = KRImportSmallLabel(NSMakeRect(10, 50, 160, 18));
    owner->mToDateText = KRImportSmallLabel(NSMakeRect(180, 50, 160, 18));
    owner->mRollNameText = makeRef<NSTextField>(NSMakeRect(360, 46, 160, 24));
    owner->mRollDescriptionText = makeRef<NSTextField>(NSMakeRect(360, 8, 330, 34));
    for (NSTextField *field : {owner->mRollNameText.get(), owner->mRollDescriptionText.get()})
        field->setEditable(true);
    for (NSView *view : std::initializer_list<NSView *>{owner->mFromDateText.get(), owner->mToDateText.get(),
                                                        owner->mRollNameText.get(), owner->mRollDescriptionText.get()})
        owner->mCameraPlacard->addSubview(Ref<NSView>(view));

    owner->mCheckBoxesView = makeRef<NSView>(NSMakeRect(0, 0, 260, 36));
    owner->mHideImportedCheckBox =
        checkBox(NSMakeRect(0, 18, 260, 18), "ICHideImported", owner, "toggleHideImportedCheckbox:");
    owner->mEraseCheckbox = checkBox(NSMakeRect(0, 0, 130, 18), "ICDeleteOriginalPhotos", owner, "toggleEraseCheckbox:");
    owner->mAutoSplitCheckbox = checkBox(NSMakeRect(130, 0, 130, 18), "ICAutoSplitEvents", owner, "toggleSplitCheckbox:");
    for (NSButton *box : {owner->mHideImportedCheckBox.get(), owner->mEraseCheckbox.get(), owner->mAutoSplitCheckbox.get()})
        owner->mCheckBoxesView->addSubview(Ref<NSView>(box));
    owner->awakeFromNib();
}
