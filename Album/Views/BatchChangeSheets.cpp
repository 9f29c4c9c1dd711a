#include "Album/Views/BatchChangeSheets.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <climits>
#include <cmath>

KR_DEFINE_CLASS(BatchChangeSheets, NSObject)
KR_METHODS(BatchChangeSheets) {
    cls.addMethod("changeType:", &BatchChangeSheets::changeType);
    cls.addMethod("ok:", &BatchChangeSheets::ok);
    cls.addMethod("cancel:", &BatchChangeSheets::cancel);
    cls.addMethod("adjustedDateChanged:", &BatchChangeSheets::adjustedDateChanged);
}

namespace {

const SEL kSheetDidEnd("_sheetDidEnd:returnCode:contextInfo:");
const SEL kChangeDateDidEnd("_changeDateDidEnd:returnCode:contextInfo:");

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

NSInteger selectedTag(const NSPopUpButton *popUp) {
    NSMenuItem *item = popUp ? popUp->selectedItem() : nullptr;
    return item ? item->tag() : 0;
}

PhotoDate photoDateOf(const NSDatePicker *picker) {
    Ref<NSDate> d = picker ? picker->dateValue() : nullptr;
    if (!d) return 0;
    Ref<NSTimeZone> zone = picker->timeZone() ? picker->timeZone() : NSTimeZone::defaultTimeZone();
    return PhotoDateFromAbsoluteTime(d->timeIntervalSinceReferenceDate(), zone);
}

// The shift the date-increment view makes, as days from the photo's date.
double shiftOf(const SetDateIncrementOptions *view, PhotoDate from) {
    if (!view || !std::isfinite(from)) return 0;
    const double shift = view->incrementedDateForDate(from) - from;
    return std::isfinite(shift) ? shift : 0;
}

}  // namespace

// The document and a copy of the selection, from a sheet's opening to its end.
struct BatchChangeSheets::Context {
    BatchChangeDocument *document = nullptr;
    BatchChangeSelection selection;
};

// A photo whose date title comes from the date-and-time title settings.
class BatchChangeSheets::DateTitledPhoto : public BatchChangePhoto {
public:
    DateTitledPhoto(BatchChangePhoto *photo, TitleDateTime *settings) : mPhoto(photo), mSettings(settings) {}
    bool belongsToLibrary() const override { return mPhoto->belongsToLibrary(); }
    Ref<NSString> title() const override { return mPhoto->title(); }
    void setTitle(const Ref<NSString> &t) override { mPhoto->setTitle(t); }
    double date() const override { return mPhoto->date(); }
    void setDate(double d, bool embed) override { mPhoto->setDate(d, embed); }
    Ref<NSString> comments() const override { return mPhoto->comments(); }
    void setComments(const Ref<NSString> &c) override { mPhoto->setComments(c); }
    int16_t rating() const override { return mPhoto->rating(); }
    void setRating(int16_t r) override { mPhoto->setRating(r); }
    Ref<NSString> fileNameTitle() const override { return mPhoto->fileNameTitle(); }
    std::pair<Ref<NSString>, int> eventNameAndPosition() const override { return mPhoto->eventNameAndPosition(); }
    Ref<NSString> dateTitle() const override {
        const NSTimeInterval t = PhotoDateToAbsoluteTime(mPhoto->date(), PhotoDateCachedTimeZone());
        if (!std::isfinite(t)) return mPhoto->title();
        return mSettings->formattedStringForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(t));
    }

private:
    BatchChangePhoto *mPhoto;
    Ref<TitleDateTime> mSettings;
};

BatchChangeSheets::BatchChangeSheets() = default;

BatchChangeSheets::~BatchChangeSheets() {
    for (NSWindow *w : {mBatchChangePanel.get(), mChangeDatePanel.get()})
        if (w) w->orderOut(nullptr);
}

// ---- Rules

