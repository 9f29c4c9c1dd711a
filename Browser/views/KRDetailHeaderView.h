// KRDetailHeaderView: the fixed bar above the grid of an event detail album:
// a back button, the event's key photo and title (edited in place) with its
// date range, the show/hide link of the event's hidden photos, and the
// neighbour arrows; for several events one centred line.
// Main thread only.
#pragma once

#include "Browser/views/KRHeaderBar.h"

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Ellipsizer.h"

#include <cstdint>

class Album;
class KRPhotoInfo;
class NSAttributedString;
class ImageDB;
class KRInlineEditorTextField;
class KRRoll;
class NSUndoManager;

// What the header shows of one event.
struct KREventDisplayData {
    KRPhotoInfo *keyPhoto = nullptr;
    Ref<NSString> title;
    Ref<NSString> date;
    bool untitled = false;
};

class KRDetailHeaderView : public NSView, public KRHeaderBar, public NSTextFieldDelegate, public NSDraggingDestination {
    KR_DECLARE_CLASS(KRDetailHeaderView, NSView)
public:
    static constexpr uint32_t kNoEvent = 0xffffffffu;

    KRDetailHeaderView() : KRDetailHeaderView(NSZeroRect) {}
    explicit KRDetailHeaderView(NSRect frame);
    ~KRDetailHeaderView() override;

    bool isFlipped() const override { return false; }
    void setFrame(NSRect frame) override;
    void setAlbum(Album *album) override;
    Album *album() const { return _album.get(); }
    NSSize artSize() const override;
    void tile() override;

    Ref<NSString> mainString() const { return _mainString; }
    void setMainString(const Ref<NSString> &text) { _mainString = text; }
    Ref<NSString> subString() const { return _subString; }
    void setSubString(const Ref<NSString> &text) { _subString = text; }
    uint32_t singleEventKey() const { return _singleEventKey; }
    bool showNextPrev() const { return _showNextPrev; }
    NSRect backRect() const { return _backRect; }
    NSRect titleRect() const { return _titleRect; }
    void setTitleRect(NSRect rect) { _titleRect = rect; }
    NSRect maxCenterRect() const { return _maxCenterRect; }
    NSRect nextRect() const { return _nextRect; }
    NSRect prevRect() const { return _prevRect; }

    void _setKeyPhoto(uint32_t photoKey, KRRoll *roll);

    // ---- Drawing
    // The event's key photo (its most representative one when the own is not
    // shown), title ("UntitledEvent" for a default name) and date range;
    // all empty when the event is not found.
    KREventDisplayData displayDataForEventKey(uint32_t eventKey);
    // Lays out (and unless measureOnly draws) the key photo slot with the
    // title and subtitle beside it, or the one line of several events (no
    // photo, no subtitle); answers the rectangle covered.
    NSRect drawPhoto(KRPhotoInfo *photo, const Ref<NSString> &mainStr, const Ref<NSString> &subStr, NSRect inRect,
                     bool centered, bool measureOnly, NSRect *titleRect, bool skipPopupArrows);
    void drawRect(NSRect dirty) override;
    NSRect unionRect() const { return _unionRect; }
    NSRect actualRevealRect() const { return _actualRevealRect; }
    bool showReveal() const { return _showReveal; }
    Ref<NSColor> titleColor() const { return _titleColor; }

