// Small controls of the export panels and the movie-info button:
//
// - ExportColumn: a column button that sets the four buttons of its column
//   (bits 1, 2, 4, 8) to its tag's bits, or with Shift only adds them; drawn
//   as a light rounded highlight while pressed.
// - ExportDot: a dot lit blue while its value is on; clicks pass through.
// - ExportRow: a capsule lit while its value is on.
// - MovieInfoButton: a size-information glyph that shows a MovieInfoStrip,
//   a floating strip with a line of text, while the pointer is over it.
// - NoClickImageView and NoClickTextField let clicks through.
// - TextFieldDimmable: draws its text grey, without its bezel, when disabled.
//
// Layout builders make these with their final cells (each control's cell
// class).
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"

class ExportColumnCell : public NSButtonCell {
    KR_DECLARE_CLASS(ExportColumnCell, NSButtonCell)
public:
    ExportColumnCell() : NSButtonCell(NSString::string()) {}
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class ExportColumn : public NSButton {
    KR_DECLARE_CLASS(ExportColumn, NSButton)
public:
    ExportColumn() = default;
    explicit ExportColumn(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<ExportColumnCell>(); }
    // The column's buttons for the bits 1, 2, 4 and 8 of its tag.
    void setButtons(NSButton *button1, NSButton *button2, NSButton *button4, NSButton *button8);
    // Switches the column's enabled buttons; sends no action.
    bool sendAction(SEL action, NSObject *target) override;

private:
    KRWeak<NSButton> m_button1, m_button2, m_button4, m_button8;
};

class ExportDotCell : public NSButtonCell {
    KR_DECLARE_CLASS(ExportDotCell, NSButtonCell)
public:
    ExportDotCell() : NSButtonCell(NSString::string()) {}
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class ExportDot : public NSButton {
    KR_DECLARE_CLASS(ExportDot, NSButton)
public:
    ExportDot() = default;
    explicit ExportDot(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<ExportDotCell>(); }
    NSView *hitTest(NSPoint) override { return nullptr; }
};

class ExportRowCell : public NSButtonCell {
    KR_DECLARE_CLASS(ExportRowCell, NSButtonCell)
public:
    ExportRowCell() : NSButtonCell(NSString::string()) {}
    // The capsule's colour for the value, highlight and enabled state.
    Ref<NSColor> capsuleColor() const;
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class ExportRow : public NSButton {
    KR_DECLARE_CLASS(ExportRow, NSButton)
public:
    ExportRow() = default;
    explicit ExportRow(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<ExportRowCell>(); }
};

class MovieInfoButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(MovieInfoButtonCell, NSButtonCell)
public:
    MovieInfoButtonCell() : NSButtonCell(NSString::string()) { initialize(); }
    // Registers "glyph-sizeinfo" (3 columns, 1 row) with the image cache.
    static void initialize();
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class MovieInfoStrip : public NSView {
    KR_DECLARE_CLASS(MovieInfoStrip, NSView)
public:
    MovieInfoStrip() = default;
    // initWithFrame:string: next to the button's screen frame, in a window
    // of its own, which keeps it until the pointer leaves it.
    static Ref<MovieInfoStrip> stripWithFrame(NSRect buttonFrame, const Ref<NSString> &string);
    NSWindow *stripWindow() const { return m_window.get(); }
    void drawRect(NSRect dirtyRect) override;
    void mouseExited(NSEvent *event) override;

private:
    Ref<NSWindow> m_window;
    Ref<NSString> m_string;
    Ref<NSDictionary> m_attributes;
};

class MovieInfoButton : public NSButton {
    KR_DECLARE_CLASS(MovieInfoButton, NSButton)
public:
    MovieInfoButton() = default;
    explicit MovieInfoButton(NSRect frame) : NSButton(frame) {}
    ~MovieInfoButton() override { removeTrackingRect(); }
    Ref<NSCell> makeCell() const override { return makeRef<MovieInfoButtonCell>(); }
    void setInfoString(const Ref<NSString> &string) { m_infoString = string; }
    Ref<NSString> infoString() const { return m_infoString; }
    // The bounds on screen.
    NSRect globalFrame() const;
    NSRect trackedFrame() const { return m_globalRect; }
    NSTrackingRectTag trackingTag() const { return m_trackingTag; }
    void removeTrackingRect();
    void viewWillMoveToWindow(NSWindow *) override { removeTrackingRect(); }
    // Tracks the bounds anew whenever the button is drawn at a new place.
    void drawRect(NSRect dirtyRect) override;
    void mouseEntered(NSEvent *event) override;

private:
    NSTrackingRectTag m_trackingTag = 0;
    NSRect m_globalRect = NSZeroRect;
    Ref<NSString> m_infoString;
};

class NoClickImageView : public NSImageView {
    KR_DECLARE_CLASS(NoClickImageView, NSImageView)
public:
    NoClickImageView() = default;
    explicit NoClickImageView(NSRect frame) : NSImageView(frame) {}
    NSView *hitTest(NSPoint) override { return nullptr; }
};

class NoClickTextField : public NSTextField {
    KR_DECLARE_CLASS(NoClickTextField, NSTextField)
public:
    NoClickTextField() = default;
    explicit NoClickTextField(NSRect frame) : NSTextField(frame) {}
    NSView *hitTest(NSPoint) override { return nullptr; }
};

class TextFieldDimmableCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(TextFieldDimmableCell, NSTextFieldCell)
public:
    TextFieldDimmableCell() = default;
    // Grey while disabled.
    Ref<NSColor> textColor() const override;
    // Disabled: the interior only, no bezel or border.
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class TextFieldDimmable : public NSTextField {
    KR_DECLARE_CLASS(TextFieldDimmable, NSTextField)
public:
    TextFieldDimmable() = default;
    explicit TextFieldDimmable(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<TextFieldDimmableCell>(); }
};
