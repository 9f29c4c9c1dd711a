// The layout of the batch-change sheet, the adjust-date sheet and the five
// settings views. Coordinates are the windows' and views' own (y up).
#include "Album/Views/BatchChangeSheets.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSNotification.h"

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

template <class View>
View *add(NSView *parent, const Ref<View> &view) {
    parent->addSubview(view);
    return view.get();
}

NSButton *button(NSView *parent, NSRect frame, const char *title, NSObject *target, const char *action,
                 NSButtonType type = NSMomentaryPushInButton) {
    auto b = makeRef<NSButton>(frame);
    b->setButtonType(type);
    b->setTitle(text(title));
    b->setTarget(target);
    if (action) b->setAction(SEL(action));
    return add(parent, b);
}

NSTextField *label(NSView *parent, NSRect frame, const char *key) {
    auto l = NSTextField::labelWithString(key ? text(key) : ""_ns);
    l->setFrame(frame);
    return add(parent, l);
}

struct Item {
    const char *title;
    NSInteger tag;
};

NSPopUpButton *popUp(NSView *parent, NSRect frame, std::initializer_list<Item> items, NSObject *target,
                     const char *action) {
    auto p = makeRef<NSPopUpButton>(frame, false);
    for (const Item &i : items) {
        p->addItemWithTitle(text(i.title));
        p->lastItem()->setTag(i.tag);
    }
    p->setTarget(target);
    if (action) p->setAction(SEL(action));
    return add(parent, p);
}

// A column of radio buttons tagged in order from the top.
NSMatrix *radios(NSView *parent, NSRect frame, std::initializer_list<Item> items, NSObject *target, const char *action) {
    auto prototype = makeRef<NSButtonCell>();
    prototype->setButtonType(NSRadioButton);
    auto m = makeRef<NSMatrix>(frame, NSRadioModeMatrix, prototype, NSInteger(items.size()), 1);
    NSInteger row = 0;
    for (const Item &i : items) {
        NSCell *c = m->cellAtRow(row++, 0);
        c->setTitle(text(i.title));
        c->setTag(i.tag);
    }
    m->setTarget(target);
    m->setAction(SEL(action));
    return add(parent, m);
}

Ref<SetTitleText> titleView() {
    auto v = makeRef<SetTitleText>(NSMakeRect(0, 0, 400, 60));
    v->mTitleText = add(v.get(), makeRef<NSTextField>(NSMakeRect(0, 32, 300, 22)));
    v->mAddNumberSwitch = button(v.get(), NSMakeRect(0, 6, 300, 18), "BatchAddNumber", v.get(), "switchChanged:",
                                 NSSwitchButton);
    return v;
}

Ref<TitleDateTime> dateTimeTitleView(NSButton *ok) {
    auto v = makeRef<TitleDateTime>(NSMakeRect(0, 0, 400, 120));
    v->mOKButton = ok;
    v->mDateSwitch = button(v.get(), NSMakeRect(0, 96, 120, 18), "BatchIncludeDateSwitch", v.get(), "changeFormat:",
                            NSSwitchButton);
    v->mDateFormatCluster = radios(v.get(), NSMakeRect(20, 36, 120, 56),
                                   {{"BatchDateShort", 0}, {"BatchDateLong", 1}, {"BatchDateFull", 2}}, v.get(),
                                   "changeFormat:");
    v->mTimeSwitch = button(v.get(), NSMakeRect(200, 96, 120, 18), "BatchIncludeTimeSwitch", v.get(),
                            "changeFormat:", NSSwitchButton);
    v->mTimeFormatCluster = radios(v.get(), NSMakeRect(220, 56, 140, 36), {{"Batch12Hour", 0}, {"Batch24Hour", 1}},
                                   v.get(), "changeFormat:");
    v->mTimeSecondsSwitch = button(v.get(), NSMakeRect(220, 36, 140, 18), "BatchShowSeconds", v.get(),
                                   "changeFormat:", NSSwitchButton);
    v->mExampleText = label(v.get(), NSMakeRect(0, 6, 300, 20), nullptr);
    button(v.get(), NSMakeRect(300, 2, 100, 24), "BatchDateTimeSettings", v.get(), "showDateTimePreference:");
    return v;
}

