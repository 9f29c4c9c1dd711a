#include "ui/hud/widgets/HUDFields.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(HUDSearchFieldCell, NSSearchFieldCell)
KR_DEFINE_CLASS(HUDSearchField, NSSearchField)
KR_DEFINE_CLASS(HUDBeveledTextFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(HUDTextView, NSTextView)
KR_DEFINE_CLASS(HUDBeveledTextField, NSTextField)

namespace {

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

// The art, loaded once for the process.
struct FieldArt {
    Ref<NSImage> strip = art("HUD2-SearchField");
    Ref<NSImage> magnifier = art("HUD2-Search-MagnifyGlass");
    Ref<NSImage> cancel = art("HUD2-Search-Cancel");
    Ref<NSImage> left = art("hud_TextFieldLeft"), middle = art("hud_TextFieldMiddle"), right = art("hud_TextFieldRight");
};
const FieldArt &fieldArt() {
    static const FieldArt *loaded = new FieldArt;
    return *loaded;
}

// The search strip's pieces: caps 10 wide, the middle from x 10 to 15.
constexpr CGFloat kStripHeight = 25, kCap = 10, kStripMiddle = 5;

void drawPiece(const Ref<NSImage> &image, NSRect to, NSRect from, bool flipped) {
    if (!image || to.size.width <= 0 || to.size.height <= 0) return;
    image->setFlipped(flipped);
    image->drawInRect(to, from, NSCompositeSourceOver, 1.0);
}

// The whole of an image.
NSRect whole(const Ref<NSImage> &image) {
    return image ? NSMakeRect(0, 0, image->size().width, image->size().height) : NSZeroRect;
}

// A picture centred in a rect.
void drawCentred(const Ref<NSImage> &image, NSRect rect, bool flipped) {
    if (!image) return;
    NSSize s = image->size();
    NSRect to = NSMakeRect(std::floor(NSMidX(rect) - s.width / 2), std::floor(NSMidY(rect) - s.height / 2), s.width,
                           s.height);
    drawPiece(image, to, whole(image), flipped);
}

// What both HUD cells give the field editor.
KRFieldEditorAttributes &whiteOnDark(KRFieldEditorAttributes &editor, const NSCell &cell) {
    editor.insertionPointColor = NSColor::whiteColor();
    editor.font = cell.font();
    editor.drawsBackground = false;
    return editor;
}

}  // namespace

// -- HUDSearchFieldCell ------------------------------------------------------------------------

HUDSearchFieldCell::HUDSearchFieldCell()
    : mSearchButtonCell(makeRef<NSButtonCell>(NSString::string())),
      mCancelButtonCell(makeRef<NSButtonCell>(NSString::string())) {
    setBezeled(false);
    setDrawsBackground(false);
}

KRFieldEditorAttributes &HUDSearchFieldCell::setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const {
    NSSearchFieldCell::setUpFieldEditorAttributes(editor);
    return whiteOnDark(editor, *this);
}

NSRect HUDSearchFieldCell::cancelButtonRectForBounds(NSRect bounds) const {
    const CGFloat width = controlView() ? controlView()->bounds().size.width : bounds.size.width;
    return NSMakeRect(width - 12 - 4, 3, 12, 12);
}

void HUDSearchFieldCell::drawButtonsWithFrame(NSRect frame, NSView *view, bool showsCancel) {
    const bool flipped = view && view->isFlipped();
    drawCentred(mSearchButtonCell->image(), searchButtonRectForBounds(frame), flipped);
    if (showsCancel) drawCentred(mCancelButtonCell->image(), cancelButtonRectForBounds(frame), flipped);
}

void HUDSearchFieldCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    NSSearchFieldCell::drawInteriorWithFrame(frame, view);
    drawButtonsWithFrame(frame, view, stringValue()->length() > 0);
}

// -- HUDSearchField ----------------------------------------------------------------------------

HUDSearchField::HUDSearchField(NSRect frame) : NSSearchField(frame) {
    HUDSearchFieldCell *c = hudCell();
    c->setTextColor(NSColor::whiteColor());
    c->setFont(NSFont::systemFontOfSize(10));
    c->searchButtonCell()->setImage(fieldArt().magnifier);
    c->searchButtonCell()->setAlternateImage(nullptr);
    c->cancelButtonCell()->setImage(fieldArt().cancel);
    c->cancelButtonCell()->setAlternateImage(nullptr);
}

