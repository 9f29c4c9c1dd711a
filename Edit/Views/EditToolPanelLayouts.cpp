// The layout builders of the crop, straighten, retouch/red-eye and mask brush panels:
// each makes its elements and controls, connects them to a new controller
// and then sends it awakeFromNib.
#include "Edit/Views/BlemishHUDController.h"
#include "Edit/Views/CropHUDController.h"
#include "Edit/Views/MaskHUDController.h"
#include "Edit/Views/StraightenHUDController.h"

#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Graphics/NSFont.h"

#include <iterator>

namespace {

constexpr CGFloat kRow = 30;

Ref<NSString> text(const char *key) { return NSLocalizedString(NSString::stringWithUTF8String(key), nullptr); }

Ref<NSTextField> label(NSView *in, NSRect frame, const char *key) {
    auto field = makeRef<NSTextField>(frame);
    field->setEditable(false);
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    if (key) field->setStringValue(text(key));
    in->addSubview(field);
    return field;
}

template <class B>
Ref<B> button(NSView *in, NSRect frame, const char *titleKey, const char *action, NSObject *target) {
    auto b = makeRef<B>(frame);
    if (titleKey) b->setTitle(text(titleKey));
    b->setTarget(target);
    b->setAction(SEL(action));
    in->addSubview(b);
    return b;
}

Ref<HUDTextField> numberField(NSView *in, NSRect frame, CropHUDController &c) {
    auto field = makeRef<HUDTextField>(frame);
    field->setEditable(true);
    field->setTarget(&c);
    field->setAction(SEL("setCustomConstrain:"));
    field->setDelegate(&c);
    field->cell()->setFormatter(makeRef<NSNumberFormatter>());
    in->addSubview(field);
    return field;
}

// The presets' menu, in the order of the tag list, each item sending onConstrain:.
Ref<NSMenu> constrainMenu(CropHUDController &c) {
    auto menu = makeRef<NSMenu>("Constrain"_ns);
    auto read = [](const char *key) -> Ref<NSArray> {
        Ref<NSData> data = text(key)->dataUsingEncoding(NSUTF8StringEncoding);
        id list = data ? NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable) : nullptr;
        return kr_cast<NSArray>(list);
    };
    Ref<NSArray> tags = read("ConstrainTagArray"), names = read("ConstrainLongArray");
    const NSUInteger n = tags ? tags->count() : 0;
    for (NSUInteger i = 0; i < n; ++i) {
        auto *tag = kr_cast<NSString>(tags->objectAtIndex(i).get());
        auto *name = names && i < names->count() ? kr_cast<NSString>(names->objectAtIndex(i).get()) : nullptr;
        auto item = makeRef<NSMenuItem>(name ? Ref<NSString>(name) : ""_ns, SEL("onConstrain:"), ""_ns);
        item->setTag(tag ? tag->intValue() : 0);
        item->setTarget(&c);
        menu->addItem(item);
    }
    return menu;
}

}  // namespace

