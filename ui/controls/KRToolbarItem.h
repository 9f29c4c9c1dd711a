// KRToolbarItem: one entry of the program's own tool strips (KRToolbarView).
// An item knows its kind, label, font, tooltip, target and action, and owns
// the view that stands for it in the bar, built from its kind: a button, a
// check box, a pop-up, a progress bar, a matrix of buttons or a segmented
// control (the last four inside a labelled wrapper whose first subview is
// the control and whose second is the title field), or a view the caller
// gives. Separators, fixed and flexible spaces and the overflow marker are
// items too. An item also makes the menu entry that stands for it when the
// bar moves it into the overflow menu.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSSegmentedControl.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

enum KRToolbarItemKind : int {
    KRToolbarPlainItem = 0,
    KRToolbarSeparatorItem = 1,
    KRToolbarFlexibleSpaceItem = 2,
    KRToolbarBackgroundButtonItem = 3,
    KRToolbarImageButtonItem = 4,
    KRToolbarTextButtonItem = 5,
    KRToolbarNoSpaceButtonItem = 6,
    KRToolbarCheckboxItem = 7,
    KRToolbarMenuItem = 8,
    KRToolbarImageMenuItem = 9,
    KRToolbarProgressItem = 10,
    KRToolbarMatrixItem = 11,
    KRToolbarSegmentsItem = 12,
    KRToolbarOverflowItem = 13,
    KRToolbarCustomViewItem = 14,
    KRToolbarFixedSpaceItem = 15,
};

class KRToolbarItem : public NSObject, public NSMenuValidation {
    KR_DECLARE_CLASS(KRToolbarItem, NSObject)
public:
    KRToolbarItem() = default;  // init: state 0, enabled
    ~KRToolbarItem() override;

