#include "Edit/Views/HUDMenu.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSShadow.h"

KR_DEFINE_CLASS(HUDMenu, NSView)

namespace {
constexpr CGFloat kRowHeight = 16, kCheckX = 12, kEntrySlop = 3;
const char *const kSwitches[] = {"BCVisible", "ColorVisible", "CorrectionVisible", "AdvancedVisible"};

Ref<NSAttributedString> checkMark(const Ref<NSColor> &color) {
    auto shadow = makeRef<NSShadow>();
    shadow->setShadowOffset(NSMakeSize(0, -1));
    shadow->setShadowBlurRadius(1);
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(NSCenterTextAlignment);
    style->setLineBreakMode(NSLineBreakByTruncatingTail);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::systemFontOfSize(11), NSFontAttributeName);
    attributes->setObject(shadow, NSShadowAttributeName);
    attributes->setObject(style, NSParagraphStyleAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    return NSAttributedString::attributedStringWithString(NSLocalizedString("MenuCheckmark"_ns, nullptr), attributes);
}

CGFloat middleOf(NSTextField *label) {
    NSRect f = label ? label->frame() : NSZeroRect;
    return f.origin.y + f.size.height / 2;
}

Ref<NSColor> darkGrey() { return NSColor::colorWithCalibratedWhite(0.2, 1); }
}  // namespace

const HUDMenu::RowFields HUDMenu::kRows[rowCount] = {
    {&HUDMenu::mBCLabel, &HUDMenu::mBCRect},
    {&HUDMenu::mColorLabel, &HUDMenu::mColorRect},
    {&HUDMenu::mCorrectionLabel, &HUDMenu::mCorrectionRect},
    {&HUDMenu::mAdvancedLabel, &HUDMenu::mAdvancedRect},
};

HUDMenu::HUDMenu(NSRect frame) : NSView(frame) {
    if (!mWhiteCheck) {
        mWhiteCheck = checkMark(NSColor::whiteColor());
        mBlackCheck = checkMark(darkGrey());
    }
}

HUDMenu::~HUDMenu() = default;

void HUDMenu::setLabels(NSTextField *bcLabel, NSTextField *colorLabel, NSTextField *correctionLabel,
                        NSTextField *advancedLabel) {
    mBCLabel = Ref<NSTextField>(bcLabel);
    mColorLabel = Ref<NSTextField>(colorLabel);
    mCorrectionLabel = Ref<NSTextField>(correctionLabel);
    mAdvancedLabel = Ref<NSTextField>(advancedLabel);
}

bool HUDMenu::sectionShown(int row) {
    return NSUserDefaults::standardUserDefaults()->boolForKey(NSString::stringWithUTF8String(kSwitches[row]));
}

void HUDMenu::addTrackingRect() {
    for (int row : {advanced, correction, color, bc}) {
        rect(row) = NSMakeRect(0, middleOf(label(row)) - kRowHeight / 2, bounds().size.width, kRowHeight);
        mTrackTag = NSView::addTrackingRect(rect(row), this, nullptr, false);
    }
    mSlopPoint = NSZeroPoint;
}

void HUDMenu::setFrame(NSRect frame) {
    removeTrackingRect(mTrackTag);
    mTrackTag = NSView::addTrackingRect(frame, this, nullptr, false);
}

int HUDMenu::rowAt(NSPoint p, std::initializer_list<int> order) const {
    for (int row : order)
        if (NSPointInRect(p, this->*kRows[row].rect)) return row;
    return -1;
}

void HUDMenu::whitenLabels() {
    for (int row = 0; row < rowCount; ++row)
        if (NSTextField *l = label(row)) l->setTextColor(NSColor::whiteColor());
}

void HUDMenu::mouseEntered(NSEvent *event) {
    whitenLabels();
    NSPoint p = event ? convertPoint(event->locationInWindow(), nullptr) : mSlopPoint;
    if (mSlopPoint.y > p.y) p.y -= kEntrySlop;
    int row = rowAt(p, {advanced, color, correction, bc});
    if (row >= 0) {
        mCurrentRect = rect(row);
        if (label(row)) label(row)->setTextColor(darkGrey());
    }
    setNeedsDisplay(true);
    mSlopPoint = p;
}

void HUDMenu::mouseMoved(NSEvent *event) {
    if (!event) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    int row = rowAt(p, {advanced, color, correction, bc});
    if (row >= 0) {
        mCurrentRect = rect(row);
        if (row == advanced && mAdvancedLabel) mAdvancedLabel->setTextColor(darkGrey());
    }
    setNeedsDisplay(true);
}

void HUDMenu::mouseExited(NSEvent *) {
    mCurrentRect = NSZeroRect;
    whitenLabels();
    setNeedsDisplay(true);
}

void HUDMenu::mouseDown(NSEvent *event) {
    if (!event) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    int row = rowAt(p, {advanced, color, correction, bc});
    if (mController) {
        if (row == advanced) mController->toggleAdvanced();
        else if (row == color) mController->toggleColor();
        else if (row == bc) mController->toggleBrightness();
    }
    setNeedsDisplay(true);
}

void HUDMenu::mouseUp(NSEvent *) {
    if (NSWindow *w = window()) w->close();
    mouseExited(nullptr);
}

void HUDMenu::drawRect(NSRect dirty) {
    NSColor::colorWithCalibratedWhite(32.0 / 255, 0.75)->set();
    NSRectFill(dirty);
    NSColor::colorWithCalibratedWhite(1, 0.75)->set();
    NSRectFill(mCurrentRect);
    for (int row : {bc, color, correction, advanced}) {
        if (!sectionShown(row)) continue;
        const Ref<NSAttributedString> &check = NSEqualRects(rowRect(row), mCurrentRect) ? mBlackCheck : mWhiteCheck;
        NSSize size = check->size();
        check->drawInRect(NSMakeRect(kCheckX, middleOf(label(row)) - 7, size.width, size.height));
    }
}
