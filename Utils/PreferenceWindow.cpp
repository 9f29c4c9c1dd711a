// The preferences window: its layout (a builder), the toolbar of panes, the
// window following the selected pane's size, and the binding of its kit
// controls to the controller's control models.
#include "Utils/PreferenceController.h"
#include "Utils/PreferenceHost.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSSecureTextField.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSImage.h"

#include <cstdlib>

KR_METHODS(PreferenceController) {
    cls.addMethod("controlChanged:", &PreferenceController::controlChanged);
    cls.addMethod("chooseMailApp:", static_cast<void (PreferenceController::*)(const id &)>(
                                        &PreferenceController::chooseMailApp));
    cls.addMethod("showGeneralPref:", &PreferenceController::showGeneralPref);
    cls.addMethod("showAppearancePref:", &PreferenceController::showAppearancePref);
    cls.addMethod("showEventsPref:", &PreferenceController::showEventsPref);
    cls.addMethod("showSharingPref:", &PreferenceController::showSharingPref);
    cls.addMethod("showWebPref:", &PreferenceController::showWebPref);
    cls.addMethod("showAdvancedPref:", &PreferenceController::showAdvancedPref);
}

namespace {

using Controller = PreferenceController;
using Action = void (*)(Controller &);

// Counter: a text field whose integer is the model's value. Checks: a
// column of check boxes, one per item, the item's tag its state.
// Image: an image view showing the image the model's text names (a
// resource name or a file path).
enum class Kind { Check, CheckValue, Popup, Matrix, Checks, Field, Secure, Counter, Stepper, Slider, Label, Image,
                  Button, Container, Progress };

// One control of the layout: its pane, its model, its kind, where it sits in
// the pane (y upward), its title and what its action runs.
struct Row {
    const char *pane;
    PreferenceControl Controller::*model;
    Kind kind;
    NSRect frame;
    const char *title;
    Action action;
    const char *itemAction = nullptr;  // the pop-up items' own action
};

const Row kRows[] = {
    {"General", &Controller::mShowNMonthsCheckbox, Kind::CheckValue, {{20, 260}, {300, 18}}, "Show last months album",
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mShowNMonthsCheckbox); }},
    {"General", &Controller::mShowNRollsCheckbox, Kind::CheckValue, {{20, 235}, {300, 18}}, "Show last events album",
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mShowNRollsCheckbox); }},
    {"General", &Controller::mNMonthsTextfield, Kind::Counter, {{330, 258}, {40, 22}}, nullptr,
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mNMonthsTextfield); }},
    {"General", &Controller::mMonthStepper, Kind::Stepper, {{374, 258}, {16, 22}}, nullptr,
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mMonthStepper); }},
    {"General", &Controller::mRollsTextfield, Kind::Counter, {{330, 233}, {40, 22}}, nullptr,
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mRollsTextfield); }},
    {"General", &Controller::mRollStepper, Kind::Stepper, {{374, 233}, {16, 22}}, nullptr,
     [](Controller &c) { c.changeDynamicAlbumSettings(&c.mRollStepper); }},
    {"General", &Controller::mHierarchicalAlbumsBox, Kind::Check, {{20, 200}, {300, 18}}, "Hierarchical albums",
     [](Controller &c) { c.setHierarchicalAlbums(); }},
    {"General", &Controller::mCountInAlbumNamesCheckbox, Kind::Check, {{20, 175}, {300, 18}},
     "Show item counts", [](Controller &c) { c.toggleShowCountInAlbumNames(); }},
    {"General", &Controller::mLaunchPopup, Kind::Popup, {{180, 140}, {220, 22}}, nullptr,
     [](Controller &c) { c.setLaunchAlbum(); }},
    {"General", &Controller::mEditPopup, Kind::Popup, {{180, 110}, {220, 22}}, nullptr,
     [](Controller &c) { c.setDoubleClickAction(); }},
    {"General", &Controller::mMailAppPopup, Kind::Popup, {{180, 80}, {220, 22}}, nullptr,
     [](Controller &c) { c.chooseMailApp(); }, "chooseMailApp:"},
    {"General", &Controller::mMailAppIcon, Kind::Image, {{406, 83}, {16, 16}}, nullptr, nullptr},
    {"General", &Controller::mUpdateCheckbox, Kind::Check, {{20, 40}, {300, 18}}, "Check for updates", nullptr},
    {"Appearance", &Controller::mBorderCheckbox, Kind::CheckValue, {{20, 250}, {200, 18}}, "Outline",
     [](Controller &c) { c.selectPhotoFrame(); }},
    {"Appearance", &Controller::mShadowCheckbox, Kind::CheckValue, {{20, 225}, {200, 18}}, "Drop shadow",
     [](Controller &c) { c.selectPhotoFrame(); }},
    {"Appearance", &Controller::mPhotoFrameRadioCluster, Kind::Matrix, {{300, 250}, {200, 40}}, nullptr, nullptr},
    {"Appearance", &Controller::mFrameClosedStacksCheckbox, Kind::Check, {{300, 130}, {240, 18}},
     "Frame closed stacks", nullptr},
    {"Appearance", &Controller::mGridAlignBox, Kind::Check, {{20, 190}, {300, 18}}, "Align to grid",
     [](Controller &c) { c.setAlignToGrid(); }},
    {"Appearance", &Controller::mShowScrollingInfoBox, Kind::Check, {{20, 160}, {300, 18}}, "Show scrolling info",
     [](Controller &c) { c.setShowScrollingInfo(); }},
    {"Appearance", &Controller::mUseScrollAnimationBox, Kind::Check, {{20, 130}, {300, 18}},
     "Use smooth scrolling", [](Controller &c) { c.setUseScrollAnimation(); }},
    {"Appearance", &Controller::mUseFileNamesBox, Kind::Check, {{20, 100}, {300, 18}}, "Captions are file names",
     [](Controller &c) { c.setUseFileNames(); }},
    {"Appearance", &Controller::mRotateRadioCluster, Kind::Matrix, {{300, 200}, {200, 40}}, nullptr,
     [](Controller &c) { c.selectRotation(); }},
    {"Appearance", &Controller::mRotateIcon, Kind::Image, {{510, 212}, {24, 24}}, nullptr, nullptr},
    {"Appearance", &Controller::mBackgroundColorSlider, Kind::Slider, {{300, 100}, {200, 22}}, nullptr,
     [](Controller &c) { c.bkgdColorSliderChanged(); }},
    {"Appearance", &Controller::mUseHUDTransparencyBox, Kind::Check, {{300, 160}, {240, 18}},
     "Transparent panels", [](Controller &c) { c.setUseHUDTransparency(); }},
    {"Appearance", &Controller::mSourceTextSizePopup, Kind::Popup, {{20, 60}, {160, 22}}, nullptr,
     [](Controller &c) { c.setSourceTextSize(); }},
    {"Events", &Controller::mMagnifyMatrix, Kind::Matrix, {{20, 220}, {200, 40}}, nullptr,
     [](Controller &c) { c.setMagnifyPreference(); }},
    {"Events", &Controller::mDoubleClickDetail, Kind::Matrix, {{300, 220}, {240, 40}}, nullptr,
     [](Controller &c) { c.setDoubleClickDetailPreference(); }},
    {"Events", &Controller::mShowReflectionsButton, Kind::Check, {{20, 190}, {300, 18}}, "Show reflections",
     [](Controller &c) { c.setShowReflections(); }},
    {"Events", &Controller::mShowEventScrollingInfoButton, Kind::Check, {{20, 165}, {300, 18}},
     "Show scrolling info", [](Controller &c) { c.setShowEventScrollingInfo(); }},
    {"Events", &Controller::mAutoSplitGranularityPopup, Kind::Popup, {{20, 130}, {220, 22}}, nullptr, nullptr},
    {"Events", &Controller::mAutoSplitNonCameraButton, Kind::CheckValue, {{20, 100}, {300, 18}},
     "Split imports into events", nullptr},
    {"Sharing", &Controller::mDPAPClientCheckbox, Kind::Check, {{20, 260}, {300, 18}}, "Look for shared photos",
     [](Controller &c) { c.toggleDPAPClientIsEnabled(); }},
    {"Sharing", &Controller::mDPAPServiceCheckbox, Kind::Check, {{20, 230}, {300, 18}}, "Share my photos",
     [](Controller &c) { c.toggleDPAPServiceIsEnabled(); }},
    {"Sharing", &Controller::mDPAPServiceNameText, Kind::Field, {{40, 190}, {250, 22}}, nullptr,
     [](Controller &c) { c.setDPAPServiceName(); }},
    {"Sharing", &Controller::mDPAPServiceModeMatrix, Kind::Matrix, {{40, 140}, {250, 40}}, nullptr,
     [](Controller &c) { c.toggleDPAPServiceIsAlbumSpecific(); }},
    {"Sharing", &Controller::mDPAPServicePasswordCheckbox, Kind::Check, {{40, 110}, {200, 18}}, "Require password",
     [](Controller &c) { c.toggleDPAPServiceIsPasswordRequired(); }},
    {"Sharing", &Controller::mDPAPServicePasswordText, Kind::Secure, {{240, 108}, {150, 22}}, nullptr,
     [](Controller &c) { c.setDPAPServicePassword(); }},
    {"Sharing", &Controller::mSharableAlbumMatrix, Kind::Checks, {{20, 60}, {250, 40}}, nullptr,
     [](Controller &c) { c.toggleAlbumIsShared(c.mSharableAlbumMatrix.selected); }},
    {"Sharing", &Controller::mDPAPServiceStatusText, Kind::Label, {{20, 30}, {300, 18}}, nullptr, nullptr},
    {"Web", &Controller::mIncludePlaceInfoCheckbox, Kind::Check, {{20, 260}, {300, 18}}, "Include location",
     [](Controller &c) { c.setIncludePlaceInfo(); }},
    {"Web", &Controller::mSubPollingContainerView, Kind::Container, {{16, 184}, {520, 62}}, nullptr, nullptr},
    {"Web", &Controller::mSubStatusText, Kind::Label, {{360, 223}, {170, 18}}, nullptr, nullptr},
    {"Web", &Controller::mSubStatusProgress, Kind::Progress, {{360, 208}, {170, 12}}, nullptr, nullptr},
    {"Web", &Controller::mSubscriptionPollingTime, Kind::Popup, {{20, 220}, {200, 22}}, nullptr,
     [](Controller &c) { c.selectSubscriptionPolling(); }},
    {"Web", &Controller::mSubPollNowButton, Kind::Button, {{230, 220}, {120, 22}}, "Check Now",
     [](Controller &c) { c.fireSubscriptionTimer(); }},
    {"Web", &Controller::mSubscriptionNextPoll, Kind::Label, {{20, 190}, {400, 18}}, nullptr, nullptr},
    {"Web", &Controller::mStowbinErrorLabel, Kind::Label, {{20, 140}, {500, 18}}, nullptr, nullptr},
    {"Web", &Controller::mStowbinBuyMoreButton, Kind::Button, {{330, 100}, {120, 22}}, "Buy More",
     [](Controller &c) { c.stowbinBuyMoreClick(); }},
    {"Web", &Controller::mStowbinStorageContainerView, Kind::Container, {{20, 70}, {300, 60}}, nullptr, nullptr},
    {"Web", &Controller::mStowbinStoragePrompt, Kind::Label, {{24, 110}, {200, 18}}, "Online storage:", nullptr},
    {"Web", &Controller::mStowbinStorageMeter, Kind::Container, {{24, 92}, {290, 14}}, nullptr, nullptr},
    {"Web", &Controller::mStowbinCurrentlyUsedValue, Kind::Label, {{24, 72}, {140, 18}}, "0 MB used", nullptr},
    {"Web", &Controller::mStowbinCapacityValue, Kind::Label, {{170, 72}, {140, 18}}, "0 MB capacity", nullptr},
    {"Advanced", &Controller::mCopyFilesCheckbox, Kind::Check, {{20, 250}, {400, 18}},
     "Copy items to the library", [](Controller &c) {
         c.setCopyFilesCheck();
         c.setAdvancedCheck();  // the embed box follows the copy box
     }},
    {"Advanced", &Controller::mEmbedColorSyncCheckbox, Kind::Check, {{40, 225}, {400, 18}},
     "Embed colour profile", [](Controller &c) { c.setAdvancedCheck(); }},
    {"Advanced", &Controller::mUseColorSyncCheckbox, Kind::Check, {{20, 200}, {400, 18}}, "Use colour profile",
     [](Controller &c) { c.setAdvancedCheck(); }},
    {"Advanced", &Controller::mAdvancedPrefDetails, Kind::Label, {{20, 150}, {500, 40}}, nullptr, nullptr},
    {"Advanced", &Controller::mRAWCheckbox, Kind::Check, {{20, 120}, {400, 18}}, "Save RAW edits as 16 bits",
     [](Controller &c) { c.setRAWEdit(); }},
    {"Advanced", &Controller::mRAWEditorCheckbox, Kind::Check, {{20, 100}, {400, 18}},
     "Use the external editor for RAW photos", [](Controller &c) { c.setRAWExternalEditorPreference(); }},
    {"Advanced", &Controller::mCameraConnectChoice, Kind::Popup, {{300, 70}, {220, 22}}, nullptr,
     [](Controller &c) { c.setCameraConnectionAction(); }},
    {"Advanced", &Controller::mLibraryContainsOption, Kind::Popup, {{20, 40}, {200, 22}}, nullptr, nullptr},
    {"Advanced", &Controller::mReverseGeocodePopup, Kind::Popup, {{20, 70}, {200, 22}}, nullptr,
     [](Controller &c) { c.selectReverseGeocodePreference(); }},
};