Ref<NSCell> HUDSearchField::makeCell() const { return makeRef<HUDSearchFieldCell>(); }

HUDSearchFieldCell *HUDSearchField::hudCell() const { return kr_cast<HUDSearchFieldCell>(cell()); }

void HUDSearchField::mouseDown(NSEvent *event) {
    Ref<HUDSearchField> keep(this);
    NSSearchField::mouseDown(event);
    if (displayedString()->length() != 0) return;
    setStringValue(" "_ns);
    if (isEditing()) setSelectedRange(selectedRange());
    setStringValue(""_ns);
}

void HUDSearchField::drawRect(NSRect dirtyRect) {
    const Ref<NSImage> &strip = fieldArt().strip;
    const bool flipped = isFlipped();
    const CGFloat w = bounds().size.width;
    drawPiece(strip, NSMakeRect(0, 0, kCap, kStripHeight), NSMakeRect(0, 0, kCap, kStripHeight), flipped);
    drawPiece(strip, NSMakeRect(kCap, 0, w - 2 * kCap, kStripHeight), NSMakeRect(kCap, 0, kStripMiddle, kStripHeight),
              flipped);
    drawPiece(strip, NSMakeRect(w - kCap, 0, kCap, kStripHeight),
              NSMakeRect(kCap + kStripMiddle, 0, kCap, kStripHeight), flipped);
    if (isEditing())
        NSSearchField::drawRect(dirtyRect);
    else
        cell()->drawInteriorWithFrame(bounds(), this);
}

// -- HUDBeveledTextFieldCell -------------------------------------------------------------------

KRFieldEditorAttributes &HUDBeveledTextFieldCell::setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const {
    whiteOnDark(editor, *this);
    editor.lineFragmentPadding = 2;
    editor.textContainerInset = NSMakeSize(0, 2);
    editor.selectedTextBackgroundColor = selectedTextBackgroundColor();
    return editor;
}

Ref<NSColor> HUDBeveledTextFieldCell::selectedTextBackgroundColor() const {
    return NSColor::colorWithCalibratedWhite(0.12, 1.0);
}

// -- HUDBeveledTextField -----------------------------------------------------------------------

Ref<NSCell> HUDBeveledTextField::makeCell() const { return makeRef<HUDBeveledTextFieldCell>(); }

void HUDBeveledTextField::adoptCell(NSTextFieldCell *decoded) {
    auto c = makeRef<HUDBeveledTextFieldCell>();
    setCell(c);
    c->setFont(NSFont::fontWithName(font()->fontName(), 11));
    c->setTextColor(NSColor::whiteColor());
    if (!decoded) return;
    c->setAlignment(decoded->alignment());
    c->setEditable(decoded->isEditable());
    c->setFormatter(decoded->formatter());
}

void HUDBeveledTextField::drawRect(NSRect dirtyRect) {
    const FieldArt &a = fieldArt();
    const bool flipped = isFlipped();
    const CGFloat w = bounds().size.width;
    const NSRect l = whole(a.left), m = whole(a.middle), r = whole(a.right);
    drawPiece(a.left, NSMakeRect(0, 0, l.size.width, l.size.height), l, flipped);
    drawPiece(a.middle, NSMakeRect(l.size.width, 0, w - r.size.width - l.size.width, m.size.height), m, flipped);
    drawPiece(a.right, NSMakeRect(w - r.size.width, 0, r.size.width, r.size.height), r, flipped);
    if (isEditing()) {
        NSTextField::drawRect(dirtyRect);
        return;
    }
    NSRect interior = bounds();
    interior.origin.y += 2;
    cell()->drawInteriorWithFrame(interior, this);
}

// ---- HUDTextView

HUDTextView::HUDTextView(NSRect frame) : NSTextView(frame) {
    setEditable(true);
    setFont(NSFont::systemFontOfSize(12));
    setTextColor(NSColor::whiteColor());
    setInsertionPointColor(NSColor::whiteColor());
    setAllowsUndo(true);
    setFieldEditor(true);
    setHorizontallyResizable(false);
    setVerticallyResizable(false);
    setDrawsBackground(false);
}

// The background step is this view's own (it draws nothing; the text view's
// background is off from the start); the text view then draws the selection
// and the glyphs.
void HUDTextView::drawRect(NSRect dirtyRect) {
    drawViewBackgroundInRect(dirtyRect);
    NSTextView::drawRect(dirtyRect);
}