Ref<SetDateOptions> dateView() {
    auto v = makeRef<SetDateOptions>(NSMakeRect(0, 0, 400, 90));
    v->mDatePicker = add(v.get(), makeRef<NSDatePicker>(NSMakeRect(0, 64, 200, 22)));
    v->mAddTimeSwitch = button(v.get(), NSMakeRect(0, 36, 60, 18), "BatchAddTime", v.get(), "switchChanged:",
                               NSSwitchButton);
    v->mAddTimeValue = add(v.get(), makeRef<NSTextField>(NSMakeRect(64, 34, 50, 22)));
    v->mAddTimeValue->setTarget(v.get());
    v->mAddTimeValue->setAction(SEL("addTimeValueChanged:"));
    v->mAddTimeQuanta = popUp(v.get(), NSMakeRect(118, 34, 110, 22),
                              {{"AddTimeSeconds-Many", 0}, {"AddTimeMinutes-Many", 1}, {"AddTimeHours-Many", 2},
                               {"AddTimeDays-Many", 3}},
                              nullptr, nullptr);
    NSNotificationCenter::defaultCenter()->addObserver(v.get(), SEL("addTimeValueChanged:"),
                                                       NSPopUpButtonWillPopUpNotification, v->mAddTimeQuanta);
    v->mAddTimePrompt = label(v.get(), NSMakeRect(232, 36, 160, 18), "BatchAddTimePrompt");
    v->mEmbedSwitch = button(v.get(), NSMakeRect(0, 6, 340, 18), "BatchEmbed", v.get(), "switchChanged:",
                             NSSwitchButton);
    return v;
}

Ref<SetCommentText> commentView() {
    auto v = makeRef<SetCommentText>(NSMakeRect(0, 0, 400, 100));
    v->mCommentText = add(v.get(), makeRef<NSTextView>(NSMakeRect(0, 30, 400, 70)));
    v->mAppendSwitch = button(v.get(), NSMakeRect(0, 6, 300, 18), "BatchAppend", v.get(), "switchChanged:",
                              NSSwitchButton);
    return v;
}

Ref<SetRating> ratingView() {
    auto v = makeRef<SetRating>(NSMakeRect(0, 0, 400, 30));
    v->mRatingText = add(v.get(), makeRef<StarRatingControl>(NSMakeRect(0, 6, 100, 18)));
    v->mRatingText->setFontSize(12);
    v->mRatingText->setExtraSpacing(4);  // a star every 16 points
    return v;
}

void buildBatchChangePanel(BatchChangeSheets *owner) {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 420, 96), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView *content = panel->contentView();
    owner->mFieldPopup = popUp(content, NSMakeRect(20, 60, 160, 24),
                               {{"BatchFieldTitle", 1}, {"BatchFieldDate", 2}, {"BatchFieldComments", 3},
                                {"BatchFieldKeywords", 6}, {"BatchFieldAdjustDate", 4}, {"BatchFieldRating", 5}},
                               owner, "changeType:");
    owner->mValuePopup = popUp(content, NSMakeRect(190, 60, 210, 24),
                               {{"BatchTitleEmpty", 1}, {"BatchTitleText", 2}, {"BatchTitleEvent", 3},
                                {"BatchTitleFileName", 4}, {"BatchTitleDateTime", 5}},
                               owner, "changeType:");
    owner->mFieldPopup->setAutoresizingMask(NSViewMinYMargin);
    owner->mValuePopup->setAutoresizingMask(NSViewMinYMargin);
    owner->mDetailView = add(content, makeRef<NSView>(NSMakeRect(10, 50, 400, 0)));
    owner->mDetailView->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    button(content, NSMakeRect(230, 12, 90, 28), "BatchCancel", owner, "cancel:")->setKeyEquivalent("\x1b"_ns);
    owner->mOKButton = button(content, NSMakeRect(320, 12, 90, 28), "BatchOK", owner, "ok:");
    owner->mOKButton->setKeyEquivalent("\r"_ns);
    owner->mBatchChangePanel = panel;
}