int32_t BatchChangeSheets::changeTypeForTags(NSInteger fieldTag, NSInteger valueTag) {
    switch (fieldTag) {
    case 1: return valueTag >= 1 && valueTag <= 5 ? int32_t(valueTag) : kBatchChangeClearTitle;
    case 2: return kBatchChangeDate;
    case 3: return kBatchChangeComments;
    case 4: return kBatchChangeShiftDate;
    case 5: return kBatchChangeRating;
    default: return kBatchChangeNone;
    }
}

int64_t BatchChangeSheets::shiftInSeconds(PhotoDate original, PhotoDate adjusted) {
    const double seconds = std::floor((adjusted - original) * 86400 + 0.5);
    if (!std::isfinite(seconds)) return 0;
    // The ends of the range stay symmetric, so that |d| always exists.
    if (seconds >= 9.2e18) return INT64_MAX;
    if (seconds <= -9.2e18) return -INT64_MAX;
    return int64_t(seconds);
}

Ref<NSString> BatchChangeSheets::explanationForShift(int64_t d, uint64_t n) {
    if (d == 0) return ""_ns;
    const uint64_t a = d < 0 ? uint64_t(-(d + 1)) + 1 : uint64_t(d);
    const char *key = a >= 86400 ? "BatchChangeDateExplanationDays"
                      : a >= 3600 ? "BatchChangeDateExplanationHours"
                      : a >= 60   ? "BatchChangeDateExplanationMinutes"
                                  : "BatchChangeDateExplanationSeconds";
    return NSString::localizedStringWithFormat(StringUtil::localizedString(NSSTR(key)),
                                               StringUtil::localizedCountString("ExplanationPhoto"_ns, n),
                                               StringUtil::localizedCountString("ExplanationSecond"_ns, a % 60),
                                               StringUtil::localizedCountString("ExplanationMinute"_ns, (a / 60) % 60),
                                               StringUtil::localizedCountString("ExplanationHour"_ns, (a / 3600) % 24),
                                               StringUtil::localizedCountString("ExplanationDay"_ns, a / 86400));
}

NSSize BatchChangeSheets::previewBoxSize(NSSize loaded, double r, bool *bordered) {
    // A missing or broken thumbnail counts as square; extreme ones are held
    // to sizes a sheet can take.
    if (!(r > 0) || !std::isfinite(r)) r = 1;
    r = std::clamp(r, 0.01, 100.0);
    const double w = loaded.width, h = loaded.height;
    NSSize size = w >= h / r ? NSMakeSize(w, std::round(w / r)) : NSMakeSize(std::round(h * r), h);
    size.width += 2, size.height += 2;
    bool border = true;
    if (size.width < 50) size.width = 50, border = false;
    else if (size.height < 200) size.height = 200, border = false;
    if (bordered) *bordered = border;
    return size;
}

// ---- Loading

void BatchChangeSheets::loadNibIfNeeded() {
    if (mBatchChangeNibObjects) return;
    SetTitleDateTime(this);
    changeType(nullptr);
}

void BatchChangeSheets::awakeFromNib() {
    mValuePopupSuperview = mValuePopup ? mValuePopup->superview() : nullptr;
    if (mFieldPopup && mFieldPopup->numberOfItems() > 3) mFieldPopup->removeItemAtIndex(3);
    if (mFieldPopup) mFieldPopup->selectItemWithTag(std::max<NSInteger>(1, defaults()->integerForKey("BatchMainPopupTag"_ns)));
    if (mValuePopup) mValuePopup->selectItemWithTag(std::max<NSInteger>(1, defaults()->integerForKey("BatchTitlePopupTag"_ns)));
    if (mBoxEnclosingImageView) mOriginalEnclosingSize = mBoxEnclosingImageView->frame().size;
}

std::unique_ptr<BatchChangeSheets::Context> BatchChangeSheets::makeContext(BatchChangeDocument *document,
                                                                            const BatchChangeSelection &selection) {
    auto c = std::make_unique<Context>();
    c->document = document;
    c->selection = selection;
    return c;
}

// ---- The batch-change sheet