// The fixed texts that name the pop-ups beside them.
struct Caption {
    const char *pane;
    NSRect frame;
    const char *text;
};
const Caption kCaptions[] = {
    {"General", {{20, 142}, {155, 18}}, "Show at launch:"},
    {"General", {{20, 112}, {155, 18}}, "Double-click a photo:"},
    {"General", {{20, 82}, {155, 18}}, "Email photos using:"},
};

// The item lists and tags the layout gives its pop-ups and matrices.
struct Items {
    PreferenceControl Controller::*model;
    std::vector<PreferenceItem> items;
};
const Items kItems[] = {
    {&Controller::mSourceTextSizePopup, {{"Small", 0}, {"Large", 1}}},
    {&Controller::mMagnifyMatrix, {{"Double-click edits", 0}, {"Double-click magnifies", 1}}},
    {&Controller::mReverseGeocodePopup, {{"Never", 0}, {"Always", 2}}},
    {&Controller::mRotateRadioCluster, {{"Clockwise", 0}, {"Counterclockwise", 1}}},
    {&Controller::mDoubleClickDetail, {{"Magnifies", 0}, {"Edits", 1}}},
    {&Controller::mDPAPServiceModeMatrix, {{"All photos", 0}, {"Selected albums", 1}}},
    {&Controller::mEditPopup, {{"In the edit view", 0}, {"In full screen", 2}, {"In an application", 3}}},
    {&Controller::mAutoSplitGranularityPopup,
     {{"One event per day", 0}, {"Two-hour gaps", 1}, {"Eight-hour gaps", 2}, {"One event per week", 3}}},
    // The subscriptions' automatic intervals are counted in hours.
    {&Controller::mSubscriptionPollingTime,
     {{"Never", -1}, {"Manually", 0}, {"Every hour", 1}, {"Every day", 24}, {"Every week", 168}}},
};