void buildChangeDatePanel(BatchChangeSheets *owner) {
    auto panel = makeRef<NSPanel>(NSMakeRect(0, 0, 480, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    NSView *content = panel->contentView();
    owner->mInstructionText = label(content, NSMakeRect(20, 256, 440, 34), nullptr);
    owner->mInstructionText->setAutoresizingMask(NSViewMinYMargin);
    auto box = makeRef<NSBox>(NSMakeRect(20, 100, 150, 150));
    box->setTitlePosition(NSNoTitle);
    owner->mBoxEnclosingImageView = add(content, box);
    // The preview fills the box inside its line border, and follows the box's size.
    box->setContentViewMargins(NSMakeSize(1, 1));
    NSView *inside = box->contentView();
    owner->mImageView = add(inside, makeRef<NSImageView>(inside->bounds()));
    owner->mImageView->setAutoresizingMask(NSViewHeightSizable | NSViewWidthSizable);
    label(content, NSMakeRect(190, 226, 200, 18), "BatchOriginalDate")->setAutoresizingMask(NSViewMinXMargin);
    owner->mOriginalDate = add(content, makeRef<NSDatePicker>(NSMakeRect(190, 202, 210, 22)));
    label(content, NSMakeRect(190, 178, 200, 18), "BatchAdjustedDate")->setAutoresizingMask(NSViewMinXMargin);
    owner->mAdjustedDate = add(content, makeRef<NSDatePicker>(NSMakeRect(190, 154, 210, 22)));
    owner->mAdjustedDate->setTarget(owner);
    owner->mAdjustedDate->setAction(SEL("adjustedDateChanged:"));
    owner->mEmbedInEXIF = button(content, NSMakeRect(190, 120, 270, 18), "BatchEmbed", nullptr, nullptr,
                                 NSSwitchButton);
    for (NSView *v : {static_cast<NSView *>(owner->mOriginalDate), static_cast<NSView *>(owner->mAdjustedDate),
                      static_cast<NSView *>(owner->mEmbedInEXIF)})
        v->setAutoresizingMask(NSViewMinXMargin);
    owner->mExplanationText = label(content, NSMakeRect(20, 52, 440, 40), nullptr);
    owner->mAdjustCancelButton = button(content, NSMakeRect(290, 12, 90, 28), "BatchCancel", owner, "cancel:");
    owner->mAdjustButton = button(content, NSMakeRect(380, 12, 90, 28), "BatchAdjust", owner, "ok:");
    owner->mChangeDatePanel = panel;
}

}  // namespace

void SetTitleDateTime(BatchChangeSheets *owner) {
    buildBatchChangePanel(owner);
    buildChangeDatePanel(owner);
    owner->mTitleTextView = titleView();
    owner->mDateTimeSettingsView = dateTimeTitleView(owner->mOKButton);
    owner->mDateTimeView = dateView();
    owner->mCommentTextView = commentView();
    owner->mRatingView = ratingView();
    owner->mDateTimeIncrementView = SetDateIncrementOptions::build(NSMakeRect(0, 0, 400, 60));
    auto objects = NSMutableArray::array();
    for (const id &o : {id(owner->mBatchChangePanel), id(owner->mChangeDatePanel), id(owner->mTitleTextView),
                        id(owner->mDateTimeSettingsView), id(owner->mDateTimeView), id(owner->mCommentTextView),
                        id(owner->mRatingView), id(owner->mDateTimeIncrementView)})
        objects->addObject(o);
    owner->mBatchChangeNibObjects = objects;
    owner->awakeFromNib();
}
