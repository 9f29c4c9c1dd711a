#include "ui/controls/KRToolbarItem.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Graphics/KRGeometry.h"
#include "ui/controls/BeveledControls.h"
#include "ui/controls/KRToolbarView.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRToolbarItem, NSObject)
KR_METHODS(KRToolbarItem) {
    cls.addMethod("_toggleCheckbox:", &KRToolbarItem::_toggleCheckbox);
    cls.addMethod("_standardCommonMenuFormRepresentationClicked:",
                  &KRToolbarItem::_standardCommonMenuFormRepresentationClicked);
    cls.addMethod("_standardCommonMenuFormRepresentationPopupClicked:",
                  &KRToolbarItem::_standardCommonMenuFormRepresentationPopupClicked);
    cls.addMethod("_standardCustomMenuFormRepresentationClicked:",
                  &KRToolbarItem::_standardCustomMenuFormRepresentationClicked);
    cls.addMethod("menuItemSelected:", &KRToolbarItem::menuItemSelected);
}

namespace {
const SEL kCommonClick("_standardCommonMenuFormRepresentationClicked:");

bool smallFont(const Ref<NSFont> &font) { return font && font->pointSize() < 13; }

Ref<NSString> plain(const Ref<NSAttributedString> &text) { return text ? text->string() : nullptr; }

// A label in a light colour lies on a dark ground (the full-screen edit
// toolbar's strip).
bool lightLabel(const Ref<NSAttributedString> &label) {
    if (!label || label->length() == 0) return false;
    Ref<NSDictionary> attributes = label->attributesAtIndex(0, nullptr);
    auto *colour =
        attributes ? kr_cast<NSColor>(attributes->objectForKey(NSForegroundColorAttributeName).get()) : nullptr;
    return colour && colour->whiteComponent() > 0.5;
}

// A named glyph; on a dark ground its light twin ("<name>-light") where the
// art has one.
Ref<NSImage> glyphNamed(const Ref<NSString> &name, bool light) {
    if (light && name)
        if (Ref<NSImage> twin = NSImage::imageNamed(NSString::stringWithFormat("%@-light"_ns, name)))
            return twin;
    return NSImage::imageNamed(name);
}

// A button is as wide as its title and image need; a text button has 4
// points more for its bezel.
void fitButton(const KRToolbarItem *item) {
    NSButton *b = item->button();
    if (!b) return;
    b->sizeToFit();
    if (item->type() != KRToolbarTextButtonItem) return;
    NSRect f = b->frame();
    f.size.width += 4;
    b->setFrame(f);
}

// A retitled button grows to the size its new title needs ("Flag" becoming
// "Unflag" would be cut otherwise) and never shrinks (a button made as wide
// as the wider of two titles keeps that width); the bar that shows it places
// its items again when it grew.
void refitButton(const KRToolbarItem *item) {
    NSButton *b = item->button();
    if (!b) return;
    const NSRect before = b->frame();
    fitButton(item);
    const NSSize fitted = b->frame().size;
    b->setFrame(NSMakeRect(before.origin.x, before.origin.y, std::max(before.size.width, fitted.width),
                           std::max(before.size.height, fitted.height)));
    if (b->frame().size == before.size) return;
    if (auto *bar = kr_cast<KRToolbarView>(b->superview())) bar->layoutViews();
}

}  // namespace

KRToolbarItem::~KRToolbarItem() = default;

// -- Factories ------------------------------------------------------------------------------------

