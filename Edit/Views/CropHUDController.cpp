// The crop panel's constraints, buttons and layout.
#include "Edit/Views/CropHUDController.h"

#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/EditMgr.h"
#include "Utils/PreferenceKeys.h"

#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

KR_DEFINE_CLASS(CropHUDController, EditToolPanel)

KR_METHODS(CropHUDController) {
    cls.addMethod("onConstrain:", &CropHUDController::onConstrain);
    cls.addMethod("onClickConstrainCheckbox:", &CropHUDController::onClickConstrainCheckbox);
    cls.addMethod("setCustomConstrain:", &CropHUDController::setCustomConstrain);
    cls.addMethod("resetCrop:", &CropHUDController::resetCrop);
    cls.addMethod("cancelCrop:", &CropHUDController::cancelCrop);
    cls.addMethod("applyCrop:", &CropHUDController::applyCrop);
    cls.addMethod("closeHUD:", &CropHUDController::closeHUD);
}

const EditToolPanelStyle CropHUDController::kStyle{"HUD_Crop", 316, 200, false, "CropPanelTitle", true, false};

namespace {

constexpr int32_t kRatioBase = 10000;

// One of the three preset arrays, read afresh from the strings at each use.
std::vector<Ref<NSString>> presetArray(const char *key) {
    std::vector<Ref<NSString>> out;
    Ref<NSString> text = NSLocalizedString(NSString::stringWithUTF8String(key), nullptr);
    Ref<NSData> data = text ? text->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
    id list = data ? NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable) : nullptr;
    if (auto *array = kr_cast<NSArray>(list.get()))
        for (NSUInteger i = 0; i < array->count(); ++i) {
            auto *s = kr_cast<NSString>(array->objectAtIndex(i).get());
            out.push_back(s ? Ref<NSString>(s) : ""_ns);
        }
    return out;
}

// The index of the first tag entry whose value equals the tag, or -1.
long indexOfTag(int32_t tag) {
    const std::vector<Ref<NSString>> tags = presetArray("ConstrainTagArray");
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i]->intValue() == tag) return long(i);
    return -1;
}

Ref<NSString> nameAt(const char *key, long index) {
    const std::vector<Ref<NSString>> names = presetArray(key);
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : Ref<NSString>();
}

// The name formatted with the two whole numbers (the display's and the photo's names).
Ref<NSString> formatted(const Ref<NSString> &name, NSSize size) {
    if (!name) return name;
    return NSString::stringWithFormat(name, int(std::trunc(size.width)), int(std::trunc(size.height)));
}

// trunc(w) × 10000 + trunc(h) in 64 bits, kept inside the tag's range.
int32_t encodeRatio(double w, double h) {
    if (!std::isfinite(w) || !std::isfinite(h)) return 1;
    const double v = std::trunc(w) * kRatioBase + std::trunc(h);
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(v);
}

// |v / 10000| and |v mod 10000| without overflow.
int64_t numeratorOf(int32_t v) { return std::llabs(int64_t(v) / kRatioBase); }
int64_t denominatorOf(int32_t v) { return std::llabs(int64_t(v) % kRatioBase); }

bool isPreset(int32_t tag) { return tag >= 0 || tag < -kRatioBase; }

NSSize mainScreenSize() {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    return screen ? screen->frame().size : NSMakeSize(0, 0);
}

void redraw(NSView *view) {
    if (view) view->setNeedsDisplay(true);
}

}  // namespace

CropHUDController::CropHUDController() : EditToolPanel(kStyle) {}

// -- Awakening and layout

