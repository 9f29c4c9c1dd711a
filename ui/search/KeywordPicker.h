// KeywordPicker: every keyword of the current library as a grid of small
// toggle buttons in a floating picker window that points at the search
// field. A button's tooltip tells how many of the photos now shown carry the
// keyword; keywords of the search show pressed, excluded ones carry a mark,
// the favourite keyword shows as a check mark. A click sends the picker's
// action with the button as sender. One shared picker lives for the process.
//
// KeywordPickerButton: a grid button drawn from three-part art that tracks
// the mouse itself and remembers the modifier keys of its last click. Its
// integer value is its cell's state: 1 when the keyword is in the search.
#pragma once

#include "ui/search/FloatingPickerWindow.h"

#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/NSDictionary.h"

#include <cstdint>
#include <map>

class KeywordPickerButton : public NSButton {
    KR_DECLARE_CLASS(KeywordPickerButton, NSButton)
public:
    explicit KeywordPickerButton(NSRect frame);

    // One font for all buttons: "Lucida Grande", 11 points.
    static Ref<NSFont> buttonFont();
    // The title's attributes: dark text on a selected button, white otherwise.
    Ref<NSDictionary> titleAttrs() const;
    int intValue() const { return int(state()); }
    void setIntValue(int value) { setState(value); }
    bool mark() const { return mMark; }
    // Redisplays when it changed.
    void setMark(bool flag);
    bool isHighlightedByMouse() const { return mHighlight; }
    void highlight(bool flag);
    unsigned long modifiersFromLastClick() const { return mModifiersFromLastClick; }
    void setModifiersFromLastClick(unsigned long flags) { mModifiersFromLastClick = flags; }
    // "P" while the mouse shows the state a release would give, else "N".
    char stateLetter() const { return mHighlight != (intValue() != 0) ? 'P' : 'N'; }

    bool isFlipped() const override { return false; }
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;

private:
    bool mHighlight = false;
    unsigned long mModifiersFromLastClick = 0;
    bool mMark = false;
};

class KeywordPicker : public NSObject {
    KR_DECLARE_CLASS(KeywordPicker, NSObject)
public:
    KeywordPicker();

    // Grid metrics (content view, flipped).
    static constexpr CGFloat kCellWidth = 110;
    static constexpr CGFloat kCellHeight = 19;
    static constexpr CGFloat kFirstCell = 14;
    static constexpr CGFloat kButtonHeight = 16;
    static int columnsForCount(NSUInteger n) { return n <= 5 ? 1 : n <= 11 ? 2 : n <= 19 ? 3 : 4; }
    static NSSize contentSizeForCount(NSUInteger n);

    // Makes the shared picker when there is none, keeps target and action and
    // shows it at the screen rectangle with the selection (keyword string →
    // NSNumber BOOL: YES include, NO exclude; nil for none).
    static KeywordPicker *globalKeywordPickerPointingAtRect(NSRect rect, NSObject *target, SEL action,
                                                            const Ref<NSDictionary> &selected);
    static void hideGlobalKeywordPicker();
    // Hides and lets go of the shared picker; the next showing makes a new
    // one (for tests, which start each case with a new application).
    static void discardGlobalKeywordPicker();
    // The shared picker, nil before its first showing.
    static KeywordPicker *globalKeywordPicker();

    FloatingPickerWindow *window() const { return mWindow.get(); }
    NSObject *target() const { return mTarget.get(); }
    SEL action() const { return mAction; }
    // The visible photos' count per keyword key, as of the last showing.
    const std::map<uint64_t, int> &keywordCounts() const { return mCounts; }

    KeywordPickerButton *_addKeyword(const Ref<NSString> &title, NSInteger key, int columns);
    void _showAtRect(NSRect rect, const Ref<NSDictionary> &selected);

private:
    void countVisiblePhotoKeywords(NSUInteger keywordCount);

    Ref<FloatingPickerWindow> mWindow;
    SEL mAction;
    KRWeak<NSObject> mTarget;
    std::map<uint64_t, int> mCounts;
};