// The counters' steppers run from 1 to the layout's maximum.
struct Range {
    PreferenceControl Controller::*model;
    double minValue, maxValue;
};
const Range kRanges[] = {
    {&Controller::mMonthStepper, 1, 24},
    {&Controller::mRollStepper, 1, 25},
    {&Controller::mBackgroundColorSlider, 0, 100},
};

constexpr NSSize kPaneSize{560, 300};
constexpr NSRect kContentRect{{200, 200}, {560, 420}};

Ref<NSString> S(const char *text) { return NSString::stringWithUTF8String(text); }
Ref<NSString> Localized(const Ref<NSString> &key, const Ref<NSString> &fallback) {
    return NSBundle::mainBundle()->localizedStringForKey(key, fallback, nullptr);
}

Ref<NSView> MakeControl(const Row &row) {
    switch (row.kind) {
    case Kind::Check:
    case Kind::CheckValue: {
        auto box = makeRef<NSButton>(row.frame);
        box->setButtonType(NSSwitchButton);
        box->setTitle(S(row.title));
        return box;
    }
    case Kind::Popup: return makeRef<NSPopUpButton>(row.frame, false);
    case Kind::Matrix:
    case Kind::Checks: {
        bool radio = row.kind == Kind::Matrix;
        auto cell = makeRef<NSButtonCell>(""_ns);
        cell->setButtonType(radio ? NSRadioButton : NSSwitchButton);
        return makeRef<NSMatrix>(row.frame, radio ? NSRadioModeMatrix : NSHighlightModeMatrix, cell, 0, 1);
    }
    case Kind::Field:
    case Kind::Counter: return makeRef<NSTextField>(row.frame);
    case Kind::Secure: return makeRef<NSSecureTextField>(row.frame);
    case Kind::Stepper: return makeRef<NSStepper>(row.frame);
    case Kind::Slider: return makeRef<NSSlider>(row.frame);
    case Kind::Image: return makeRef<NSImageView>(row.frame);
    case Kind::Button: {
        auto button = makeRef<NSButton>(row.frame);
        button->setTitle(S(row.title));
        return button;
    }
    case Kind::Label: {
        auto label = makeRef<NSTextField>(row.frame);
        label->cell()->setWraps(row.frame.size.height > 20);  // a label of more than one line
        label->setEditable(false);
        label->setBezeled(false);
        label->setDrawsBackground(false);
        return label;
    }
    case Kind::Progress: {
        // The subscriptions' check shows it only while it runs.
        auto progress = makeRef<NSProgressIndicator>(row.frame);
        progress->setDisplayedWhenStopped(false);
        return progress;
    }
    case Kind::Container: break;
    }
    return makeRef<NSView>(row.frame);
}