Ref<CropHUDController> KRBuildCropPanel() {
    auto c = makeRef<CropHUDController>();
    // The constrain check box as wide as its title, the pop-up after it.
    c->mCropHUDView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 224, kRow));
    NSView *v = c->mCropHUDView.get();
    c->mConstrainCheckbox = makeRef<HUDCheckboxButton>(NSMakeRect(4, 6, 72, 18));
    c->mConstrainCheckbox->adoptCell(c->mConstrainCheckbox->buttonCell());
    c->mConstrainCheckbox->setTitle(text("CropPanelConstrain"));
    c->mConstrainCheckbox->setTarget(c.get());
    c->mConstrainCheckbox->setAction(SEL("onClickConstrainCheckbox:"));
    v->addSubview(c->mConstrainCheckbox);
    c->mConstrainPopUp = makeRef<HUDBeveledPopUpButton>(NSMakeRect(78, 4, 142, 22));
    // Its title is drawn in the 10 point bold of the panel's text and cut for
    // its ellipsis by the width in the pop-up's own font: of the same size,
    // so that a photo's size in four digits shows whole.
    Ref<NSFont> small = NSFont::fontWithName("LucidaGrande"_ns, 10);
    c->mConstrainPopUp->setFont(small ? small : NSFont::systemFontOfSize(10));
    c->mConstrainPopUp->setTarget(c.get());
    c->mConstrainPopUp->setAction(SEL("onConstrain:"));
    v->addSubview(c->mConstrainPopUp);
    c->mConstrainMenu = constrainMenu(*c);

    c->mCustomConstrainView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 110, kRow));
    NSView *custom = c->mCustomConstrainView.get();
    c->mCustomNumeratorView = numberField(custom, NSMakeRect(4, 6, 42, 18), *c);
    c->mXTextLabel = label(custom, NSMakeRect(48, 6, 14, 18), nullptr);
    c->mXTextLabel->setStringValue("x"_ns);
    c->mCustomDenominatorView = numberField(custom, NSMakeRect(64, 6, 42, 18), *c);

    c->mButtonView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 136, kRow));
    NSView *b = c->mButtonView.get();
    c->mCancelButton = button<HUDButton>(b, NSMakeRect(4, 4, 62, 22), "CropPanelCancelButtonTitle", "cancelCrop:", c.get());
    c->mCancelButton->setToolTip(text("CropPanelCancelButtonTooltip"));
    button<HUDButton>(b, NSMakeRect(70, 4, 62, 22), "CropPanelApplyButtonTitle", "applyCrop:", c.get());
    c->awakeFromNib();
    return c;
}

Ref<StraightenHUDController> KRBuildStraightenPanel() {
    auto c = makeRef<StraightenHUDController>();
    c->mStraightenHUDView = makeRef<NSView>(NSMakeRect(0, 0, 300, 34));
    NSView *v = c->mStraightenHUDView.get();
    c->mLeftStraightenButton = makeRef<TwoTargetButton>(NSMakeRect(4, 7, 20, 20));
    c->mStraightenSlider = makeRef<HUDSlider>(NSMakeRect(28, 6, 180, 22));
    c->mRightStraightenButton = makeRef<TwoTargetButton>(NSMakeRect(212, 7, 20, 20));
    for (const Ref<NSView> &view : {kr_cast<NSView>(c->mLeftStraightenButton), kr_cast<NSView>(c->mStraightenSlider),
                                    kr_cast<NSView>(c->mRightStraightenButton)})
        v->addSubview(view);
    // The step buttons are the light turning glyphs on the panel's dark ground.
    for (const auto &[b, glyph] : {std::pair{c->mLeftStraightenButton.get(), "tools_rotate-CCW-light"},
                                   std::pair{c->mRightStraightenButton.get(), "tools_rotate-CW-light"}}) {
        b->setBordered(false);
        b->setImagePosition(NSImageOnly);
        b->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(glyph)));
    }
    c->mLeftStraightenButton->setTarget(c->mStraightenSlider.get());
    c->mLeftStraightenButton->setAction(SEL("leftButtonClicked:"));
    c->mRightStraightenButton->setTarget(c->mStraightenSlider.get());
    c->mRightStraightenButton->setAction(SEL("rightButtonClicked:"));
    c->mResetButton = button<HUDButton>(v, NSMakeRect(236, 6, 60, 22), "StraightenResetButtonTitle", "reset:", c.get());
    c->awakeFromNib();
    return c;
}

