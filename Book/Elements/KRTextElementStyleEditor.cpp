// The editor row of a text style in the theme-settings panel.
#include "Book/Elements/KRTextElementStyle.h"

#include "platform/AppKit/NSFontManager.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

KR_METHODS(KRTextElementStyle) { cls.addMethod("selectFontFamily:", &KRTextElementStyle::selectFontFamily); }

namespace {

constexpr int kComboSizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 36, 48, 72};
constexpr CGFloat kRowShift = 24;

void widen(NSView *view, CGFloat by) {
    if (!view) return;
    NSRect f = view->frame();
    f.size.width += by;
    view->setFrame(f);
}

void moveRight(NSView *view, CGFloat by) {
    if (!view) return;
    NSRect f = view->frame();
    f.origin.x += by;
    view->setFrame(f);
}

Ref<NSString> localizedFamily(const Ref<NSString> &family) {
    auto name = NSFontManager::sharedFontManager()->localizedNameForFamily(family, nullptr);
    return name ? name : family;
}

}  // namespace

Ref<NSView> makeTextStyleEditorRow(KRTextElementStyle *style) {
    auto row = makeRef<NSView>(NSMakeRect(0, 0, 400, 26));
    auto label = makeRef<NSTextField>(NSMakeRect(0, 4, 96, 18));
    label->setEditable(false);
    auto family = makeRef<NSPopUpButton>(NSMakeRect(100, 0, 130, 26), false);
    auto face = makeRef<NSPopUpButton>(NSMakeRect(234, 0, 100, 26), false);
    auto size = makeRef<NSComboBox>(NSMakeRect(338, 2, 54, 22));
    for (const Ref<NSView> &v : {Ref<NSView>(label), Ref<NSView>(family), Ref<NSView>(face), Ref<NSView>(size)})
        row->addSubview(v);
    family->setTarget(style);
    family->setAction(SEL("selectFontFamily:"));
    style->setEditorView(row.get());
    style->setTextStyleLabel(label.get());
    style->setFontNamePopup(family.get());
    style->setFontStylePopup(face.get());
    style->setFontSizeCombo(size.get());
    style->awakeFromNib();
    return row;
}

void KRTextElementStyle::awakeFromNib() {
    mFontFamilies = NSFontManager::sharedFontManager()->availableFontFamilies();
    if (NSPopUpButton *families = mFontNamePopup.get()) {
        families->removeAllItems();
        for (NSUInteger i = 0; i < mFontFamilies->count(); ++i)
            families->addItemWithTitle(localizedFamily(kr_cast<NSString>(mFontFamilies->objectAtIndex(i))));
    }
    if (NSComboBox *sizes = mFontSizeCombo.get()) {
        sizes->removeAllItems();
        for (int s : kComboSizes) sizes->addItemWithObjectValue(NSNumber::numberWithInt(s));
    }
    widen(mEditorView.get(), kRowShift);
    widen(mTextStyleLabel.get(), kRowShift);
    for (NSView *v : {static_cast<NSView *>(mFontNamePopup.get()), static_cast<NSView *>(mFontStylePopup.get()),
                      static_cast<NSView *>(mFontSizeCombo.get())})
        moveRight(v, kRowShift);
    updateEditorView();
    mNeedsUpdate = false;
}

void KRTextElementStyle::updateEditorView() {
    if (!mEditorView) return;
    if (mTextStyleLabel) mTextStyleLabel->setStringValue(NSString::stringWithFormat("%@:", mLabel ? mLabel : ""_ns));
    if (NSPopUpButton *families = mFontNamePopup.get()) {
        Ref<NSString> family = mFont ? mFont->familyName() : nullptr;
        NSInteger index = family ? families->indexOfItemWithTitle(family) : -1;
        if (index < 0 && family) index = families->indexOfItemWithTitle(localizedFamily(family));
        families->selectItem(index >= 0 ? families->itemAtIndex(index) : nullptr);
    }
    selectFontFamily(nullptr);
    if (mFontSizeCombo) mFontSizeCombo->setFloatValue(mSize);
}

Ref<NSString> KRTextElementStyle::selectedFamily() const {
    NSPopUpButton *families = mFontNamePopup.get();
    NSInteger index = families ? families->indexOfSelectedItem() : -1;
    if (index < 0 || !mFontFamilies || NSUInteger(index) >= mFontFamilies->count()) return nullptr;
    return kr_cast<NSString>(mFontFamilies->objectAtIndex(NSUInteger(index)));
}

void KRTextElementStyle::selectFontFamily(const id &) {
    NSPopUpButton *faces = mFontStylePopup.get();
    if (faces) faces->removeAllItems();
    Ref<NSString> family = selectedFamily();
    mFontFamilyMembers = family ? NSFontManager::sharedFontManager()->availableMembersOfFontFamily(family) : nullptr;
    if (!mFontFamilyMembers) mFontFamilyMembers = NSArray::array();
    if (!faces) return;
    NSInteger chosen = -1;
    for (NSUInteger i = 0; i < mFontFamilyMembers->count(); ++i) {
        auto member = kr_cast<NSArray>(mFontFamilyMembers->objectAtIndex(i));
        auto faceName = member && member->count() > 1 ? kr_cast<NSString>(member->objectAtIndex(1)) : nullptr;
        faces->addItemWithTitle(NSFontManager::sharedFontManager()->localizedNameForFamily(family, faceName));
        auto postScript = member && member->count() > 0 ? kr_cast<NSString>(member->objectAtIndex(0)) : nullptr;
        if (postScript && mFont && postScript->isEqualToString(mFont->fontName())) chosen = NSInteger(i);
    }
    // No member of that name: no typeface is chosen (the pop-up would show its first).
    faces->selectItem(chosen >= 0 ? faces->itemAtIndex(chosen) : nullptr);
}

// The PostScript name of the chosen typeface; the font's own name when none is chosen.
Ref<NSString> KRTextElementStyle::selectedMemberFontName() const {
    NSPopUpButton *faces = mFontStylePopup.get();
    NSInteger index = faces ? faces->indexOfSelectedItem() : -1;
    if (index >= 0 && mFontFamilyMembers && NSUInteger(index) < mFontFamilyMembers->count()) {
        auto member = kr_cast<NSArray>(mFontFamilyMembers->objectAtIndex(NSUInteger(index)));
        if (member && member->count() > 0)
            if (auto name = kr_cast<NSString>(member->objectAtIndex(0))) return name;
    }
    return mFont ? mFont->fontName() : nullptr;
}

void KRTextElementStyle::takeValuesFromEditorView() {
    float newSize = mFontSizeCombo ? mFontSizeCombo->floatValue() : mSize;
    if (!std::isfinite(newSize)) newSize = mSize;
    Ref<NSString> newName = selectedMemberFontName();
    bool sameName = newName && mFont && newName->isEqualToString(mFont->fontName());
    if (!mNeedsUpdate && newSize == mSize && sameName) return;
    mPreviousSize = mSize;
    mSize = mTargetSize = newSize;
    if (newSize != mPreviousSize) mTargetSize = mLineSpacing = 1.2f * newSize;
    mFont = fontForName(newName, newSize);
    mCachedSampleHeight = 0;
    mNeedsUpdate = false;
    notify();
}