void BatchChangeSheets::modalDidEnd(SEL didEnd, NSObject *sheet, NSInteger returnCode, void *) {
    auto *window = kr_cast<NSWindow>(sheet);
    if (didEnd == kSheetDidEnd) sheetDidEnd(window, returnCode);
    else if (didEnd == kChangeDateDidEnd) changeDateDidEnd(window, returnCode);
}

void BatchChangeSheets::runModalInWindow(NSWindow *window, BatchChangeDocument *document,
                                         const BatchChangeSelection &selection) {
    loadNibIfNeeded();
    mTitleTextView->loadFromPrefs();
    mDateTimeSettingsView->loadFromPrefs();
    mDateTimeView->loadFromPrefs();
    mCommentTextView->loadFromPrefs();
    mRatingView->loadFromPrefs();
    mDateTimeIncrementView->loadFromPrefs();
    mTitleTextView->setCanAddNumber(selection.size() > 1);
    mDateTimeView->setCanAddTime(selection.size() > 1);
    mContext = makeContext(document, selection);
    changeType(nullptr);
    NSApplication::sharedApplication()->beginSheet(mBatchChangePanel.get(), window, this, kSheetDidEnd, nullptr);
}

void BatchChangeSheets::changeType(const id &) {
    const int32_t type = changeTypeForTags(selectedTag(mFieldPopup), selectedTag(mValuePopup));
    selectType(type);
    mChangeType = type;
}

NSView *BatchChangeSheets::settingsViewFor(int32_t type) const {
    switch (type) {
    case kBatchChangeTitle: return mTitleTextView.get();
    case kBatchChangeDateTitle: return mDateTimeSettingsView.get();
    case kBatchChangeDate: return mDateTimeView.get();
    case kBatchChangeComments: return mCommentTextView.get();
    case kBatchChangeShiftDate: return mDateTimeIncrementView.get();
    case kBatchChangeRating: return mRatingView.get();
    default: return nullptr;
    }
}

void BatchChangeSheets::selectType(int32_t type) {
    if (type >= kBatchChangeClearTitle && type <= kBatchChangeDateTitle) setValueHidden(false);
    else if (type != kBatchChangeNone) setValueHidden(true);
    switchDetailView(settingsViewFor(type));
    if (!mBatchChangePanel) return;
    if (type == kBatchChangeTitle) mBatchChangePanel->makeFirstResponder(mTitleTextView->titleText());
    if (type == kBatchChangeComments) mBatchChangePanel->makeFirstResponder(mCommentTextView->commentText());
}

void BatchChangeSheets::switchDetailView(NSView *view) {
    if (mDetailInstalled && view == mInstalledView) return;
    if (!mDetailView || !mBatchChangePanel) return;
    if (mOKButton) mOKButton->setEnabled(true);
    if (mInstalledView) mInstalledView->removeFromSuperview();
    const CGFloat target = view ? view->frame().size.height : 0;
    const CGFloat dh = target - mDetailView->frame().size.height;
    NSRect frame = mBatchChangePanel->frame();
    frame.origin.y -= dh;
    frame.size.height += dh;
    mBatchChangePanel->setFrame(frame, true, true);
    if (mValuePopupHidden) mValuePopupFrame.origin.y += dh;
    if (view) {
        view->setFrameOrigin(NSZeroPoint);
        mDetailView->addSubview(Ref<NSView>(view));
    }
    mInstalledView = view;
    mDetailInstalled = true;
}

void BatchChangeSheets::setValueHidden(bool hidden) {
    if (!mValuePopup || hidden == mValuePopupHidden) return;
    if (hidden) {
        mHiddenValuePopup = mValuePopup;
        mValuePopupFrame = mValuePopup->frame();
        mValuePopup->removeFromSuperview();
    } else if (mValuePopupSuperview) {
        mValuePopup->setFrame(mValuePopupFrame);
        mValuePopupSuperview->addSubview(mHiddenValuePopup);
        mHiddenValuePopup = nullptr;
    }
    mValuePopupHidden = hidden;
}