Ref<BlemishHUDController> KRBuildBlemishPanel() {
    auto c = makeRef<BlemishHUDController>();
    c->mRetouchHUDView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 50, kRow));
    c->mRetouchSizeTextLabel = label(c->mRetouchHUDView.get(), NSMakeRect(4, 7, 44, 16), "BlemishSizeLabel");
    c->mRedeyeHUDView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 120, kRow));
    c->mRedeyeSizeTextLabel = label(c->mRedeyeHUDView.get(), NSMakeRect(4, 7, 44, 16), "BlemishSizeLabel");
    c->mAutoRedeyeButton =
        button<HUDButton>(c->mRedeyeHUDView.get(), NSMakeRect(52, 4, 64, 22), "AutoRedeyeButtonTitle", "onAutoRedeye:",
                          c.get());
    c->mBlemishSliderHUDView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 160, kRow));
    // The segmented track's row is 15 points high, its knob on the track.
    c->mBlemishSlider = makeRef<HUDSlider>(NSMakeRect(4, 8, 152, 15));
    c->mBlemishSliderHUDView->addSubview(c->mBlemishSlider);
    c->awakeFromNib();
    return c;
}

namespace {
// The brush kinds of the mask panel's menu: none, then the seven local adjustments.
constexpr const char *kMaskBrushKeys[] = {"MaskPanelBrushNone", "MaskPanelBrush1", "MaskPanelBrush2",
                                          "MaskPanelBrush3",    "MaskPanelBrush4", "MaskPanelBrush5",
                                          "MaskPanelBrush6",    "MaskPanelBrush7"};

Ref<HUDCheckboxButton> checkbox(NSView *in, NSRect frame, const char *action, NSObject *target) {
    auto box = makeRef<HUDCheckboxButton>(frame);
    box->adoptCell(box->buttonCell());
    box->setTarget(target);
    box->setAction(SEL(action));
    in->addSubview(box);
    return box;
}

Ref<HUDSlider> slider(NSView *in, NSRect frame) {
    auto s = makeRef<HUDSlider>(frame);
    in->addSubview(s);
    return s;
}
}  // namespace

Ref<MaskHUDController> KRBuildMaskPanel() {
    auto c = makeRef<MaskHUDController>();
    c->mMaskHUDView = makeRef<HUDViewElement>(NSMakeRect(0, 0, 300, 120));
    NSView *v = c->mMaskHUDView.get();
    c->mMaskPopUp = makeRef<HUDBeveledPopUpButton>(NSMakeRect(4, 92, 200, 22));
    c->mMaskPopUp->setTarget(c.get());
    c->mMaskPopUp->setAction(SEL("onMaskType:"));
    auto menu = makeRef<NSMenu>("Mask"_ns);
    for (size_t i = 0; i < std::size(kMaskBrushKeys); ++i) {
        auto item = makeRef<NSMenuItem>(text(kMaskBrushKeys[i]), SEL("onMaskType:"), ""_ns);
        item->setTag(NSInteger(i));
        item->setTarget(c.get());
        menu->addItem(item);
    }
    c->mMaskPopUp->setMenu(menu);
    v->addSubview(c->mMaskPopUp);
    c->mClearMaskButton =
        button<HUDButton>(v, NSMakeRect(208, 92, 88, 22), "MaskPanelClearMaskButtonTitle", "onClearMask:", c.get());
    c->mSizeTextLabel = label(v, NSMakeRect(4, 66, 44, 16), "MaskPanelSizeLabel");
    c->mSizeSlider = slider(v, NSMakeRect(52, 62, 244, 22));
    c->mFlowTextLabel = label(v, NSMakeRect(4, 40, 44, 16), "MaskPanelFlowLabel");
    c->mFlowSlider = slider(v, NSMakeRect(52, 36, 244, 22));
    c->mMagicBrushCheckbox = checkbox(v, NSMakeRect(4, 8, 18, 18), "onClickMagicBrushCheckbox:", c.get());
    c->mMagicTextLabel = label(v, NSMakeRect(24, 9, 120, 16), "MaskPanelMagicBrushLabel");
    c->mAutoChooseSourceCheckbox = checkbox(v, NSMakeRect(150, 8, 18, 18), "onClickAutoChooseSourceCheckbox:", c.get());
    c->mAutoChooseSourceTextLabel = label(v, NSMakeRect(170, 9, 126, 16), "MaskPanelAutoChooseSourceLabel");
    c->awakeFromNib();
    return c;
}