    // ---- Key photo drop: one photo from the library window's browser
    // becomes the shown event's key photo, with undo.
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override { return draggingEntered(info); }
    void draggingExited(NSDraggingInfo *) override {}
    bool prepareForDragOperation(NSDraggingInfo *) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *) override {}
    // Sets the event's key photo back to the old key (registering the reverse first).
    void _undoRedoMakeKeyPhotoForRoll(const Ref<class RollHolder> &roll, uint32_t oldPhotoKey, uint32_t newPhotoKey,
                                      NSUndoManager *undo);

    // ---- Inline title editing
    // Ends an edit in progress; with an event, then starts editing its title.
    void updateInlineCaptionEditor(KRRoll *roll);
    void inlineEditorAction(const id &sender);
    // Sets the event's title to the old text (registering the reverse first).
    void undoRedoInlineCaptionEditForDB(ImageDB *db, uint32_t rollKey, const Ref<NSString> &oldCaption,
                                        const Ref<NSString> &newCaption, NSUndoManager *undo);
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    // The editor's keys: ends or commits the edit; answers whether it handled the key.
    bool _control(NSControl *control, const id &textView, SEL command);
    KRInlineEditorTextField *inlineEditor() const { return _inlineEditor.get(); }

    void mouseDown(NSEvent *event) override;
    void setHidden(bool hidden) override;
    void _goBack();
    // The neighbouring event (+1 next, -1 previous) alone in the detail view.
    void _goToNeighborEvent(int32_t direction);
    // Shows or hides the hidden photos of the shown event in the browser.
    void _toggleRevealConceal();
    uint32_t firstKey() const { return _firstKey; }
    uint32_t lastKey() const { return _lastKey; }

private:
    class KREventView *windowEventView() const;
    void loadArt();
    void loadTextStyles();
    void sizeRevealLink(NSRect space);
    int32_t concealedCount(bool *eventShowsHidden) const;
    void drawBackButton(bool magnifierActive);
    void drawSingleEvent();
    void drawArrows(bool magnifierActive);
    bool canEditAlbum() const;
    NSUndoManager *undoManager() const override;
    void endEditing(bool dropText);
    KRRoll *singleRoll() const;

    Ref<Album> _album;
    [[maybe_unused]] bool _reanimated = false;  // kept for the window's reopening; this view never reads it
    bool _hiliteBack = false;
    Ref<NSImage> _bgArt;
    Ref<NSImage> _backLeftN, _backMiddleN, _backRightN;
    Ref<NSImage> _backLeftD, _backMiddleD, _backRightD;
    Ref<NSImage> _backLeftP, _backMiddleP, _backRightP;
    NSPoint _backLeftPoint = NSZeroPoint;
    NSRect _backMiddleRect = NSZeroRect;
    NSPoint _backRightPoint = NSZeroPoint;
    NSRect _backRect = NSZeroRect;
    bool _showNextPrev = false;
    bool _hiliteNext = false, _hilitePrev = false;
    Ref<NSImage> _nextN, _prevN;
    Ref<NSImage> _nextD, _prevD;
    Ref<NSImage> _nextP, _prevP;
    NSRect _nextRect = NSZeroRect, _prevRect = NSZeroRect;
    Ref<NSImage> _keyframe;
    Ref<NSAttributedString> _backStr;
    NSRect _backStrRect = NSZeroRect;
    Ref<NSString> _mainString, _subString;
    Ref<NSDictionary> _titleAttrs;
    Ref<Ellipsizer> _titleEllipsizer;
    Ref<NSDictionary> _pluralTitleAttrs;
    Ref<Ellipsizer> _pluralTitleEllipsizer;
    NSRect _titleRect = NSZeroRect;
    NSRect _unionRect = NSZeroRect;
    NSRect _maxCenterRect = NSZeroRect;
    Ref<NSDictionary> _revealAttrs, _hiliteRevealAttrs;
    NSRect _revealRect = NSZeroRect;
    NSRect _actualRevealRect = NSZeroRect;
    bool _hiliteReveal = false, _showReveal = false;
    Ref<NSDictionary> _dateAttrs;
    Ref<Ellipsizer> _dateEllipsizer;
    uint32_t _singleEventKey = kNoEvent;
    uint32_t _firstKey = kNoEvent, _lastKey = kNoEvent;
    Ref<NSDateFormatter> _dateFormatter;
    Ref<NSColor> _titleColor;
    Ref<KRInlineEditorTextField> _inlineEditor;
    KRRoll *_inlineEditRoll = nullptr;
    Ref<NSLock> _inlineEditUpdateLock;
    bool _artLoaded = false;
};