    // -- Factories (each a new item made by the initializer of that name) --
    static Ref<KRToolbarItem> buttonItemWithImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                  const Ref<NSString> &label, NSInteger tag, const Ref<NSFont> &font,
                                                  NSObject *target, SEL action, const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> buttonItemWithImageNamed(const Ref<NSString> &image, const Ref<NSString> &alternate,
                                                       const Ref<NSString> &label, NSInteger tag,
                                                       const Ref<NSFont> &font, NSObject *target, SEL action,
                                                       const Ref<NSString> &tooltip);
    // With a light label (a bar on a dark ground) the button shows the
    // light twins of the named glyphs ("<name>-light") where the art has them.
    static Ref<KRToolbarItem> buttonItemWithImageNamed(const Ref<NSString> &image, const Ref<NSString> &alternate,
                                                       const Ref<NSAttributedString> &attributedLabel, NSInteger tag,
                                                       const Ref<NSFont> &font, NSObject *target, SEL action,
                                                       const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> noSpaceButtonItemWithImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                                         const Ref<NSString> &label, NSInteger tag,
                                                         const Ref<NSFont> &font, NSObject *target, SEL action,
                                                         const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> noSpaceButtonItemWithImageNamed(const Ref<NSString> &image,
                                                              const Ref<NSString> &alternate,
                                                              const Ref<NSString> &label, NSInteger tag,
                                                              const Ref<NSFont> &font, NSObject *target, SEL action,
                                                              const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> noSpaceButtonItemWithImageNamed(const Ref<NSString> &image,
                                                              const Ref<NSString> &alternate,
                                                              const Ref<NSAttributedString> &attributedLabel,
                                                              NSInteger tag, const Ref<NSFont> &font,
                                                              NSObject *target, SEL action,
                                                              const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> checkboxItemWithLabel(const Ref<NSString> &label, NSInteger tag, const Ref<NSFont> &font,
                                                    NSObject *target, SEL action, const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> menuItem(const Ref<NSMenu> &menu, const Ref<NSString> &label, const Ref<NSFont> &font,
                                       const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> menuItem(const Ref<NSMenu> &menu, const Ref<NSAttributedString> &attributedLabel,
                                       const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> imageMenuItem(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                            const Ref<NSString> &label, const Ref<NSFont> &font,
                                            const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> imageMenuItem(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                            const Ref<NSAttributedString> &attributedLabel, const Ref<NSFont> &font,
                                            const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> progressItem(const Ref<NSString> &label, const Ref<NSFont> &font,
                                           const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> matrixWithButtons(const std::vector<Ref<NSButtonCell>> &cells,
                                                const Ref<NSString> &label, const Ref<NSFont> &font,
                                                const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> matrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons,
                                                      const Ref<NSString> &label, const Ref<NSFont> &font,
                                                      const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> segmentsWithImagesNamed(const std::vector<Ref<NSString>> &names,
                                                      const std::vector<Ref<NSString>> &alternates,
                                                      const Ref<NSString> &label, const Ref<NSFont> &font,
                                                      NSObject *target, SEL action, const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> segmentsWithTitles(const std::vector<Ref<NSString>> &titles, const Ref<NSString> &label,
                                                 const Ref<NSFont> &font, NSObject *target, SEL action,
                                                 const Ref<NSString> &tooltip);
    static Ref<KRToolbarItem> itemWithView(const Ref<NSView> &view);
    static Ref<KRToolbarItem> separatorItem();
    static Ref<KRToolbarItem> flexibleSpaceItem();
    static Ref<KRToolbarItem> fixedSpaceItem();
    static Ref<KRToolbarItem> overflowItem();

    // -- Initializers (on a new item) --
    KRToolbarItem *initWithType(int kind, const Ref<NSString> &label, const Ref<NSFont> &font, NSObject *target,
                                SEL action, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithType(int kind, const Ref<NSAttributedString> &attributedLabel, const Ref<NSFont> &font,
                                NSObject *target, SEL action, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithButtonImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                       const Ref<NSString> &label, NSInteger tag, const Ref<NSFont> &font,
                                       NSObject *target, SEL action, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithButtonImage(const Ref<NSImage> &image, const Ref<NSImage> &alternate,
                                       const Ref<NSAttributedString> &attributedLabel, NSInteger tag,
                                       const Ref<NSFont> &font, NSObject *target, SEL action,
                                       const Ref<NSString> &tooltip);
    KRToolbarItem *initWithCheckboxLabel(const Ref<NSString> &label, NSInteger tag, const Ref<NSFont> &font,
                                         NSObject *target, SEL action, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithMenu(const Ref<NSMenu> &menu, const Ref<NSString> &label, const Ref<NSFont> &font,
                                const Ref<NSString> &tooltip);
    KRToolbarItem *initWithMenu(const Ref<NSMenu> &menu, const Ref<NSAttributedString> &attributedLabel,
                                const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithImageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image, const Ref<NSString> &label,
                                     const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    KRToolbarItem *initWithImageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image,
                                     const Ref<NSAttributedString> &attributedLabel, const Ref<NSFont> &font,
                                     const Ref<NSString> &tooltip);
    KRToolbarItem *initProgress(const Ref<NSString> &label, const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    KRToolbarItem *initMatrixWithButtons(const std::vector<Ref<NSButtonCell>> &cells, const Ref<NSString> &label,
                                         const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    KRToolbarItem *initMatrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons, const Ref<NSString> &label,
                                               const Ref<NSFont> &font, const Ref<NSString> &tooltip);
    KRToolbarItem *initSegmentsWithImagesNamed(const std::vector<Ref<NSString>> &names,
                                               const std::vector<Ref<NSString>> &alternates,
                                               const Ref<NSString> &label, const Ref<NSFont> &font, NSObject *target,
                                               SEL action, const Ref<NSString> &tooltip);
    KRToolbarItem *initSegmentsWithTitles(const std::vector<Ref<NSString>> &titles, const Ref<NSString> &label,
                                          const Ref<NSFont> &font, NSObject *target, SEL action,
                                          const Ref<NSString> &tooltip);
    KRToolbarItem *initWithView(const Ref<NSView> &view);

    // -- Accessors --
    int type() const { return mType; }
    void setType(int kind);
    NSView *view() const { return mView.get(); }
    void setView(const Ref<NSView> &view);
    NSView *progressView() const { return firstSubview(); }
    NSView *matrixView() const { return firstSubview(); }
    NSView *segmentedControl() const { return firstSubview(); }
    NSPopUpButton *menuView() const;
    NSTextField *titleView() const;
    Ref<NSString> label() const { return mLabel; }
    Ref<NSAttributedString> attributedLabel() const { return mAttributedLabel; }
    void setLabel(const Ref<NSString> &label);
    void setAttributedLabel(const Ref<NSAttributedString> &label);
    void setTitle(const Ref<NSString> &title) { setLabel(title); }
    void setAttributedTitle(const Ref<NSAttributedString> &title) { setAttributedLabel(title); }
    Ref<NSString> tooltip() const { return mTooltip; }
    void setTooltip(const Ref<NSString> &tooltip);
    Ref<NSFont> font() const { return mFont; }
    void setFont(const Ref<NSFont> &font) { mFont = font; }
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target);
    SEL action() const { return mAction; }
    void setAction(SEL action);
    NSInteger state() const;
    void setState(NSInteger state);
    bool showsState() const { return mShowsState; }
    void setShowsState(bool flag) { mShowsState = flag; }
    bool isEnabled() const;
    void setEnabled(bool flag);
    void show();
    void hide();
    bool isHidden() const;
    void displayIfNeeded();
    void setMenu(const Ref<NSMenu> &menu);
    void menuItemSelected(const id &) {}
    void setMenuFormString(const Ref<NSString> &title) { mMenuFormString = title; }
    Ref<NSString> menuFormString() const { return mMenuFormString; }
    NSMenuItem *menuFormRepresentation();
    bool validateMenuItem(NSMenuItem *item) override;
    void setCheckmarkForMenuItemWithTag(NSInteger tag);
    static void checkItemNumber(NSInteger index, NSMenu *menu);
    Ref<NSString> description() const override;

    // The button shows the named glyph; with a light label, as the factory
    // chooses, its light twin where the art has one.
    void setButtonImageNamed(const Ref<NSString> &name);

    // Whether the kind is one of the buttons (3 to 7).
    bool isButtonKind() const { return mType >= 3 && mType <= 7; }
    NSButton *button() const;

    // -- Overflow menu and check box --
    void _performMenuFormRepresentationClick();
    void _standardCommonMenuFormRepresentationClicked(const id &sender);
    void _standardCommonMenuFormRepresentationPopupClicked(const id &entry);
    void _standardCustomMenuFormRepresentationClicked(const id &) {}
    void _updateCheckboxState();
    void _toggleCheckbox(const id &sender);
    void _setSegmentImages(const std::vector<Ref<NSString>> &names, const std::vector<Ref<NSString>> &alternates);
    void _setSegmentTitles(const std::vector<Ref<NSString>> &titles);
    void _setMatrixButtons(const std::vector<Ref<NSButtonCell>> &cells);
    void _setMatrixWithActualButtons(const std::vector<Ref<NSButton>> &buttons);

private:
    KRToolbarItem *imageMenu(const Ref<NSMenu> &menu, const Ref<NSImage> &image, const Ref<NSString> &label,
                             const Ref<NSAttributedString> &attributedLabel, const Ref<NSFont> &font,
                             const Ref<NSString> &tooltip);
    NSView *firstSubview() const;
    NSView *wrapperOrView() const { return mView.get(); }
    void buildView();
    void setButtonImagePosition(bool hasText);
    void retitleWrapper(const Ref<NSString> &text);
    void showAttributedLabel();
    Ref<NSView> wrap(const Ref<NSView> &control, const Ref<NSString> &title);

    int mType = 0;
    Ref<NSView> mView;
    Ref<NSString> mLabel;
    Ref<NSAttributedString> mAttributedLabel;
    Ref<NSFont> mFont;
    Ref<NSString> mTooltip;
    KRWeak<NSObject> mTarget;
    SEL mAction;
    bool mShowsState = false;
    Ref<NSMenuItem> mMenuItemRep;
    Ref<NSString> mMenuFormString;
};
