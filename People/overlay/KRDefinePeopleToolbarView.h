// The strip of controls under a magnified photo while its faces are named:
// add person, Done, previous and next photo, and an information text. Each
// button goes to the delegate (the define-people overlay). Main thread only.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSView.h"

class EtchedText;
class KRDefinePeopleToolbarView;
class KRStretchableImage;

class KRDefinePeopleToolbarDelegate {
public:
    virtual ~KRDefinePeopleToolbarDelegate() = default;
    virtual void definePeopleToolbarAddPerson(KRDefinePeopleToolbarView *toolbar, const id &sender) = 0;
    virtual void definePeopleToolbarDone(KRDefinePeopleToolbarView *toolbar, const id &sender) = 0;
    virtual void definePeopleToolbarNext(KRDefinePeopleToolbarView *toolbar, const id &sender) = 0;
    virtual void definePeopleToolbarPrevious(KRDefinePeopleToolbarView *toolbar, const id &sender) = 0;
};

class KRDefinePeopleToolbarView : public NSView {
    KR_DECLARE_CLASS(KRDefinePeopleToolbarView, NSView)
public:
    KRDefinePeopleToolbarView() : KRDefinePeopleToolbarView(NSZeroRect) {}
    explicit KRDefinePeopleToolbarView(NSRect frame);
    ~KRDefinePeopleToolbarView() override;

    void awakeFromNib() override;
    void drawRect(NSRect rect) override;
    // Clicks on the background stop here.
    void mouseDown(NSEvent *event) override {}
    void resizeSubviewsWithOldSize(NSSize oldSize) override;

    void addPerson(const id &sender);
    void done(const id &sender);
    void next(const id &sender);
    void previous(const id &sender);
    void enableAddButton(bool flag);
    void enableNextAndPrev(bool flag);
    void enableAddMode(bool flag);
    void setInfoString(const Ref<NSString> &string);

    KRDefinePeopleToolbarDelegate *delegate() const { return _delegate; }
    void setDelegate(KRDefinePeopleToolbarDelegate *delegate) { _delegate = delegate; }
    bool addModeActive() const { return _addModeActive; }
    void setAddModeActive(bool flag) { _addModeActive = flag; }

    // Outlets (connected by the layout).
    Ref<NSButton> addPersonButton, doneButton, previousButton, nextButton;
    Ref<EtchedText> infoText;
    NSRect originalInfoFrame = NSZeroRect;
    NSSize infoSize = NSZeroSize;

private:
    Ref<KRStretchableImage> background;
    KRDefinePeopleToolbarDelegate *_delegate = nullptr;
    bool _addModeActive = false;
};

// The layout "DefinePeopleToolbar": the toolbar with its buttons and text,
// the owner as its delegate; awakeFromNib sent.
Ref<KRDefinePeopleToolbarView> KRBuildDefinePeopleToolbar(KRDefinePeopleToolbarDelegate *owner);
