#include "platform/AppKit/NSSecureTextField.h"

#include "platform/AppKit/KRKitDrawing.h"

#include <cmath>

KR_DEFINE_CLASS(NSSecureTextFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(NSSecureTextField, NSTextField)

namespace {
// The secure cell's field editor.
class KRSecureFieldEditor : public NSTextView {
public:
    explicit KRSecureFieldEditor(NSSecureTextFieldCell *cell) : mCell(cell) { setFieldEditor(true); }

protected:
    const char *maskCharacter() const override {
        NSSecureTextFieldCell *cell = mCell.get();
        return !cell || cell->echosBullets() ? "\u2022" : "";
    }

private:
    KRWeak<NSSecureTextFieldCell> mCell;
};
}  // namespace

Ref<NSString> NSSecureTextFieldCell::maskedString(const Ref<NSString> &text) const {
    if (!mEchosBullets || !text) return ""_ns;
    std::u16string bullets;
    const std::u16string &chars = text->utf16();
    for (size_t i = 0; i < chars.size(); ++i) {
        bool trailingHalf = (chars[i] & 0xFC00) == 0xDC00 && i > 0 && (chars[i - 1] & 0xFC00) == 0xD800;
        if (!trailingHalf) bullets += u'\u2022';
    }
    return NSString::stringWithUTF16(bullets);
}

void NSSecureTextFieldCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    Ref<NSString> text = stringValue();
    if (text->length() == 0) {
        NSTextFieldCell::drawInteriorWithFrame(frame, view);  // the placeholder
        return;
    }
    drawTitle(maskedString(text), titleRectForBounds(frame), view);
}

NSSize NSSecureTextFieldCell::cellSize() const {
    NSSize text = kr::look::textSize(maskedString(stringValue()), font());
    return NSMakeSize(std::ceil(text.width) + 10, std::ceil(text.height) + 6);
}

id NSSecureTextFieldCell::copyWithZone(void *zone) const {
    id copy = NSTextFieldCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSSecureTextFieldCell>(copy.get())) c->mEchosBullets = mEchosBullets;
    return copy;
}

Ref<NSCell> NSSecureTextField::makeCell() const {
    auto c = makeRef<NSSecureTextFieldCell>();
    c->setEditable(true);
    c->setBezeled(true);
    c->setDrawsBackground(true);
    c->setAlignment(NSLeftTextAlignment);
    c->setAllowsUndo(false);
    return c;
}

NSTextView *NSSecureTextFieldCell::fieldEditorForView(NSView *) {
    if (!mFieldEditor) mFieldEditor = makeRef<KRSecureFieldEditor>(this);
    return mFieldEditor.get();
}