void BatchChangeSheets::ok(const id &sender) {
    auto *view = kr_cast<NSView>(sender.get());
    if (NSWindow *w = view ? view->window() : nullptr) {
        NSApplication::sharedApplication()->endSheet(w, 1);
    }
}

void BatchChangeSheets::cancel(const id &sender) {
    auto *view = kr_cast<NSView>(sender.get());
    if (NSWindow *w = view ? view->window() : nullptr) {
        NSApplication::sharedApplication()->endSheet(w, 0);
    }
}

void BatchChangeSheets::saveSettingsFor(int32_t type) {
    switch (type) {
    case kBatchChangeTitle: return mTitleTextView->saveToPrefs();
    case kBatchChangeDateTitle: return mDateTimeSettingsView->saveToPrefs();
    case kBatchChangeDate: return mDateTimeView->saveToPrefs();
    case kBatchChangeComments: return mCommentTextView->saveToPrefs();
    case kBatchChangeShiftDate: return mDateTimeIncrementView->saveToPrefs();
    case kBatchChangeRating: return mRatingView->saveToPrefs();
    default: return;
    }
}

BatchChangeSettings BatchChangeSheets::settingsFor(int32_t type, const BatchChangeSelection &photos) const {
    BatchChangeSettings s;
    s.titleText = mTitleTextView->text();
    s.addNumber = mTitleTextView->addNumber();
    s.numberFormat = StringUtil::localizedString("ShotName"_ns);
    s.date = mDateTimeView->date();
    s.addTime = mDateTimeView->addTime();
    s.addTimeValue = mDateTimeView->addTimeValue();
    s.addTimeQuanta = mDateTimeView->addTimeQuanta();
    s.embed = type == kBatchChangeShiftDate ? mDateTimeIncrementView->embed() : mDateTimeView->embed();
    s.commentText = mCommentTextView->text();
    s.appendComment = mCommentTextView->append();
    s.rating = mRatingView->rating();
    s.dateShift = shiftOf(mDateTimeIncrementView.get(), photos.empty() ? 0 : photos.front()->date());
    return s;
}

void BatchChangeSheets::run(int32_t type, Context &context, const BatchChangeSettings &settings) {
    if (!context.document) return;
    BatchChangeSelection photos = context.selection;
    if (type == kBatchChangeDateTitle) {
        for (BatchChangePhoto *&p : photos) {
            if (!p) continue;
            mTitledPhotos.push_back(std::make_unique<DateTitledPhoto>(p, mDateTimeSettingsView.get()));
            p = mTitledPhotos.back().get();
        }
    }
    NSUndoManager *undo = context.document->undoManager();
    BatchChangeProgress *progress = context.document->progress();
    auto same = std::find_if(mChanges.begin(), mChanges.end(),
                             [&](const Change &c) { return c.undo == undo && c.progress == progress; });
    if (same == mChanges.end())
        same = mChanges.insert(mChanges.end(), {undo, progress, std::make_unique<BatchChange>(undo, progress)});
    same->change->batchChange(type, photos, settings);
}

void BatchChangeSheets::sheetDidEnd(NSWindow *sheet, NSInteger returnCode) {
    Ref<BatchChangeSheets> keep(this);
    if (sheet) sheet->orderOut(nullptr);
    std::unique_ptr<Context> context = std::move(mContext);
    if (returnCode != 1 || !context) return;
    saveSettingsFor(mChangeType);
    defaults()->setInteger(selectedTag(mFieldPopup), "BatchMainPopupTag"_ns);
    defaults()->setInteger(selectedTag(mValuePopup), "BatchTitlePopupTag"_ns);
    run(mChangeType, *context, settingsFor(mChangeType, context->selection));
}

// ---- The adjust-date sheet

namespace {

// The largest rectangle of the image's shape that fits the view, in its
// middle; the whole view for an image without a size.
NSRect fittedRect(NSSize image, NSSize view) {
    if (image.width <= 0 || image.height <= 0) return NSMakeRect(0, 0, view.width, view.height);
    const CGFloat scale = std::min(view.width / image.width, view.height / image.height);
    const NSSize s{image.width * scale, image.height * scale};
    return NSMakeRect((view.width - s.width) / 2, (view.height - s.height) / 2, s.width, s.height);
}

}  // namespace