void CropHUDController::awakeFromNib() {
    mConstrainCheckboxEnabled = false;
    if (mConstrainCheckbox) mConstrainCheckbox->setState(NSOffState);
    if (mConstrainPopUp) {
        if (mConstrainMenu) mConstrainPopUp->setMenu(mConstrainMenu);
        mConstrainPopUp->setToolTip(NSLocalizedString("ConstrainMenuTooltip"_ns, nullptr));
    }
    mUsingCustomConstrain = false;
    KRStyleToolPanelLabel(mConstrainCheckbox.get());
    KRStyleToolPanelLabel(mXTextLabel.get());
    if (mCropHUDView) mCropHUDView->setDivideViewOnSides(2);
    if (mCustomConstrainView) mCustomConstrainView->setDivideViewOnSides(2);
    if (mButtonView) mButtonView->setDivideViewOnSides(1);
    // The number fields take at most 9999, written without thousands separators.
    for (HUDTextField *field : {mCustomNumeratorView.get(), mCustomDenominatorView.get()})
        if (auto *numbers = field ? kr_cast<NSNumberFormatter>(field->cell()->formatter()) : nullptr) {
            numbers->setMaximum(NSNumber::numberWithInt(kRatioBase - 1));
            std::string format = numbers->format()->UTF8String();
            format.erase(std::remove(format.begin(), format.end(), ','), format.end());
            numbers->setFormat(NSString::stringWithUTF8String(format.c_str()));
        }
}

void CropHUDController::layoutMainView() {
    if (!mMainView || !mCropHUDView) return;
    const CGFloat x0 = mMainView->firstSubviewPosition();
    CGFloat x = x0;
    if (mCropHUDView->superview() != mMainView.get()) mMainView->addSubview(mCropHUDView);
    mCropHUDView->setFrameOrigin(NSMakePoint(x, 0));
    x += mCropHUDView->frame().size.width;
    if (mCustomConstrainView) {
        if (mUsingCustomConstrain) {
            if (mCustomConstrainView->superview() != mMainView.get()) mMainView->addSubview(mCustomConstrainView);
            mCustomConstrainView->setFrameOrigin(NSMakePoint(x, 0));
            x += mCustomConstrainView->frame().size.width;
        } else if (mCustomConstrainView->superview()) {
            mCustomConstrainView->removeFromSuperview();
        }
    }
    if (mPanel) mPanel->setCanBecomeKeyWindow(mUsingCustomConstrain);
    if (mButtonView) {
        if (mButtonView->superview() != mMainView.get()) mMainView->addSubview(mButtonView);
        mButtonView->setFrameOrigin(NSMakePoint(x, 0));
        x += mButtonView->frame().size.width;
    }
    mMainView->resizeToAccomodateSize(NSMakeSize(x, mCropHUDView->frame().size.height));
}

void CropHUDController::showCustom(bool shown) {
    mUsingCustomConstrain = shown;
    layoutMainView();
    redraw(mMainView.get());
}

// -- What the editor is told and what it holds

NSSize CropHUDController::photoSize(bool rotated) const {
    if (!mEdit) return NSMakeSize(0, 0);
    const CGSize s = mEdit->editSizeForFull(true, rotated, false, false);
    return NSMakeSize(s.width, s.height);
}

void CropHUDController::constrainEngine(int32_t tag, int32_t ratio, int32_t orientation) const {
    if (mEdit) mEdit->onConstrainChange(tag, ratio, orientation);
}

void CropHUDController::initializeWithEditList(EditList *list) {
    Ref<NSDictionary> crop = list ? list->dictionaryForKey("crop"_ns) : nullptr;
    int32_t tag = 0, ratio = 1, orientation = 0;
    if (crop) {
        auto number = [&](const char *key) -> NSNumber * {
            return kr_cast<NSNumber>(crop->objectForKey(NSString::stringWithUTF8String(key)).get());
        };
        if (NSNumber *n = number("cropConstrainTag")) tag = n->intValue();
        if (NSNumber *n = number("cropConstrainRatio")) ratio = n->intValue();
        if (NSNumber *n = number("cropConstrainOrientation")) orientation = int32_t(n->unsignedIntValue());
    }
    setConstrain(tag, ratio, orientation);
}

void CropHUDController::selectTag(int32_t tag) {
    if (!mConstrainPopUp) return;
    const NSInteger i = mConstrainPopUp->indexOfItemWithTag(tag);
    if (i >= 0) mConstrainPopUp->selectItemAtIndex(i);
}

