// OurTextField: the library window's labels and small entry fields. A field
// that cannot be edited (disabled or read-only) is drawn etched, without
// background or bezel; an editable one bezeled with its background. A field
// showing the search cue clears it when clicked.
#pragma once

#include "platform/AppKit/NSTextField.h"

class ArchiveController;

class OurTextField : public NSTextField {
    KR_DECLARE_CLASS(OurTextField, NSTextField)
public:
    OurTextField();
    explicit OurTextField(NSRect frame);

    // The cell becomes an etched text cell that keeps the former cell's
    // font, alignment, value, bordered, bezeled, enabled and editable
    // settings (the fields are made with a plain cell).
    void adoptEtchedCell();
    // Disabled or not editable.
    bool _shouldDrawEtched() const;
    void setEnabled(bool flag) override;
    // Becoming read-only ends the field's editing first.
    void setEditable(bool flag);
    // Etched: no background, the cell etched. Not etched: bezeled, with background.
    void setEtched(bool flag);

    // An unbezeled cell is drawn inset: x + 3, y + 3, width - 3, height - 5.
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    ArchiveController *mArchiveController = nullptr;  // set by the window's layout, not used here
};
