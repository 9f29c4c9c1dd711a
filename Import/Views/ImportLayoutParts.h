// Pieces the import views' layouts share.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSFont.h"

// An empty label in the small system font.
inline Ref<NSTextField> KRImportSmallLabel(NSRect frame)
{
    Ref<NSTextField> field = NSTextField::labelWithString(""_ns);
    field->setFrame(frame);
    field->setFont(NSFont::systemFontOfSize(NSFont::smallSystemFontSize()));
    return field;
}