void CropHUDController::setConstrain(int32_t tag, int32_t ratio, int32_t orientation) {
    mConstrainOrientation = orientation;
    const int32_t v = std::llabs(int64_t(ratio)) == 1 ? tag : ratio;
    const NSSize unrotated = photoSize(false);
    if (indexOfTag(tag) < 0) {
        if (mConstrainPopUp && mConstrainPopUp->numberOfItems() > 1) {
            mConstrainPopUp->selectItemAtIndex(1);
            if (NSMenuItem *item = mConstrainPopUp->itemAtIndex(1))
                item->setTitle(formatted(nameAt("ConstrainShortArray", 1), unrotated));
        }
        mConstrainCheckboxEnabled = false;
        mLastConstrainTag = 0;
        mUsingCustomConstrain = false;
    } else {
        selectTag(tag);
        mLastConstrainTag = tag;
        mUsingCustomConstrain = tag == kCustomTag;
        if (tag == kCustomTag) {
            if (mCustomNumeratorView) mCustomNumeratorView->setIntValue(int(numeratorOf(v)));
            if (mCustomDenominatorView) mCustomDenominatorView->setIntValue(int(denominatorOf(v)));
        } else if (tag == kPhotoTag && mConstrainPopUp) {
            if (NSMenuItem *item = mConstrainPopUp->selectedItem())
                item->setTitle(formatted(nameAt("ConstrainShortArray", indexOfTag(tag)), unrotated));
        }
        mConstrainCheckboxEnabled = true;
    }
    if (mConstrainCheckbox) mConstrainCheckbox->setState(mConstrainCheckboxEnabled ? NSOnState : NSOffState);
    intializeMainView();
    layoutMainView();
    redraw(mMainView.get());
}

// -- Choosing a constraint

namespace {
NSInteger tagOfSender(const id &sender) {
    if (auto *item = kr_cast<NSMenuItem>(sender.get())) return item->tag();
    if (auto *popUp = kr_cast<NSPopUpButton>(sender.get()))
        return popUp->selectedItem() ? popUp->selectedItem()->tag() : 0;
    return 0;
}

NSMenu *menuOfSender(const id &sender) {
    if (auto *item = kr_cast<NSMenuItem>(sender.get())) return item->menu();
    if (auto *popUp = kr_cast<NSPopUpButton>(sender.get())) return popUp->menu();
    return nullptr;
}
}  // namespace

void CropHUDController::onConstrain(const id &sender) {
    mConstrainCheckboxEnabled = true;
    if (mConstrainCheckbox) mConstrainCheckbox->setState(NSOnState);
    const NSInteger tag = tagOfSender(sender);
    performConstrain(sender, tag >= INT32_MIN && tag <= INT32_MAX ? int32_t(tag) : 0);
}

void CropHUDController::onClickConstrainCheckbox(const id &) {
    mConstrainCheckboxEnabled = !mConstrainCheckboxEnabled;
    NSMenuItem *selected = mConstrainPopUp ? mConstrainPopUp->selectedItem() : nullptr;
    const NSInteger tag = mConstrainCheckboxEnabled && selected ? selected->tag() : 0;
    performConstrain(nullptr, tag >= INT32_MIN && tag <= INT32_MAX ? int32_t(tag) : 0);
    if (mConstrainCheckbox) {
        mConstrainCheckbox->setState(mConstrainCheckboxEnabled ? NSOnState : NSOffState);
        mConstrainCheckbox->setNeedsDisplay(true);
    }
}

void CropHUDController::retitle(NSMenuItem *item, int32_t tag, bool shortName) const {
    if (!item) return;
    const long i = indexOfTag(tag);
    Ref<NSString> name = nameAt(shortName ? "ConstrainShortArray" : "ConstrainLongArray", i);
    if (tag == kDisplayTag) name = formatted(name, mainScreenSize());
    if (tag == kPhotoTag) name = formatted(name, photoSize(true));
    if (name) item->setTitle(name);
}