void ShowItems(const Row &row, NSView *view, const PreferenceControl &model) {
    if (auto *popup = kr_cast<NSPopUpButton>(view)) {
        popup->removeAllItems();
        for (const auto &item : model.items) {
            popup->addItemWithTitle(S(item.title.c_str()));
            NSMenuItem *added = popup->lastItem();
            added->setTag(item.tag);
            added->setEnabled(item.enabled);
            added->setImage(item.image);
            if (!row.itemAction) continue;
            added->setTarget(kr_cast<NSControl>(view)->target());
            added->setAction(SEL(row.itemAction));
        }
        popup->selectItemAtIndex(model.selected);
    } else if (auto *matrix = kr_cast<NSMatrix>(view)) {
        matrix->renewRows(NSInteger(model.items.size()), 1);
        for (size_t i = 0; i < model.items.size(); ++i) {
            NSCell *cell = matrix->cellAtRow(NSInteger(i), 0);
            cell->setTitle(S(model.items[i].title.c_str()));
            if (row.kind == Kind::Checks) {
                cell->setState(model.items[i].tag);
                cell->setEnabled(model.items[i].enabled);
            } else {
                cell->setTag(model.items[i].tag);
            }
        }
        matrix->setCellSize(NSMakeSize(matrix->frame().size.width, 20));
        if (row.kind == Kind::Checks) return;
        if (model.selected >= 0) matrix->selectCellAtRow(model.selected, 0);
        else matrix->deselectAllCells();
    }
}