Ref<KRToolbarItem> KRToolbarItem::buttonItemWithImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                      const Ref<NSString> &label, NSInteger tag,
                                                      const Ref<NSFont> &font, NSObject *target, SEL action,
                                                      const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithButtonImage(image, alternate, label, tag, font, target, action, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::buttonItemWithImageNamed(const Ref<NSString> &image, const Ref<NSString> &alternate,
                                                           const Ref<NSString> &label, NSInteger tag,
                                                           const Ref<NSFont> &font, NSObject *target, SEL action,
                                                           const Ref<NSString> &tooltip) {
    return buttonItemWithImage(NSImage::imageNamed(image), NSImage::imageNamed(alternate), label, tag, font, target,
                               action, tooltip);
}

Ref<KRToolbarItem> KRToolbarItem::buttonItemWithImageNamed(const Ref<NSString> &image, const Ref<NSString> &alternate,
                                                           const Ref<NSAttributedString> &attributedLabel,
                                                           NSInteger tag, const Ref<NSFont> &font, NSObject *target,
                                                           SEL action, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    const bool light = lightLabel(attributedLabel);
    item->initWithButtonImage(glyphNamed(image, light), glyphNamed(alternate, light), attributedLabel, tag, font,
                              target, action, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::noSpaceButtonItemWithImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                             const Ref<NSString> &label, NSInteger tag,
                                                             const Ref<NSFont> &font, NSObject *target, SEL action,
                                                             const Ref<NSString> &tooltip) {
    auto item = buttonItemWithImage(image, alternate, label, tag, font, target, action, tooltip);
    item->setType(KRToolbarNoSpaceButtonItem);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::noSpaceButtonItemWithImageNamed(const Ref<NSString> &image,
                                                                  const Ref<NSString> &alternate,
                                                                  const Ref<NSString> &label, NSInteger tag,
                                                                  const Ref<NSFont> &font, NSObject *target,
                                                                  SEL action, const Ref<NSString> &tooltip) {
    auto item = buttonItemWithImageNamed(image, alternate, label, tag, font, target, action, tooltip);
    item->setType(KRToolbarNoSpaceButtonItem);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::noSpaceButtonItemWithImageNamed(const Ref<NSString> &image,
                                                                  const Ref<NSString> &alternate,
                                                                  const Ref<NSAttributedString> &attributedLabel,
                                                                  NSInteger tag, const Ref<NSFont> &font,
                                                                  NSObject *target, SEL action,
                                                                  const Ref<NSString> &tooltip) {
    auto item = buttonItemWithImageNamed(image, alternate, attributedLabel, tag, font, target, action, tooltip);
    item->setType(KRToolbarNoSpaceButtonItem);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::checkboxItemWithLabel(const Ref<NSString> &label, NSInteger tag,
                                                        const Ref<NSFont> &font, NSObject *target, SEL action,
                                                        const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithCheckboxLabel(label, tag, font, target, action, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::menuItem(const Ref<NSMenu> &menu, const Ref<NSString> &label,
                                           const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithMenu(menu, label, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::menuItem(const Ref<NSMenu> &menu, const Ref<NSAttributedString> &attributedLabel,
                                           const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithMenu(menu, attributedLabel, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::imageMenuItem(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                                const Ref<NSString> &label, const Ref<NSFont> &font,
                                                const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithImageMenu(menu, image, label, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::imageMenuItem(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                                const Ref<NSAttributedString> &attributedLabel,
                                                const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithImageMenu(menu, image, attributedLabel, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::progressItem(const Ref<NSString> &label, const Ref<NSFont> &font,
                                               const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initProgress(label, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::matrixWithButtons(const std::vector<Ref<NSButtonCell>> &cells,
                                                    const Ref<NSString> &label, const Ref<NSFont> &font,
                                                    const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initMatrixWithButtons(cells, label, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::matrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons,
                                                          const Ref<NSString> &label, const Ref<NSFont> &font,
                                                          const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initMatrixWithActualButtons(buttons, label, font, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::segmentsWithImagesNamed(const std::vector<Ref<NSString>> &names,
                                                          const std::vector<Ref<NSString>> &alternates,
                                                          const Ref<NSString> &label, const Ref<NSFont> &font,
                                                          NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initSegmentsWithImagesNamed(names, alternates, label, font, target, action, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::segmentsWithTitles(const std::vector<Ref<NSString>> &titles,
                                                     const Ref<NSString> &label, const Ref<NSFont> &font,
                                                     NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    auto item = makeRef<KRToolbarItem>();
    item->initSegmentsWithTitles(titles, label, font, target, action, tooltip);
    return item;
}

Ref<KRToolbarItem> KRToolbarItem::itemWithView(const Ref<NSView> &view) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithView(view);
    return item;
}

namespace {
Ref<KRToolbarItem> bare(int kind) {
    auto item = makeRef<KRToolbarItem>();
    item->initWithType(kind, Ref<NSString>(), nullptr, nullptr, SEL(), nullptr);
    return item;
}
}  // namespace

Ref<KRToolbarItem> KRToolbarItem::separatorItem() { return bare(KRToolbarSeparatorItem); }
Ref<KRToolbarItem> KRToolbarItem::flexibleSpaceItem() { return bare(KRToolbarFlexibleSpaceItem); }
Ref<KRToolbarItem> KRToolbarItem::fixedSpaceItem() { return bare(KRToolbarFixedSpaceItem); }
Ref<KRToolbarItem> KRToolbarItem::overflowItem() { return bare(KRToolbarOverflowItem); }

// -- Initializers ---------------------------------------------------------------------------------

KRToolbarItem *KRToolbarItem::initWithType(int kind, const Ref<NSString> &label, const Ref<NSFont> &font,
                                           NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    setLabel(label);
    setFont(font);
    setTarget(target);
    setAction(action);
    setTooltip(tooltip);
    setType(kind);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithType(int kind, const Ref<NSAttributedString> &attributedLabel,
                                           const Ref<NSFont> &font, NSObject *target, SEL action,
                                           const Ref<NSString> &tooltip) {
    setAttributedLabel(attributedLabel);
    setFont(font);
    setTarget(target);
    setAction(action);
    setTooltip(tooltip);
    setType(kind);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithButtonImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                  const Ref<NSString> &label, NSInteger tag, const Ref<NSFont> &font,
                                                  NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    initWithType(image ? KRToolbarImageButtonItem : KRToolbarTextButtonItem, label, font, target, action, tooltip);
    NSButton *b = button();
    if (image) {
        b->setBordered(false);
        b->setImagePosition(label ? NSImageAbove : NSImageOnly);
        b->setImage(image);
        b->setAlternateImage(alternate);
        b->setButtonType(NSMomentaryChangeButton);
    } else {
        b->setBordered(true);
        b->setImage(nullptr);
        b->setButtonType(NSMomentaryChangeButton);
        b->setBezelStyle(NSRoundedBezelStyle);
    }
    fitButton(this);
    b->setTag(tag);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithButtonImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                  const Ref<NSAttributedString> &attributedLabel, NSInteger tag,
                                                  const Ref<NSFont> &font, NSObject *target, SEL action,
                                                  const Ref<NSString> &tooltip) {
    initWithButtonImage(image, alternate, plain(attributedLabel), tag, font, target, action, tooltip);
    mLabel = nullptr;
    mAttributedLabel = attributedLabel;
    showAttributedLabel();
    return this;
}

KRToolbarItem *KRToolbarItem::initWithCheckboxLabel(const Ref<NSString> &label, NSInteger tag,
                                                    const Ref<NSFont> &font, NSObject *target, SEL action,
                                                    const Ref<NSString> &tooltip) {
    initWithType(KRToolbarCheckboxItem, label, font, target, action, tooltip);
    NSButton *b = button();
    b->setTarget(this);
    b->setAction(SEL("_toggleCheckbox:"));
    _updateCheckboxState();
    b->setButtonType(NSMomentaryChangeButton);
    b->setImagePosition(NSImageLeft);
    b->setAlignment(NSLeftTextAlignment);
    b->setBordered(false);
    fitButton(this);
    b->setTag(tag);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithMenu(const Ref<NSMenu> &menu, const Ref<NSString> &label,
                                           const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    initWithType(KRToolbarMenuItem, label, font, nullptr, SEL(), tooltip);
    setMenu(menu);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithMenu(const Ref<NSMenu> &menu, const Ref<NSAttributedString> &attributedLabel,
                                           const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    initWithType(KRToolbarMenuItem, attributedLabel, font, nullptr, SEL(), tooltip);
    setMenu(menu);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithImageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                                const Ref<NSString> &label, const Ref<NSFont> &font,
                                                const Ref<NSString> &tooltip) {
    return imageMenu(menu, image, label, nullptr, font, tooltip);
}

KRToolbarItem *KRToolbarItem::initWithImageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                                const Ref<NSAttributedString> &attributedLabel,
                                                const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    return imageMenu(menu, image, nullptr, attributedLabel, font, tooltip);
}

KRToolbarItem *KRToolbarItem::imageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                        const Ref<NSString> &label, const Ref<NSAttributedString> &attributedLabel,
                                        const Ref<NSFont> &font, const Ref<NSString> &tooltip) {
    if (attributedLabel)
        initWithType(KRToolbarImageMenuItem, attributedLabel, font, nullptr, SEL(), tooltip);
    else
        initWithType(KRToolbarImageMenuItem, label, font, nullptr, SEL(), tooltip);
    if (attributedLabel) mLabel = plain(attributedLabel);
    NSPopUpButton *p = menuView();
    p->popUpCell()->setUsesItemFromMenu(false);
    p->popUpCell()->setAltersStateOfSelectedItem(false);
    p->setPullsDown(false);
    p->setTitle(mLabel ? mLabel : ""_ns);
    p->setImage(image);
    // Drawn as the image buttons beside it: the picture over the label.
    p->setBordered(false);
    p->setImagePosition(mLabel ? NSImageAbove : NSImageOnly);
    setMenu(menu);
    p->setPreferredEdge(NSMinYEdge);
    p->sizeToFit();
    return this;
}

KRToolbarItem *KRToolbarItem::initProgress(const Ref<NSString> &label, const Ref<NSFont> &font,
                                           const Ref<NSString> &tooltip) {
    return initWithType(KRToolbarProgressItem, label, font, nullptr, SEL(), tooltip);
}

KRToolbarItem *KRToolbarItem::initMatrixWithButtons(const std::vector<Ref<NSButtonCell>> &cells,
                                                    const Ref<NSString> &label, const Ref<NSFont> &font,
                                                    const Ref<NSString> &tooltip) {
    initWithType(KRToolbarMatrixItem, label, font, nullptr, SEL(), tooltip);
    _setMatrixButtons(cells);
    return this;
}

KRToolbarItem *KRToolbarItem::initMatrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons,
                                                          const Ref<NSString> &label, const Ref<NSFont> &font,
                                                          const Ref<NSString> &tooltip) {
    initWithType(KRToolbarMatrixItem, label, font, nullptr, SEL(), tooltip);
    _setMatrixWithActualButtons(buttons);
    return this;
}

KRToolbarItem *KRToolbarItem::initSegmentsWithImagesNamed(const std::vector<Ref<NSString>> &names,
                                                          const std::vector<Ref<NSString>> &alternates,
                                                          const Ref<NSString> &label, const Ref<NSFont> &font,
                                                          NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    initWithType(KRToolbarSegmentsItem, label, font, target, action, tooltip);
    _setSegmentImages(names, alternates);
    return this;
}

KRToolbarItem *KRToolbarItem::initSegmentsWithTitles(const std::vector<Ref<NSString>> &titles,
                                                     const Ref<NSString> &label, const Ref<NSFont> &font,
                                                     NSObject *target, SEL action, const Ref<NSString> &tooltip) {
    initWithType(KRToolbarSegmentsItem, label, font, target, action, tooltip);
    _setSegmentTitles(titles);
    return this;
}

KRToolbarItem *KRToolbarItem::initWithView(const Ref<NSView> &view) {
    setType(KRToolbarCustomViewItem);
    setView(view);
    return this;
}

// -- The view -------------------------------------------------------------------------------------

void KRToolbarItem::setView(const Ref<NSView> &view) {
    if (view.get() == mView.get()) return;
    mView = view;
}

NSView *KRToolbarItem::firstSubview() const {
    if (!mView || mView->subviewList().empty()) return nullptr;
    return mView->subviewList()[0].get();
}

NSTextField *KRToolbarItem::titleView() const {
    if (!mView || mView->subviewList().size() < 2) return nullptr;
    return kr_cast<NSTextField>(mView->subviewList()[1].get());
}

NSPopUpButton *KRToolbarItem::menuView() const {
    if (mType == KRToolbarMenuItem) return kr_cast<NSPopUpButton>(firstSubview());
    if (mType == KRToolbarImageMenuItem) return kr_cast<NSPopUpButton>(mView.get());
    return nullptr;
}

NSButton *KRToolbarItem::button() const { return isButtonKind() ? kr_cast<NSButton>(mView.get()) : nullptr; }

Ref<NSView> KRToolbarItem::wrap(const Ref<NSView> &control, const Ref<NSString> &title) {
    CGFloat w = control->frame().size.width;
    auto field = makeRef<NSTextField>(NSMakeRect(0, 4, w, 14));
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setAlignment(NSCenterTextAlignment);
    field->setAutoresizingMask(NSViewWidthSizable);
    if (mFont) field->setFont(mFont);
    if (smallFont(mFont)) field->cell()->setControlSize(NSSmallControlSize);
    field->setStringValue(title ? title : ""_ns);
    auto wrapper = makeRef<NSView>(NSMakeRect(0, 0, w, 56));
    wrapper->addSubview(control);
    wrapper->addSubview(field);
    return wrapper;
}

void KRToolbarItem::setType(int kind) {
    if (kind == mType) return;
    mType = kind;
    if (mView) return;  // a built item keeps its view
    buildView();
}

void KRToolbarItem::buildView() {
    auto configureButton = [&](NSButton *b) {
        b->setTitle(mLabel ? mLabel : plain(mAttributedLabel) ? plain(mAttributedLabel) : ""_ns);
        if (mFont) b->setFont(mFont);
        b->setTarget(mTarget.get());
        b->setAction(mAction);
        b->setToolTip(mTooltip);
        if (smallFont(mFont)) b->cell()->setControlSize(NSSmallControlSize);
    };
    switch (mType) {
    case KRToolbarSeparatorItem: setView(makeRef<BeveledBox>(NSMakeRect(0, 0, 5, 40))); return;
    case KRToolbarBackgroundButtonItem:
    case KRToolbarImageButtonItem:
    case KRToolbarNoSpaceButtonItem:
    case KRToolbarCheckboxItem: {
        auto b = makeRef<NSButton>(NSMakeRect(0, 0, 40, 40));
        configureButton(b.get());
        mShowsState = mType == KRToolbarCheckboxItem;
        setView(b);
        return;
    }
    case KRToolbarTextButtonItem: {
        auto b = makeRef<BeveledButton>(NSMakeRect(0, 4, 40, 40));
        configureButton(b.get());
        setView(b);
        return;
    }
    case KRToolbarMenuItem: {
        auto p = makeRef<BeveledPopUpButton>(NSMakeRect(0, 25, 110, 22));
        if (mFont) p->setFont(mFont);
        if (smallFont(mFont)) p->cell()->setControlSize(NSSmallControlSize);
        p->setToolTip(mTooltip);
        setView(wrap(p, ""_ns));
        titleView()->setStringValue(mLabel ? mLabel : plain(mAttributedLabel) ? plain(mAttributedLabel) : ""_ns);
        return;
    }
    case KRToolbarImageMenuItem: {
        auto p = makeRef<NSPopUpButton>(NSMakeRect(0, 0, 40, 40));
        p->setTitle(mLabel ? mLabel : ""_ns);
        if (mFont) p->setFont(mFont);
        p->setToolTip(mTooltip);
        mShowsState = false;
        setView(p);
        return;
    }
    case KRToolbarProgressItem: {
        auto bar = makeRef<NSProgressIndicator>(NSMakeRect(0, 25, 200, 20));
        bar->setIndeterminate(false);
        bar->setDoubleValue(0);
        bar->setUsesThreadedAnimation(true);
        bar->setToolTip(mTooltip);
        setView(wrap(bar, mLabel));
        return;
    }
    case KRToolbarMatrixItem: {
        auto m = makeRef<NSMatrix>(NSMakeRect(0, 21, 140, 22));
        m->setToolTip(mTooltip);
        setView(wrap(m, mLabel));
        return;
    }
    case KRToolbarSegmentsItem: {
        auto s = makeRef<NSSegmentedControl>(NSMakeRect(0, 21, 140, 22));
        s->cell()->setControlSize(NSSmallControlSize);
        s->setFont(NSFont::systemFontOfSize(NSFont::smallSystemFontSize()));
        s->setToolTip(mTooltip);
        s->setTarget(mTarget.get());
        s->setAction(mAction);
        setView(wrap(s, mLabel));
        return;
    }
    default: setView(nullptr); return;
    }
}

// -- Label, tooltip, target -----------------------------------------------------------------------

void KRToolbarItem::setButtonImagePosition(bool hasText) {
    NSButton *b = button();
    if (!b) return;
    if (mType == KRToolbarCheckboxItem)
        b->setImagePosition(NSImageLeft);
    else if (mType == KRToolbarTextButtonItem)
        b->setImagePosition(NSNoImage);
    else
        b->setImagePosition(hasText ? NSImageAbove : NSImageOnly);
}

void KRToolbarItem::retitleWrapper(const Ref<NSString> &text) {
    if (mType != KRToolbarProgressItem && mType != KRToolbarMatrixItem && mType != KRToolbarSegmentsItem) return;
    if (NSTextField *title = titleView()) title->setStringValue(text ? text : ""_ns);
    if (mView && mView->superview()) mView->superview()->setNeedsDisplayInRect(mView->frame());
}

void KRToolbarItem::setLabel(const Ref<NSString> &label) {
    if (label.get() == mLabel.get()) return;
    mLabel = label;
    mMenuItemRep = nullptr;
    if (NSButton *b = button()) {
        b->setTitle(label ? label : ""_ns);
        setButtonImagePosition(label != nullptr);
        refitButton(this);
    }
    retitleWrapper(label);
}

// A button shows the attributed label with its own colours and faces.
void KRToolbarItem::showAttributedLabel() {
    if (NSButton *b = button()) {
        if (mAttributedLabel)
            b->setAttributedTitle(mAttributedLabel);
        else
            b->setTitle(""_ns);
        setButtonImagePosition(mAttributedLabel != nullptr);
    }
}

void KRToolbarItem::setAttributedLabel(const Ref<NSAttributedString> &label) {
    if (label.get() == mAttributedLabel.get()) return;
    mAttributedLabel = label;
    mMenuItemRep = nullptr;
    showAttributedLabel();
    refitButton(this);
    retitleWrapper(plain(label));
}

void KRToolbarItem::setTooltip(const Ref<NSString> &tooltip) {
    bool changed = !StringUtil::sameText(tooltip, mTooltip);
    mTooltip = tooltip;
    if (changed && mView) mView->setToolTip(tooltip);
}

void KRToolbarItem::setTarget(NSObject *target) {
    mTarget = target;
    if (NSButton *b = button()) {
        if (mType != KRToolbarCheckboxItem || b->target() != this) b->setTarget(target);
    }
    if (mType == KRToolbarSegmentsItem)
        if (auto *s = kr_cast<NSSegmentedControl>(segmentedControl())) s->setTarget(target);
}

void KRToolbarItem::setAction(SEL action) {
    mAction = action;
    if (NSButton *b = button()) {
        if (mType != KRToolbarCheckboxItem || b->target() != this) b->setAction(action);
    }
    if (mType == KRToolbarSegmentsItem)
        if (auto *s = kr_cast<NSSegmentedControl>(segmentedControl())) s->setAction(action);
}

void KRToolbarItem::setButtonImageNamed(const Ref<NSString> &name) {
    if (NSButton *b = button()) b->setImage(glyphNamed(name, lightLabel(mAttributedLabel)));
}

// -- State, enabling, visibility ------------------------------------------------------------------

NSInteger KRToolbarItem::state() const {
    NSButton *b = button();
    return b ? static_cast<NSInteger>(static_cast<int8_t>(b->state())) : 0;
}

void KRToolbarItem::setState(NSInteger state) {
    NSButton *b = button();
    if (!b) return;
    b->setState(state);
    if (mType == KRToolbarCheckboxItem) _updateCheckboxState();
}

bool KRToolbarItem::isEnabled() const {
    NSButton *b = button();
    return b ? b->isEnabled() : true;
}

void KRToolbarItem::setEnabled(bool flag) {
    if (NSButton *b = button()) {
        b->setEnabled(flag);
        if (mType == KRToolbarCheckboxItem) _updateCheckboxState();
        return;
    }
    if (NSPopUpButton *p = menuView()) p->setEnabled(flag);
}

namespace {
bool showsAndHides(int kind) { return (kind >= 3 && kind <= 7) || kind == KRToolbarCustomViewItem; }
}  // namespace

void KRToolbarItem::show() {
    if (showsAndHides(mType) && mView) mView->setHidden(false);
}

void KRToolbarItem::hide() {
    if (showsAndHides(mType) && mView) mView->setHidden(true);
}

bool KRToolbarItem::isHidden() const { return isButtonKind() && mView && mView->isHidden(); }

void KRToolbarItem::displayIfNeeded() {
    if (mView) mView->displayIfNeeded();
}

void KRToolbarItem::setMenu(const Ref<NSMenu> &menu) {
    if (!menu) return;
    if (NSPopUpButton *p = menuView()) p->setMenu(menu);
}

Ref<NSString> KRToolbarItem::description() const {
    return NSString::stringWithFormat("<%s: 0x%8x \"%s\">", getClass()->name(),
                                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)),
                                      mLabel ? mLabel->UTF8String() : "(null)");
}

// -- Check box ------------------------------------------------------------------------------------

void KRToolbarItem::_updateCheckboxState() {
    NSButton *b = button();
    if (!b) return;
    bool on = state() == 1;
    std::string base = on ? "tools-checkboxOn-" : "tools-checkboxOff-";
    b->setImage(NSImage::imageNamed(NSString::stringWithUTF8String(base + (isEnabled() ? "N" : "D"))));
    b->setAlternateImage(NSImage::imageNamed(NSString::stringWithUTF8String(base + "P")));
}

void KRToolbarItem::_toggleCheckbox(const id &) {
    Ref<KRToolbarItem> keep(this);
    _updateCheckboxState();
    if (mAction) NSApplication::sharedApplication()->sendAction(mAction, mTarget.get(), this);
}

// -- Menu form ------------------------------------------------------------------------------------

void KRToolbarItem::checkItemNumber(NSInteger index, NSMenu *menu) {
    if (!menu) return;
    for (NSInteger i = menu->numberOfItems() - 1; i >= 0; --i)
        menu->itemAtIndex(i)->setState(i == index ? NSOnState : NSOffState);
}

NSMenuItem *KRToolbarItem::menuFormRepresentation() {
    if (isHidden()) return nullptr;
    if (mMenuItemRep) return mMenuItemRep.get();
    Ref<NSMenuItem> entry;
    auto common = [&](const Ref<NSString> &title) {
        entry = makeRef<NSMenuItem>(title ? title : ""_ns, kCommonClick, ""_ns);
        entry->setTarget(this);
    };
    if (isButtonKind()) {
        common(mLabel);
    } else if (mType == KRToolbarMenuItem) {
        common(mLabel);
        if (NSPopUpButton *p = menuView(); p && p->menu()) {
            entry->setSubmenu(Ref<NSMenu>(p->menu()));
            checkItemNumber(p->indexOfSelectedItem(), p->menu());
        }
    } else if (mType == KRToolbarImageMenuItem) {
        common(mMenuFormString);
        if (NSPopUpButton *p = menuView(); p && p->menu()) entry->setSubmenu(kr_cast<NSMenu>(p->menu()->copy()));
    } else if (mType == KRToolbarSeparatorItem) {
        entry = NSMenuItem::separatorItem();
    } else if (mLabel && mLabel->length() > 0) {
        entry = makeRef<NSMenuItem>(mLabel, SEL("_standardCustomMenuFormRepresentationClicked:"), ""_ns);
        entry->setTarget(this);
        entry->setEnabled(false);
    }
    mMenuItemRep = entry;
    return entry.get();
}

void KRToolbarItem::_standardCommonMenuFormRepresentationClicked(const id &sender) {
    Ref<KRToolbarItem> keep(this);
    if (NSButton *b = button()) return b->performClick(sender);
    if (mAction) NSApplication::sharedApplication()->sendAction(mAction, mTarget.get(), this);
}

void KRToolbarItem::_performMenuFormRepresentationClick() { _standardCommonMenuFormRepresentationClicked(id(this)); }

void KRToolbarItem::_standardCommonMenuFormRepresentationPopupClicked(const id &sender) {
    auto *entry = kr_cast<NSMenuItem>(sender.get());
    NSMenu *submenu = mMenuItemRep ? mMenuItemRep->submenu() : nullptr;
    if (!entry || !submenu || entry->menu() != submenu) return;
    checkItemNumber(submenu->indexOfItem(entry), submenu);
}

bool KRToolbarItem::validateMenuItem(NSMenuItem *entry) {
    if (!entry || entry->action() != kCommonClick) return false;
    bool enabled = isEnabled();
    if (enabled && mShowsState) entry->setState(state());
    return enabled;
}

void KRToolbarItem::setCheckmarkForMenuItemWithTag(NSInteger tag) {
    NSPopUpButton *p = menuView();
    if (!p) return;
    NSInteger index = p->indexOfItemWithTag(tag);
    if (index < 0) return;
    p->selectItemAtIndex(index);
    if (mMenuItemRep && mMenuItemRep->submenu()) checkItemNumber(index, mMenuItemRep->submenu());
}

// -- Control builders -----------------------------------------------------------------------------

namespace {
void placeControl(NSView *control, NSView *wrapper, CGFloat baseline, CGFloat w, CGFloat h) {
    control->setFrame(NSMakeRect(control->frame().origin.x, baseline - std::ceil(h * 0.5f), w, h));
    if (wrapper) wrapper->setFrameSize(NSMakeSize(w, wrapper->frame().size.height));
}
}  // namespace

void KRToolbarItem::_setSegmentImages(const std::vector<Ref<NSString>> &names, const std::vector<Ref<NSString>> &) {
    auto *s = kr_cast<NSSegmentedControl>(segmentedControl());
    if (!s) return;
    s->setSegmentCount(static_cast<NSInteger>(names.size()));
    CGFloat W = 0, H = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        Ref<NSImage> image = names[i] ? NSImage::imageNamed(names[i]) : nullptr;
        if (!image) continue;
        s->setImage(image, static_cast<NSInteger>(i));
        s->setWidth(image->size().width, static_cast<NSInteger>(i));
        W += image->size().width;
        H = std::max(H, image->size().height);
    }
    s->segmentedCell()->setTrackingMode(NSSegmentSwitchTrackingSelectOne);
    placeControl(s, mView.get(), 36, W, H);
}

void KRToolbarItem::_setSegmentTitles(const std::vector<Ref<NSString>> &titles) {
    auto *s = kr_cast<NSSegmentedControl>(segmentedControl());
    if (!s) return;
    bool small = s->cell()->controlSize() != NSRegularControlSize;
    Ref<NSFont> font = NSFont::systemFontOfSize(small ? NSFont::smallSystemFontSize() : NSFont::systemFontSize());
    auto attributes = NSDictionary::dictionaryWithObject(font, id(NSFontAttributeName));
    s->setSegmentCount(static_cast<NSInteger>(titles.size()));
    CGFloat W = 0, H = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        s->setLabel(titles[i], static_cast<NSInteger>(i));
        s->setWidth(0, static_cast<NSInteger>(i));
        NSSize size = KRCeilSize(NSAttributedString::attributedStringWithString(titles[i], attributes)->size());
        W += size.width + (small ? 16 : 24);
        H = std::max(H, size.height + (small ? 6 : 12));
    }
    s->segmentedCell()->setTrackingMode(NSSegmentSwitchTrackingSelectOne);
    CGFloat total = W + 6 + (titles.size() > 1 ? static_cast<CGFloat>(titles.size() - 1) : 0);
    placeControl(s, mView.get(), 34, total, H);
}

void KRToolbarItem::_setMatrixButtons(const std::vector<Ref<NSButtonCell>> &cells) {
    auto *m = kr_cast<NSMatrix>(matrixView());
    if (!m) return;
    CGFloat W = 0, H = 0, C = 0;
    for (const Ref<NSButtonCell> &cell : cells) {
        NSSize s = cell->image() ? cell->image()->size() : NSZeroSize;
        W += s.width;
        H = std::max(H, s.height);
        C = std::max(C, s.width);
    }
    m->setMode(NSRadioModeMatrix);
    m->setIntercellSpacing(NSMakeSize(-1, 0));
    m->setCellSize(NSMakeSize(C, H));
    m->renewRows(1, static_cast<NSInteger>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) m->putCell(cells[i], 0, static_cast<NSInteger>(i));
    placeControl(m, mView.get(), 36, W, H);
}

void KRToolbarItem::_setMatrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons) {
    auto *m = kr_cast<NSMatrix>(matrixView());
    if (!m) return;
    CGFloat H = 0, C = 0;
    for (const Ref<NSButton> &b : buttons) {
        H = std::max(H, b->frame().size.height);
        C = std::max(C, b->frame().size.width);
    }
    m->setMode(NSRadioModeMatrix);
    m->setIntercellSpacing(NSMakeSize(0, 0));
    m->setCellSize(NSMakeSize(C, H));
    m->renewRows(1, static_cast<NSInteger>(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i) m->putCell(Ref<NSCell>(buttons[i]->cell()), 0, static_cast<NSInteger>(i));
    placeControl(m, mView.get(), 36, static_cast<CGFloat>(buttons.size()) * C, H);
}
