// KRInstructionDetailHeaderView: a strip with one line of instructions and
// two buttons, Continue and Cancel, that send their actions to a target.
// Main thread only.
#pragma once

#include "Browser/views/KRHeaderBar.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

class KRStretchableImage;

class KRInstructionDetailHeaderView : public NSView, public KRHeaderBar {
    KR_DECLARE_CLASS(KRInstructionDetailHeaderView, NSView)
public:
    KRInstructionDetailHeaderView() : KRInstructionDetailHeaderView(NSZeroRect) {}
    explicit KRInstructionDetailHeaderView(NSRect frame);
    ~KRInstructionDetailHeaderView() override;

    void initVariables();
    void setAlbum(Album *) override {}
    NSSize artSize() const override;
    void tile() override;
    void setFrame(NSRect frame) override;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

    Ref<NSColor> backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color) { _backgroundColor = color; }
    Ref<NSDictionary> textAttributes() const { return _textAttributes; }
    void setTextAttributes(const Ref<NSDictionary> &attributes);
    Ref<NSString> text() const { return _text; }
    void setText(const Ref<NSString> &text);
    Ref<NSDictionary> buttonTextAttributes() const { return _buttonTextAttributes; }
    void setButtonTextAttributes(const Ref<NSDictionary> &attributes);
    NSObject *target() const { return _target; }
    void setTarget(NSObject *target) { _target = target; }
    SEL continueAction() const { return _continueAction; }
    void setContinueAction(SEL action) { _continueAction = action; }
    SEL cancelAction() const { return _cancelAction; }
    void setCancelAction(SEL action) { _cancelAction = action; }

    NSRect continueRect() const { return _continueRect; }
    NSRect cancelRect() const { return _cancelRect; }
    NSRect textRect() const { return _textRect; }
    NSRect continueStrRect() const { return _continueStrRect; }
    bool needTile() const { return _needTile; }
    // Sends the button's action when a target is set and answers it.
    void sendAction(SEL action);

private:
    Ref<NSImage> _bgFill;
    Ref<KRStretchableImage> _buttonD, _buttonN, _buttonP;
    Ref<NSColor> _backgroundColor;
    Ref<NSDictionary> _textAttributes;
    Ref<NSString> _text;
    Ref<NSDictionary> _buttonTextAttributes;
    NSObject *_target = nullptr;  // not retained
    SEL _continueAction, _cancelAction;
    NSRect _textRect = NSZeroRect;
    bool _needTile = true;
    bool _hiliteContinue = false, _hiliteCancel = false;
    Ref<NSString> _continueText, _cancelText;
    NSRect _continueStrRect = NSZeroRect, _continueRect = NSZeroRect;
    NSRect _cancelStrRect = NSZeroRect, _cancelRect = NSZeroRect;
};