// A resource name, or the path of an image file.
Ref<NSImage> ImageOf(const std::string &name) {
    if (name.empty()) return nullptr;
    if (name.front() == '/') return NSImage::imageWithContentsOfFile(S(name.c_str()));
    return NSImage::imageNamed(S(name.c_str()));
}

void Show(const Row &row, PreferenceControl &model) {
    auto *control = kr_cast<NSControl>(model.view.get());
    if (!control) return;
    control->setEnabled(model.enabled);
    switch (row.kind) {
    case Kind::Check: kr_cast<NSButton>(control)->setState(model.state); break;
    case Kind::CheckValue: kr_cast<NSButton>(control)->setState(model.intValue()); break;
    case Kind::Popup:
    case Kind::Matrix:
    case Kind::Checks: ShowItems(row, control, model); break;
    case Kind::Field:
    case Kind::Secure:
    case Kind::Counter:
    case Kind::Label: control->setStringValue(S(model.text.c_str())); break;
    case Kind::Stepper:
        kr_cast<NSStepper>(control)->setMinValue(model.minValue);
        kr_cast<NSStepper>(control)->setMaxValue(model.maxValue);
        control->setDoubleValue(model.value);
        break;
    case Kind::Slider:
        kr_cast<NSSlider>(control)->setMinValue(model.minValue);
        kr_cast<NSSlider>(control)->setMaxValue(model.maxValue);
        control->setDoubleValue(model.value);
        break;
    case Kind::Image: kr_cast<NSImageView>(control)->setImage(ImageOf(model.text)); break;
    case Kind::Button:
    case Kind::Container:
    case Kind::Progress: break;
    }
}