void CropHUDController::performConstrain(const id &sender, int32_t tag) {
    if (NSMenu *menu = menuOfSender(sender)) {
        if (tag == kDisplayTag || tag == kPhotoTag) {
            retitle(menu->itemWithTag(tag), tag, true);
            redraw(mConstrainPopUp.get());
        } else if (tag == kLandscapeTag || tag == kPortraitTag) {
            if (mConstrainMenu && mConstrainPopUp)
                if (NSMenuItem *last = mConstrainMenu->itemWithTag(mLastConstrainTag))
                    mConstrainPopUp->selectItem(last);
        } else if (auto *item = kr_cast<NSMenuItem>(sender.get())) {
            retitle(item, tag, true);
            redraw(mConstrainPopUp.get());
        }
    }
    if (tag == kLandscapeTag || tag == kPortraitTag) makeEditWindowKey();

    if (isPreset(tag) || tag == kDisplayTag || tag == kPhotoTag) {
        if (mUsingCustomConstrain) showCustom(false);
        makeEditWindowKey();
        mLastConstrainTag = tag;
        int32_t ratio = 1;
        if (tag == kDisplayTag) ratio = encodeRatio(mainScreenSize().width, mainScreenSize().height);
        if (tag == kPhotoTag) ratio = encodeRatio(photoSize(true).width, photoSize(true).height);
        constrainEngine(tag, ratio, mConstrainOrientation);
    } else if (tag == kCustomTag) {
        NSSize prefill{0, 0};
        bool keep = false;
        if (mLastConstrainTag == kDisplayTag) prefill = mainScreenSize();
        else if (mLastConstrainTag == kPhotoTag) prefill = photoSize(true);
        else if (mLastConstrainTag == kCustomTag) keep = true;
        else prefill = NSMakeSize(double(numeratorOf(mLastConstrainTag)), double(denominatorOf(mLastConstrainTag)));
        if (!keep && mCustomNumeratorView && mCustomDenominatorView) {
            mCustomNumeratorView->setIntValue(int(std::trunc(prefill.width)));
            mCustomDenominatorView->setIntValue(int(std::trunc(prefill.height)));
        }
        showCustom(true);
        if (mCustomNumeratorView)
            if (NSWindow *w = mCustomNumeratorView->window()) {
                w->makeKeyWindow();
                w->makeFirstResponder(mCustomNumeratorView.get());
            }
        mLastConstrainTag = kCustomTag;
    } else if (tag == kLandscapeTag || tag == kPortraitTag) {
        const int32_t forced = tag == kLandscapeTag ? 1 : 2;
        mConstrainOrientation = mConstrainOrientation != forced ? forced : 0;
        if (mLastConstrainTag == kCustomTag) {
            const double n = mCustomNumeratorView ? mCustomNumeratorView->floatValue() : 0;
            const double d = mCustomDenominatorView ? mCustomDenominatorView->floatValue() : 0;
            constrainEngine(kCustomTag, encodeRatio(n, d), mConstrainOrientation);
        } else {
            constrainEngine(mLastConstrainTag, 1, mConstrainOrientation);
        }
    } else {
        constrainEngine(mLastConstrainTag, 1, mConstrainOrientation);
    }
}

// A typed ratio: both parts must be whole numbers 1 to 9999 once truncated.
void CropHUDController::setCustomConstrain(const id &) {
    const double fn = mCustomNumeratorView ? mCustomNumeratorView->floatValue() : 0;
    const double fd = mCustomDenominatorView ? mCustomDenominatorView->floatValue() : 0;
    if (!(fn > 0) || !(fd > 0)) return;
    const double tn = std::trunc(fn), td = std::trunc(fd);
    if (tn < 1 || td < 1 || tn >= kRatioBase || td >= kRatioBase) return;
    const int32_t n = int32_t(tn), d = int32_t(td);
    mLastConstrainTag = kCustomTag;
    int32_t ratio = n * kRatioBase + d;
    if (mCustomSetByNewline) {
        makeEditWindowKey();
        mCustomSetByNewline = false;
        int32_t preset = 0;
        if (indexOfTag(n * kRatioBase + d) >= 0) preset = n * kRatioBase + d;
        else if (indexOfTag(d * kRatioBase + n) >= 0) preset = d * kRatioBase + n;
        if (!preset) {
            constrainEngine(kCustomTag, ratio, mConstrainOrientation);
            return;
        }
        selectTag(preset);
        showCustom(false);
        mLastConstrainTag = preset;
        ratio = 1;
    }
    constrainEngine(mLastConstrainTag, ratio, mConstrainOrientation);
}

