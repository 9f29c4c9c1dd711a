#include "Archive/window/OurTextField.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "ui/controls/EtchedText.h"

KR_DEFINE_CLASS(OurTextField, NSTextField)

OurTextField::OurTextField() : OurTextField(NSZeroRect) {}

OurTextField::OurTextField(NSRect frame) : NSTextField(frame) { adoptEtchedCell(); }

void OurTextField::adoptEtchedCell()
{
    NSCell *old = cell();
    if (!old || kr_cast<EtchedTextFieldCell>(old))
        return;
    auto etched = makeRef<EtchedTextFieldCell>();
    etched->setFont(old->font());
    etched->setAlignment(old->alignment());
    etched->setObjectValue(old->objectValue());
    etched->setBordered(old->isBordered());
    etched->setBezeled(old->isBezeled());
    etched->setEnabled(old->isEnabled());
    etched->setEditable(old->isEditable());
    setCell(etched);
}

bool OurTextField::_shouldDrawEtched() const { return !isEnabled() || !isEditable(); }

void OurTextField::setEnabled(bool flag)
{
    NSTextField::setEnabled(flag);
    setEtched(_shouldDrawEtched());
}

void OurTextField::setEditable(bool flag)
{
    NSTextField::setEditable(flag);
    if (!flag)
        if (NSWindow *w = window())
            w->endEditingFor(id(this));
    setEtched(_shouldDrawEtched());
}

void OurTextField::setEtched(bool flag)
{
    setDrawsBackground(!flag);
    if (flag) {
        if (auto *etched = kr_cast<EtchedTextFieldCell>(cell()))
            etched->setEtched(true);
    } else {
        setBezeled(true);
    }
}

void OurTextField::drawRect(NSRect)
{
    NSCell *c = cell();
    if (!c)
        return;
    NSRect r = bounds();
    if (!c->isBezeled())
        r = NSMakeRect(r.origin.x + 3, r.origin.y + 3, r.size.width - 3, r.size.height - 5);
    c->drawWithFrame(r, this);
}

void OurTextField::mouseDown(NSEvent *event)
{
    Ref<NSString> text = stringValue();
    if (text && text->isEqualToString(StringUtil::localizedString("SearchCue"_ns))) {
        setStringValue(""_ns);
        setTextColor(NSColor::blackColor());
    }
    NSTextField::mouseDown(event);
}

bool OurTextField::becomeFirstResponder()
{
    const bool became = NSTextField::becomeFirstResponder();
    if (NSTextView *editor = currentEditor())
        editor->setAllowsUndo(true);
    return became;
}

bool OurTextField::resignFirstResponder() { return NSTextField::resignFirstResponder(); }