void Take(const Row &row, PreferenceControl &model) {
    NSView *view = model.view.get();
    if (!view) return;
    model.frame = view->frame();
    auto *control = kr_cast<NSControl>(view);
    if (!control) return;
    switch (row.kind) {
    case Kind::Check:
    case Kind::CheckValue:
        model.state = kr_cast<NSButton>(control)->state() ? 1 : 0;
        model.value = double(model.state);
        break;
    case Kind::Popup: model.selected = kr_cast<NSPopUpButton>(control)->indexOfSelectedItem(); break;
    case Kind::Matrix: model.selected = kr_cast<NSMatrix>(control)->selectedRow(); break;
    case Kind::Checks: {
        auto *matrix = kr_cast<NSMatrix>(control);
        model.selected = matrix->selectedRow();
        for (size_t i = 0; i < model.items.size(); ++i)
            if (NSCell *cell = matrix->cellAtRow(NSInteger(i), 0)) model.items[i].tag = cell->state();
        break;
    }
    case Kind::Field:
    case Kind::Secure: model.text = kr_cast<NSTextField>(control)->displayedString()->UTF8String(); break;
    case Kind::Counter:
        model.text = kr_cast<NSTextField>(control)->displayedString()->UTF8String();
        model.value = double(std::strtoll(model.text.c_str(), nullptr, 10));
        break;
    case Kind::Stepper:
    case Kind::Slider: model.value = control->doubleValue(); break;
    case Kind::Label:
    case Kind::Image:
    case Kind::Button:
    case Kind::Container:
    case Kind::Progress: break;
    }
}

void BuildPane(Controller *owner, NSTabView *tabView, const std::string &pane) {
    auto item = makeRef<NSTabViewItem>(S(pane.c_str()));
    item->setLabel(S(pane.c_str()));
    auto view = makeRef<NSView>(NSMakeRect(0, 0, kPaneSize.width, kPaneSize.height));
    for (const auto &row : kRows) {
        if (pane != row.pane) continue;
        PreferenceControl &model = owner->*row.model;
        auto control = MakeControl(row);
        if (auto *c = kr_cast<NSControl>(control.get()); c && row.action) {
            c->setTarget(owner);
            c->setAction(SEL("controlChanged:"));
        }
        if (auto *field = kr_cast<NSTextField>(control.get())) field->setDelegate(owner);
        view->addSubview(control);
        model.view = control.get();
        model.frame = row.frame;
        if (row.kind == Kind::Label && row.title) model.text = row.title;
    }
    for (const auto &caption : kCaptions) {
        if (pane != caption.pane) continue;
        auto label = MakeControl(Row{caption.pane, nullptr, Kind::Label, caption.frame, caption.text, nullptr});
        if (auto *field = kr_cast<NSTextField>(label.get())) {
            field->setStringValue(S(caption.text));
            field->setAlignment(NSRightTextAlignment);
        }
        view->addSubview(label);
    }
    item->setView(view);
    tabView->addTabViewItem(item);
}

// The window layout: the window, a borderless tab view of one item per pane
// and the panes' controls, bound to the owner's models.
void BuildPreferenceWindow(Controller *owner) {
    auto window = makeRef<NSWindow>(kContentRect, NSTitledWindowMask | NSClosableWindowMask,
                                    NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setDelegate(owner);
    window->center();  // on a small screen too, the whole window is on it
    auto tabView = makeRef<NSTabView>(NSMakeRect(0, 0, kPaneSize.width, kPaneSize.height));
    tabView->setTabViewType(NSNoTabsNoBorder);
    for (const auto &pane : Controller::toolbarItemIdentifiers()) BuildPane(owner, tabView.get(), pane);
    window->contentView()->addSubview(tabView);
    for (const auto &list : kItems) (owner->*list.model).items = list.items;
    for (const auto &range : kRanges) {
        (owner->*range.model).minValue = range.minValue;
        (owner->*range.model).maxValue = range.maxValue;
    }
    owner->mWindow = window;
    owner->mTabView = tabView.get();
    owner->mPreferencePanelObjects->addObject(window);
    owner->awakeFromNib();
}

const Row *RowOfView(const Controller &c, const NSObject *view) {
    for (const auto &row : kRows)
        if (view && (c.*row.model).view.get() == view) return &row;
    return nullptr;
}

Ref<NSArray> PaneIdentifiers() {
    auto list = NSMutableArray::array();
    for (const auto &pane : Controller::toolbarItemIdentifiers()) list->addObject(S(pane.c_str()));
    return list;
}

// The image and action of each pane's toolbar item.
struct PaneItem {
    const char *identifier;
    const char *image;
    const char *action;
};
constexpr PaneItem kPaneItems[] = {
    {"General", "pref-icon_general", "showGeneralPref:"},
    {"Appearance", "pref-icon_appearance", "showAppearancePref:"},
    {"Events", "pref-icon_events", "showEventsPref:"},
    {"Sharing", "pref-icon_sharing", "showSharingPref:"},
    {"Web", "pref-icon_web", "showWebPref:"},
    {"Advanced", "pref-icon_advanced", "showAdvancedPref:"},
};

}  // namespace

