#include "People/completion/PeoplePicker.h"

#include "People/completion/PersonCompletionMenuCell.h"

#include "ui/search/FloatingPickerWindow.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(PeoplePickerTableView, NSTableView)
KR_DEFINE_CLASS(PeoplePickerCell, NSCell)
KR_DEFINE_CLASS(PeoplePicker, NSObject)

namespace {

constexpr CGFloat kRowHeight = 48, kWindowWidth = 184, kWindowMargin = 12, kTextX = 5, kTextMargin = 4;

}  // namespace

// ---- The list

void PeoplePickerTableView::highlightSelectionInClipRect(NSRect) {
    const NSInteger row = selectedRow();
    if (row < 0 || row >= numberOfRows()) return;
    NSColor::selectedControlColor()->setFill();
    NSRectFill(rectOfRow(row));
}

// ---- A row

Ref<NSString> PeoplePickerCell::titleForItem(const PersonCompletionItem *item) {
    const Ref<NSString> name = item ? item->name() : nullptr;
    return name ? name : "?"_ns;
}

Ref<NSString> PeoplePickerCell::countTextForItem(const PersonCompletionItem *item) {
    const int count = item ? int(item->matchCount()) : 0;
    const char *key = count == 1 ? "PeopleCompletionPhotoCountSingular" : "PeopleCompletionPhotoCountPlural";
    return NSString::stringWithFormat(StringUtil::localizedString(NSString::stringWithUTF8String(key)), count);
}

// Both lines share the text rect's height; with the icon (there always is
// one) they stand right of a square as tall as the row.
void PeoplePickerCell::textRectsInFrame(NSRect frame, NSRect *title, NSRect *subtitle) const {
    const NSRect t = titleRectForBounds(frame);
    const CGFloat icon = frame.size.height;
    const NSRect a = NSMakeRect(t.origin.x + kTextX + icon, t.origin.y, t.size.width - icon, t.size.height / 2);
    if (title) *title = a;
    if (subtitle) *subtitle = NSMakeRect(a.origin.x, t.origin.y + t.size.height / 2, a.size.width, a.size.height);
}

void PeoplePickerCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    auto *item = kr_cast<PersonCompletionItem>(objectValue().get());
    const Ref<NSString> title = titleForItem(item), count = countTextForItem(item);
    NSRect titleRect, subtitleRect;
    textRectsInFrame(frame, &titleRect, &subtitleRect);
    if (title->length() > 0) {
        drawTitleText(title, titleRect, NSColor::whiteColor().get());
        drawSubtitleText(count, subtitleRect, NSColor::grayColor().get());
    } else {
        drawSubtitleText(count, titleRect, NSColor::whiteColor().get());
    }
    CGImageRef face = item ? item->image() : nullptr;
    if (face) {
        drawFace(face, frame);
    } else if (Ref<NSImage> icon = NSImage::imageNamed("unknown_person"_ns)) {
        const CGFloat t = std::floor((frame.size.height - icon->size().height) / 2);
        icon->compositeToPoint(NSMakePoint(frame.origin.x + t, frame.origin.y + frame.size.height - t),
                               NSCompositeSourceOver);
    }
}

void PeoplePickerCell::drawFace(CGImageRef face, NSRect frame) {
    NSGraphicsContext *gc = NSGraphicsContext::currentContext().get();
    CGContextRef context = gc ? gc->graphicsPort() : nullptr;
    if (!context) return;
    const NSRect q = NSInsetRect(NSMakeRect(frame.origin.x, frame.origin.y, frame.size.height, frame.size.height), 2, 2);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, q.origin.x, -q.origin.y - q.size.height);
    CGContextDrawImage(context, KRFloorCGRect(CGRectMake(0, 0, q.size.width, q.size.height)), face);
    CGContextRestoreGState(context);
}

void PeoplePickerCell::drawTitleText(const Ref<NSString> &text, NSRect rect, NSColor *color) {
    drawText(text, rect, color, _titleEllipsizer, NSFont::boldSystemFontOfSize(12));
}

void PeoplePickerCell::drawSubtitleText(const Ref<NSString> &text, NSRect rect, NSColor *color) {
    drawText(text, rect, color, _subtitleEllipsizer, NSFont::systemFontOfSize(11));
}