void BatchChangeSheets::showPreview(BatchChangeDocument *document, BatchChangePhoto *photo) {
    Ref<NSImage> thumbnail = document && photo ? document->thumbnailForPhoto(photo) : nullptr;
    const NSSize t = thumbnail ? thumbnail->size() : NSZeroSize;
    bool bordered = true;
    const NSSize size = previewBoxSize(mOriginalEnclosingSize, t.height > 0 ? t.width / t.height : 0, &bordered);
    const NSSize old = mBoxEnclosingImageView->frame().size;
    mBoxEnclosingImageView->setFrameSize(size);
    mBoxEnclosingImageView->setBorderType(bordered ? NSLineBorder : NSNoBorder);
    NSRect frame = mChangeDatePanel->frame();
    frame.size.width += size.width - old.width;
    frame.size.height += size.height - old.height;
    mChangeDatePanel->setFrame(frame, true);
    if (!mImageView) return;
    const NSSize viewSize = mImageView->frame().size;
    Ref<NSImage> shown = NSImage::imageWithSize(viewSize);
    if (thumbnail && viewSize.width > 0 && viewSize.height > 0) {
        shown->lockFocus();
        thumbnail->drawInRect(fittedRect(t, viewSize), NSZeroRect, NSCompositeSourceOver, 1);
        shown->unlockFocus();
    }
    mImageView->setImage(shown);
}

void BatchChangeSheets::runModalDateChangeInWindow(NSWindow *window, BatchChangeDocument *document,
                                                   const BatchChangeSelection &selection) {
    loadNibIfNeeded();
    mPhotoCount = selection.size();
    if (selection.empty() || !selection.front()) return;
    mOriginalDate->setEnabled(false);
    mOriginalDate->setDrawsBackground(false);
    Ref<NSTimeZone> zone = PhotoDateCachedTimeZone();
    const NSTimeInterval t = PhotoDateToAbsoluteTime(selection.front()->date(), zone);
    for (NSDatePicker *picker : {mOriginalDate, mAdjustedDate}) {
        picker->setTimeZone(zone);
        picker->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(t));
    }
    showPreview(document, selection.front());
    mAdjustButton->setKeyEquivalent("\r"_ns);
    if (mAdjustCancelButton) mAdjustCancelButton->setKeyEquivalent("\x1b"_ns);
    mInstructionText->setStringValue(StringUtil::localizedCountString("BatchChangeDateExplanation"_ns, mPhotoCount));
    adjustedDateChanged(nullptr);
    mContext = makeContext(document, selection);
    NSApplication::sharedApplication()->beginSheet(mChangeDatePanel.get(), window, this, kChangeDateDidEnd, nullptr);
}

void BatchChangeSheets::adjustedDateChanged(const id &) {
    Ref<NSDate> a = mAdjustedDate->dateValue(), o = mOriginalDate->dateValue();
    mAdjustButton->setEnabled(a && o && a->compare(o) != NSOrderedSame);
    const int64_t d = shiftInSeconds(photoDateOf(mOriginalDate), photoDateOf(mAdjustedDate));
    mExplanationText->setStringValue(explanationForShift(d, mPhotoCount));
}

void BatchChangeSheets::changeDateDidEnd(NSWindow *sheet, NSInteger returnCode) {
    Ref<BatchChangeSheets> keep(this);
    if (sheet) sheet->orderOut(nullptr);
    std::unique_ptr<Context> context = std::move(mContext);
    if (returnCode != 1 || !context) return;
    const int64_t d = shiftInSeconds(photoDateOf(mOriginalDate), photoDateOf(mAdjustedDate));
    mDateTimeIncrementView->setDateIncrement(double(d), mEmbedInEXIF && mEmbedInEXIF->state() == NSOnState);
    run(kBatchChangeShiftDate, *context, settingsFor(kBatchChangeShiftDate, context->selection));
}