void PreferenceController::_loadNib() {
    if (mPreferencePanelObjects) return;
    mPreferencePanelObjects = NSMutableArray::array();
    BuildPreferenceWindow(this);
    setupToolbar();
}

void PreferenceController::awakeFromNib() {
    // The meter's layout texts are kept; the error line starts empty.
    mStowbinUsagePromptSaved = mStowbinErrorLabel.text;
    mStowbinCurrentlyUsedSave = mStowbinCurrentlyUsedValue.text;
    mStowbinCapacitySave = mStowbinCapacityValue.text;
    mStowbinErrorLabel.text.clear();
    mTabView->selectTabViewItemWithIdentifier("General"_ns);
    // The album list spans its pane; its cells take the width.
    if (auto *albums = kr_cast<NSMatrix>(mSharableAlbumMatrix.view.get())) {
        NSRect f = albums->frame();
        f.size.width = albums->superview()->frame().size.width;
        albums->setFrame(f);
        albums->setCellSize(NSMakeSize(f.size.width, albums->cellSize().height));
    }
    KRWeak<PreferenceController> weak(this);
    auto center = NSNotificationCenter::defaultCenter();
    mPollTimerObserver = center->addObserverForName("SubscriptionTimerFired"_ns, nullptr, [weak](NSNotification *) {
        if (PreferenceController *c = weak.get()) {
            c->_updatePollTime();
            c->updateControlsFromModels();
        }
    });
    mNimboConfigObserver = center->addObserverForName(
        "KRHNimboConfigurationChangedNotification"_ns, nullptr, [weak](NSNotification *) {
            if (PreferenceController *c = weak.get()) c->_nimboConfigChanged();
        });
}

