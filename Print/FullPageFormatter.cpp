#include "Print/FullPageFormatter.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSBox.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {

constexpr CGFloat kCaptionGap = 6;  // points between a photo and its title

Ref<NSButton> checkBox(const Ref<NSString> &title, NSRect frame, bool on) {
    auto button = makeRef<NSButton>(frame);
    button->setButtonType(NSSwitchButton);
    button->setTitle(title);
    button->setState(on ? 1 : 0);
    return button;
}

Ref<NSDictionary> captionAttributes(CGFloat size) {
    return NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica"_ns, size),
                                                      NSFontAttributeName.str());
}

}  // namespace

bool FullPageFormatter::initWithPrintControllerObj(PrintFormatterImageProtocol *controller) {
    if (!controller) return false;
    mController = controller;
    buildSettingsView();
    mController->setTextAttributes(captionAttributes(12), false);
    mController->setTextAttributes(captionAttributes(12), true);
    return true;
}

void FullPageFormatter::buildSettingsView() {
    mSettingsBox = makeRef<NSBox>(NSMakeRect(0, 0, 300, 80));
    mSettingsBox->setTitle(StringUtil::localizedString("PCFullPage"_ns));
    mZoomAndTrim = checkBox(StringUtil::stringFromTable("Print"_ns, "PCZoomAndTrim"_ns), NSMakeRect(10, 40, 280, 18), false);
    mCaptions = checkBox(StringUtil::stringFromTable("Print"_ns, "PCShowTitles"_ns), NSMakeRect(10, 14, 280, 18), false);
    mSettingsBox->contentView()->addSubview(mZoomAndTrim.get());
    mSettingsBox->contentView()->addSubview(mCaptions.get());
}

unsigned FullPageFormatter::numberOfPagesForFrame(NSRect, bool) {
    const long n = mController ? mController->photoCount() : 0;
    return n > 0 ? unsigned(n) : 1;
}

NSRect FullPageFormatter::fittedRect(CGSize size, NSRect area) {
    if (!(size.width > 0 && size.height > 0) || !(area.size.width > 0 && area.size.height > 0)) return NSZeroRect;
    const CGFloat f = std::min(area.size.width / size.width, area.size.height / size.height);
    if (!std::isfinite(f)) return NSZeroRect;
    const CGFloat w = size.width * f, h = size.height * f;
    return NSMakeRect(area.origin.x + (area.size.width - w) / 2, area.origin.y + (area.size.height - h) / 2, w, h);
}

void FullPageFormatter::formatForPrintingPage(unsigned page, NSRect rect, bool forDisplay) {
    if (!mController || long(page) >= mController->photoCount()) return;
    const int index = int(page);
    NSRect area = rect;
    if (showsCaptions()) {
        const CGFloat text = mController->maxTextHeightForDisplay(forDisplay);
        mController->drawCaptionAtIndex(index, NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width, text),
                                        forDisplay);
        area.origin.y += text + kCaptionGap;
        area.size.height -= text + kCaptionGap;
    }
    // A quarter-turned photo fills the area the other way round.
    CGSize size = mController->photoSizeAtIndex(index);
    if (!mController->rectIsSquare(area) && (size.height > size.width) != mController->rectIsPortrait(area))
        size = CGSizeMake(size.height, size.width);
    const NSRect target = zoomAndTrim() ? area : fittedRect(size, area);
    if (!(target.size.width > 0 && target.size.height > 0)) return;
    mController->drawPhotoAtIndex(index, target, forDisplay, zoomAndTrim());
    if (forDisplay) {
        const float dpi = mController->dpiForPhotoAtIndex(index, target, false);
        mLowResolution = dpi > 0 && dpi < mController->warningImageDPI();
    }
}
