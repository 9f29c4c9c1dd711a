// The completion menu's window content, list and column.
#include "People/completion/KRCompletionMenu.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/StringExtensions.h"
#include "Utils/StringUtil.h"

#include <cmath>

namespace {

constexpr unsigned long kModifierMask = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

// A stretchable image made once and shared by every menu.
KRStretchableImage *sharedArt(Ref<KRStretchableImage> &art, const char *name, CGFloat leftCap, CGFloat topCap,
                              CGFloat centreWidth, CGFloat fixedRight = 0, bool flipped = false) {
    if (!art) {
        art = makeRef<KRStretchableImage>(NSString::stringWithUTF8String(name), leftCap, topCap, centreWidth);
        art->setFixedRightStretch(fixedRight);
        art->setFlipped(flipped);
    }
    return art.get();
}

NSRect nameBand(NSRect b) { return NSMakeRect(b.origin.x, b.origin.y + b.size.height - 28, b.size.width, 28); }

}  // namespace

// ---- Content view

NSRect KRCompletionMenuContentView::nameButtonRect(NSRect bounds) {
    const NSRect band = NSInsetRect(nameBand(bounds), 3, 3);
    return NSMakeRect(NSMaxX(band) - 50, band.origin.y, 50, band.size.height);
}

void KRCompletionMenuContentView::drawRect(NSRect dirtyRect) {
    if (_menuStyle == 0)
        definingFaces_drawRect(dirtyRect);
    else if (_menuStyle == 1)
        namingFaces_drawRect(dirtyRect);
}

void KRCompletionMenuContentView::definingFaces_drawRect(NSRect) {
    static Ref<KRStretchableImage> background, field;
    const NSRect b = bounds();
    NSColor::clearColor()->set();
    NSRectFillUsingOperation(b, NSCompositeCopy);
    sharedArt(background, "face-tag-BG", 9, 10, 24)->drawInRect(b);
    NSTextField *edit = _menu ? _menu->editField() : nullptr;
    const CGFloat h = (edit ? edit->frame().size.height : 0) + 25;
    sharedArt(field, "face-tag-textField", 13, 18, 0)
        ->drawInRect(NSMakeRect(b.origin.x, b.origin.y + b.size.height - h, b.size.width, h));
}

void KRCompletionMenuContentView::namingFaces_drawRect(NSRect) {
    static Ref<KRStretchableImage> normal, pressed;
    const NSRect b = bounds();
    NSColor::clearColor()->set();
    NSRectFillUsingOperation(b, NSCompositeCopy);
    KRStretchableImage *art = _hiliteButton ? sharedArt(pressed, "face-naming-textField-popup-P", 20, 28, 3, 47)
                                            : sharedArt(normal, "face-naming-textField-popup-N", 20, 28, 3, 47);
    art->drawInRect(b);
    const Ref<NSAttributedString> title =
        attributedString(StringUtil::localizedString("FaceNamingNameButtonTitle"_ns),
                         NSFont::fontWithName("Lucida Grande"_ns, 11), NSColor::blackColor(), NSCenterTextAlignment);
    if (title) title->drawInRect(NSMakeRect(NSMaxX(b) - 65, NSMaxY(b) - 35, 50, 28));
}

void KRCompletionMenuContentView::mouseDown(NSEvent *event) {
    if (_menuStyle != 1 || !event) return;
    const NSRect b = bounds(), hit = nameButtonRect(b);
    if (!NSPointInRect(convertPoint(event->locationInWindow(), nullptr), hit)) return;
    Ref<KRCompletionMenu> menu(_menu);
    bool tracked = false;
    const bool released = trackRect(this, hit, nameBand(b), event, &tracked, &_hiliteButton);
    _hiliteButton = false;
    if (released && menu) menu->editorAction(nullptr);
}

// ---- Table view

void KRCompletionMenuTableView::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->characters() : nullptr;
    if (_menu && chars && chars->length() > 0 && chars->characterAtIndex(0) == 27 &&
        !(event->modifierFlags() & kModifierMask)) {
        _menu->cancel();
        return;
    }
    NSTableView::keyDown(event);
}

void KRCompletionMenuTableView::highlightSelectionInClipRect(NSRect) {
    static Ref<KRStretchableImage> naming, defining;
    const NSInteger row = selectedRow();
    if (row < 0 || row >= numberOfRows()) return;
    const NSRect r = rectOfRow(row);
    if (_menu && _menu->menuStyle() == 1) {
        sharedArt(naming, "face-naming-textField-popup-selectedMenu", 0, 0, 0, 0, true)->drawInRect(r);
        return;
    }
    KRStretchableImage *art = sharedArt(defining, "face-tag-selectedMenuItem", 8, 0, 0, 0, true);
    art->drawInRect(KRFloorRect(NSInsetRect(r, -5, (r.size.height - art->size().height) / 2)));
}

CGFloat KRCompletionMenuTableView::heightOfRow(NSInteger row) const {
    const CGFloat h = _menu ? _menu->tableViewHeightOfRow(const_cast<KRCompletionMenuTableView *>(this), row)
                            : rowHeight();
    return std::isfinite(h) && h >= 1 ? std::min<CGFloat>(h, 10000) : std::max<CGFloat>(1, rowHeight());
}

NSRect KRCompletionMenuTableView::rectOfRow(NSInteger row) const {
    if (row < 0 || row >= numberOfRows()) return NSZeroRect;
    CGFloat y = 0;
    for (NSInteger i = 0; i < row; ++i) y += heightOfRow(i) + intercellSpacing().height;
    return NSMakeRect(0, y, bounds().size.width, heightOfRow(row) + intercellSpacing().height);
}

NSInteger KRCompletionMenuTableView::rowAtPoint(NSPoint point) const {
    if (!(point.y >= 0) || point.x < 0 || point.x >= bounds().size.width) return -1;
    CGFloat y = 0;
    for (NSInteger i = 0, n = numberOfRows(); i < n; ++i) {
        y += heightOfRow(i) + intercellSpacing().height;
        if (point.y < y) return i;
    }
    return -1;
}

double KRCompletionMenuTableView::rowsHeight() const {
    double total = 0;
    for (NSInteger i = 0, n = numberOfRows(); i < n; ++i) total += heightOfRow(i) + intercellSpacing().height;
    return total;
}

// ---- Column

NSCell *KRCompletionMenuTableColumn::dataCellForRow(NSInteger row) {
    KRCompletionMenuDelegate *delegate = _menu ? _menu->delegate() : nullptr;
    PersonCompletionItem *item = _menu ? _menu->itemAt(row) : nullptr;
    NSCell *cell = delegate && item ? delegate->completionMenuCellForItem(_menu, id(Ref<PersonCompletionItem>(item)), row)
                                    : nullptr;
    return cell ? cell : dataCell();
}