PreferenceController::~PreferenceController() {
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    for (const id &observer : {mPollTimerObserver, mNimboConfigObserver})
        if (observer) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

void PreferenceController::setupToolbar() {
    auto toolbar = makeRef<NSToolbar>("PreferenceToolbar"_ns);
    toolbar->setDelegate(this);
    if (toolbar->supportsSelection()) toolbar->setSelectedItemIdentifier("General"_ns);
    mWindow->setTitle(Localized("General"_ns, "General"_ns));
    mWindow->setToolbar(toolbar);
    if (NSButton *toggle = mWindow->standardWindowButton(NSWindowToolbarButton)) {
        Ref<NSButton> keep(toggle);
        toggle->removeFromSuperview();
    }
}

void PreferenceController::runWindow() {
    _loadNib();
    // Asked for again while it runs (the menu's key over the window): the
    // window comes to the front, in the session it already has.
    if (mWindow->isVisible()) return mWindow->makeKeyAndOrderFront(nullptr);
    show();
    updateControlsFromModels();
    if (NSTabViewItem *item = mTabView->selectedTabViewItem()) tabViewWillSelectTabViewItem(mTabView, item);
    mWindow->display();
    mWindow->makeKeyAndOrderFront(nullptr);
    mTabView->setDelegate(this);
    NSApp->runModalForWindow(mWindow.get());
}

void PreferenceController::updateControlsFromModels(const NSObject *except) {
    for (const auto &row : kRows)
        if ((this->*row.model).view.get() != except) Show(row, this->*row.model);
}

void PreferenceController::updateModelsFromControls() {
    for (const auto &row : kRows) Take(row, this->*row.model);
}

void PreferenceController::controlChanged(const id &sender) {
    const Row *row = RowOfView(*this, sender.get());
    if (!row) return;
    Take(*row, this->*row->model);
    if (row->action) row->action(*this);
    updateControlsFromModels();  // an action may change other controls
}

void PreferenceController::chooseMailApp(const id &) { controlChanged(mMailAppPopup.view.get()); }

bool PreferenceController::validateMenuItem(NSMenuItem *item) {
    if (item->action() != SEL("chooseMailApp:")) return true;
    return doesMailAppExistWithName(item->title()->UTF8String());
}

void PreferenceController::controlTextDidChange(NSNotification *notification) {
    const Row *row = RowOfView(*this, notification->object().get());
    if (!row) return;
    Take(*row, this->*row->model);
    controlTextDidChange(this->*row->model);
    updateControlsFromModels(notification->object().get());  // the field keeps what is typed
}

Ref<NSArray> PreferenceController::toolbarAllowedItemIdentifiers(NSToolbar *) { return PaneIdentifiers(); }
Ref<NSArray> PreferenceController::toolbarDefaultItemIdentifiers(NSToolbar *) { return PaneIdentifiers(); }
Ref<NSArray> PreferenceController::toolbarSelectableItemIdentifiers(NSToolbar *) { return PaneIdentifiers(); }

Ref<NSToolbarItem> PreferenceController::toolbarItemForItemIdentifier(NSToolbar *toolbar, NSString *identifier,
                                                                      bool willBeInserted) {
    if (!identifier) return nullptr;
    if (!willBeInserted) {
        Ref<NSArray> items = toolbar ? toolbar->items() : nullptr;
        for (NSUInteger i = 0; items && i < items->count(); ++i) {
            auto *item = kr_cast<NSToolbarItem>(items->objectAtIndex(i).get());
            if (item && item->itemIdentifier()->isEqualToString(identifier)) return Ref<NSToolbarItem>(item);
        }
        return nullptr;
    }
    for (const auto &pane : kPaneItems) {
        if (!identifier->isEqualToString(S(pane.identifier))) continue;
        auto item = makeRef<NSToolbarItem>(Ref<NSString>(identifier));
        item->setLabel(Localized(Ref<NSString>(identifier), ""_ns));
        item->setImage(NSImage::imageNamed(S(pane.image)));
        item->setTarget(this);
        item->setAction(SEL(pane.action));
        return item;
    }
    return nullptr;
}

void PreferenceController::showPref(const id &sender, const char *identifier) {
    _loadNib();
    mTabView->selectTabViewItemWithIdentifier(S(identifier));
    if (auto *item = kr_cast<NSToolbarItem>(sender.get())) mWindow->setTitle(item->label());
}

void PreferenceController::tabViewWillSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) {
    auto *identifier = kr_cast<NSString>(item->identifier().get());
    NSRect old = mWindow->frame();
    updateModelsFromControls();
    PaneLayout layout = layoutForPane(identifier ? identifier->UTF8String() : "", old, tabView->frame());
    if (NSEqualRects(layout.window, old)) return;
    Ref<NSView> keep(tabView);
    NSView *superview = tabView->superview();
    tabView->removeFromSuperview();
    tabView->setFrame(layout.tabView);
    // A hidden window takes the frame at once, without redrawing.
    if (mWindow->isVisible()) PreferenceHost::current().animateWindowFrame(mWindow.get(), layout.window);
    else mWindow->setFrame(layout.window, false);
    if (superview) superview->addSubview(keep);
}

void PreferenceController::tabViewDidSelectTabViewItem(NSTabView *, NSTabViewItem *item) {
    auto *identifier = kr_cast<NSString>(item->identifier().get());
    selectPane(identifier ? identifier->UTF8String() : "");
    updateControlsFromModels();  // a waiting publishing error shows
}

void PreferenceController::windowWillClose(NSNotification *) {
    _loadNib();
    _removeDPAPRelatedObservers();
    bool visible = mWindow->isVisible();
    if (visible) {
        mWindow->makeFirstResponder(nullptr);  // commits a field being edited
        updateModelsFromControls();
    }
    windowWillClose(visible);
    if (NSApp && NSApp->modalWindow() == mWindow.get()) NSApp->stopModal();
}

void PreferenceController::_appResignedActive() {
    mWasShownOnResignActive = mWindow && mWindow->isVisible();
    if (mWasShownOnResignActive) hide();
}

void PreferenceController::_appBecameActive() {
    if (mWasShownOnResignActive) runWindow();
}