bool CropHUDController::controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command) {
    const bool field = control && (control == mCustomNumeratorView.get() || control == mCustomDenominatorView.get());
    if (field && command == SEL("insertNewline:")) mCustomSetByNewline = true;
    return false;
}

bool CropHUDController::validateMenuItem(NSMenuItem *item) {
    if (!item || item->action() != SEL("onConstrain:")) return false;
    const NSInteger wide = item->tag();
    const int32_t tag = wide >= INT32_MIN && wide <= INT32_MAX ? int32_t(wide) : 0;
    const long index = indexOfTag(tag);
    const bool orientationOK = mLastConstrainTag == kCustomTag || mLastConstrainTag > 0;
    bool enabled = true;
    if (tag == kLandscapeTag || tag == kPortraitTag) {
        enabled = orientationOK && index >= 0;
        if (index >= 0) item->setTitle(nameAt("ConstrainLongArray", index));
        item->setState(enabled && mConstrainOrientation == (tag == kLandscapeTag ? 1 : 2) ? NSOnState : NSOffState);
        return enabled;
    }
    if ((isPreset(tag) && tag != 0) || tag == kDisplayTag || tag == kPhotoTag) {
        if (index >= 0) retitle(item, tag, false);
    } else if (tag != 0 && tag != kCustomTag) {
        enabled = false;
    }
    item->setState(tag == mLastConstrainTag ? NSOnState : NSOffState);
    return enabled;
}

Ref<NSMenu> CropHUDController::constrainMenu() const {
    return mConstrainMenu ? kr_cast<NSMenu>(mConstrainMenu->copy()) : nullptr;
}

// -- Buttons

void CropHUDController::resetCrop(const id &) {
    if (mUsingCustomConstrain) showCustom(false);
    mConstrainCheckboxEnabled = false;
    if (mConstrainCheckbox) mConstrainCheckbox->setState(NSOffState);
    mLastConstrainTag = 0;
    mConstrainOrientation = 0;
    if (mConstrainPopUp && mConstrainPopUp->numberOfItems() > 1) {
        mConstrainPopUp->selectItemAtIndex(1);
        redraw(mConstrainPopUp.get());
    }
    if (mEdit) {
        mEdit->resetStraightenStartCropRect();
        mEdit->onConstrainChange(0, 1, 0);
        mEdit->performCropChangeRespectingStraightenAngle(NSZeroRect, true, true);
    }
    makeEditWindowKey();
}

void CropHUDController::cancelCrop(const id &sender) {
    if (PreferenceKeys::optionKeyDown()) {
        resetCrop(sender);
    } else if (EditMgrHost *host = mEdit ? mEdit->editMgr() : nullptr) {
        if (auto *mgr = dynamic_cast<EditMgr *>(host)) mgr->crop();
    }
    makeEditWindowKey();
}

void CropHUDController::applyCrop(const id &) {
    if (!mEdit) return;
    Ref<NSObject> keep(this);
    mEdit->applyCurrentCropAndConstrain(true);
    if (auto *mgr = dynamic_cast<EditMgr *>(mEdit->editMgr())) mgr->crop();
    makeEditWindowKey();
}

void CropHUDController::closeHUD(const id &) { cancelCrop(nullptr); }

void CropHUDController::optionKeyDown(bool down) {
    if (!mCancelButton) return;
    mCancelButton->setTitle(
        NSLocalizedString(down ? "CropPanelResetButtonTitle"_ns : "CropPanelCancelButtonTitle"_ns, nullptr));
    mCancelButton->setToolTip(
        NSLocalizedString(down ? "CropPanelResetButtonTooltip"_ns : "CropPanelCancelButtonTooltip"_ns, nullptr));
}