void PeoplePickerCell::drawText(const Ref<NSString> &text, NSRect rect, NSColor *color, Ref<Ellipsizer> &ellipsizer,
                                const Ref<NSFont> &font) {
    drawEllipsizedText(text, rect, color, font, ellipsizer, kTextMargin);
}

id PeoplePickerCell::copyWithZone(void *zone) const {
    id copy = NSCell::copyWithZone(zone);
    if (auto *cell = kr_cast<PeoplePickerCell>(copy.get())) {
        cell->_titleEllipsizer = _titleEllipsizer;
        cell->_subtitleEllipsizer = _subtitleEllipsizer;
    }
    return copy;
}

// ---- The picker

PeoplePicker::PeoplePicker() : mWindow(makeRef<FloatingPickerWindow>(NSMakeRect(50, 50, 200, 250))) {
    mWindow->setAllowKey(false);
    auto table = makeRef<PeoplePickerTableView>(NSMakeRect(0, 0, 160, 226));
    mWindow->contentView()->addSubview(table);
    _peopleTable = table.get();
    table->setDataSource(this);
    table->setDelegate(this);
    table->setTarget(this);
    table->setRowHeight(kRowHeight);
    table->setBackgroundColor(NSColor::clearColor());
    table->setHeaderView(nullptr);
    table->setIntercellSpacing(NSMakeSize(1, 1));
    auto column = makeRef<NSTableColumn>(id("primary"_ns));
    column->setWidth(160);
    column->setEditable(false);
    column->setDataCell(makeRef<PeoplePickerCell>(""_ns));
    table->addTableColumn(column);
}

PeoplePicker::~PeoplePicker() {
    if (_peopleTable) {
        _peopleTable->setDataSource(nullptr);
        _peopleTable->setDelegate(nullptr);
        _peopleTable->setTarget(nullptr);
    }
    if (mWindow) mWindow->orderOut(nullptr);
}

PeoplePicker *PeoplePicker::sharedPicker() {
    static Ref<PeoplePicker> shared = makeRef<PeoplePicker>();
    return shared.get();
}

void PeoplePicker::showPointingAtRect(NSRect rect, NSObject *target, SEL action, const Ref<NSArray> &completions) {
    mTarget = target;
    mAction = action;
    const CGFloat rows = completions ? CGFloat(completions->count()) : 0;
    mWindow->setContentSize(NSMakeSize(kWindowWidth, rows * kRowHeight + 2 * kWindowMargin));
    mWindow->setFadesBasedOnMouse(false);
    setCompletions(completions);
    if (NSView *superview = _peopleTable->superview())
        _peopleTable->setFrame(NSInsetRect(superview->bounds(), kWindowMargin, kWindowMargin));
    _peopleTable->reloadData();
    mWindow->showAtRect(rect, false);
    _visible = true;
    mWindow->makeFirstResponder(_peopleTable);
}

void PeoplePicker::hide() {
    mWindow->orderOut(nullptr);
    _visible = false;
}

PersonCompletionItem *PeoplePicker::itemAt(NSInteger row) const {
    if (!_completions || row < 0 || NSUInteger(row) >= _completions->count()) return nullptr;
    return kr_cast<PersonCompletionItem>(_completions->objectAtIndex(NSUInteger(row)).get());
}

NSInteger PeoplePicker::numberOfRowsInTableView(NSTableView *) {
    return _completions ? NSInteger(_completions->count()) : 0;
}

id PeoplePicker::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) {
    PersonCompletionItem *item = itemAt(row);
    return item ? id(Ref<PersonCompletionItem>(item)) : nullptr;
}

Ref<NSString> PeoplePicker::tableViewToolTipForCell(NSTableView *, NSCell *, NSRect *, NSTableColumn *, NSInteger row,
                                                    NSPoint) {
    PersonCompletionItem *item = itemAt(row);
    return item ? item->description() : nullptr;
}

// A click picks the row's person; the selection never stays, so the same
// row can be picked again.
void PeoplePicker::tableViewSelectionDidChange(NSNotification *) {
    const NSInteger row = _peopleTable->selectedRow();
    if (row < 0) return;
    _peopleTable->deselectAll(nullptr);
    PersonCompletionItem *item = itemAt(row);
    setSelectedFaceName(item ? item->name() : nullptr);
    Ref<PeoplePicker> keep(this);
    if (mTarget && mAction) mTarget->performSelector(mAction, id(keep));
    hide();
}
