#include "Album/BatchChange.h"

#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

struct BatchChange::Run {
    std::vector<BatchChangePhoto *> processed;
    std::vector<id> originals;
    std::vector<id> newValues;
    bool embed = false;
    bool canceled = false;  // its walks put photos back and cannot be cancelled
    // A put-back's: the photos of the walk it puts back (all are as before that walk once it is done).
    std::vector<BatchChangePhoto *> resume;
};

namespace {

id boxText(const Ref<NSString> &text) { return text ? id(text) : id(NSNull::null()); }
Ref<NSString> unboxText(const id &value) { return kr_cast<NSString>(value); }

bool isTitleType(int32_t type) { return type >= kBatchChangeClearTitle && type <= kBatchChangeDateTitle; }
bool isDateType(int32_t type) { return type == kBatchChangeDate || type == kBatchChangeShiftDate; }

id currentValue(int32_t type, BatchChangePhoto *p) {
    if (isTitleType(type)) return boxText(p->title());
    if (isDateType(type)) return NSNumber::numberWithDouble(p->date());
    if (type == kBatchChangeComments) return boxText(p->comments());
    return NSNumber::numberWithInt(p->rating());
}

void writeValue(int32_t type, BatchChangePhoto *p, const id &value, bool embed) {
    if (isTitleType(type)) p->setTitle(unboxText(value));
    else if (isDateType(type)) p->setDate(kr_cast<NSNumber>(value)->doubleValue(), embed);
    else if (type == kBatchChangeComments) p->setComments(unboxText(value));
    else if (type == kBatchChangeRating) p->setRating(static_cast<int16_t>(kr_cast<NSNumber>(value)->intValue()));
}

bool isSpace(unichar c) { return NSCharacterSet::whitespaceAndNewlineCharacterSet()->characterIsMember(c); }

Ref<NSString> appendedComment(const Ref<NSString> &old, const Ref<NSString> &text, bool textStartsWithSpace) {
    if (!old || old->length() == 0) return text;
    bool oldEndsWithSpace = isSpace(old->characterAtIndex(old->length() - 1));
    return NSString::stringWithFormat(oldEndsWithSpace || textStartsWithSpace ? "%@%@" : "%@ %@", old, text ? text : ""_ns);
}

double advanced(double date, const BatchChangeSettings &s) {
    switch (s.addTimeQuanta) {
    case 0: return PhotoDateAddSeconds(date, s.addTimeValue);
    case 1: return PhotoDateAddMinutes(date, s.addTimeValue);
    case 2: return PhotoDateAddHours(date, s.addTimeValue);
    case 3: return PhotoDateAddDays(date, s.addTimeValue);
    default: return date;
    }
}

}  // namespace

int BatchChange::digitCount(size_t n) { return static_cast<int>(std::log10(double(n) + 1) + 0.999); }

Ref<NSString> BatchChange::numberedFormat(const Ref<NSString> &format, size_t n) {
    if (!format) return nullptr;
    NSRange at = format->rangeOfString("$d"_ns);
    if (at.location == NSNotFound) return format;
    return NSString::stringWithFormat("%@$0%dd%@", format->substringToIndex(at.location), digitCount(n),
                                      format->substringFromIndex(at.location + 2));
}

Ref<NSString> BatchChange::newTitle(int32_t type, BatchChangePhoto *p, size_t index, const BatchChangeSettings &s,
                                    const Ref<NSString> &format) const {
    switch (type) {
    case kBatchChangeClearTitle: return ""_ns;
    case kBatchChangeTitle:
        if (s.addNumber && format) return NSString::stringWithFormat(format, s.titleText ? s.titleText : ""_ns, int(index + 1));
        return s.titleText;
    case kBatchChangeEventTitle: {
        auto [name, position] = p->eventNameAndPosition();
        if (!name || position < 1 || !format) return p->title();  // no event: the title stays
        return NSString::stringWithFormat(format, name, position);
    }
    case kBatchChangeFileNameTitle: return p->fileNameTitle();
    default: return p->dateTitle();
    }
}

bool BatchChange::batchChange(int32_t type, const std::vector<BatchChangePhoto *> &photos, const BatchChangeSettings &s) {
    const Ref<NSString> format = numberedFormat(s.numberFormat, photos.size());
    auto run = std::make_shared<Run>();
    if (mUndo) {
        mUndo->registerUndo(this, [this, type, run] { _undoChangeType(type, run); });
        mUndo->setActionName(StringUtil::localizedString(type == kBatchChangeShiftDate ? "CommandAdjustDateAndTime"_ns
                                                                                       : "CommandBatchChange"_ns));
    }
    const bool textStartsWithSpace = s.commentText && s.commentText->length() && isSpace(s.commentText->characterAtIndex(0));
    if (mProgress) mProgress->start(photos.size(), StringUtil::localizedString("BatchChangeProgress"_ns), true);
    double runningDate = s.date;
    run->embed = s.embed;
    bool cancelled = false;
    for (size_t i = 0; i < photos.size() && type != kBatchChangeNone; ++i) {
        if (mProgress && mProgress->isCancelled()) {
            cancelled = true;
            break;
        }
        BatchChangePhoto *p = photos[i];
        if (!p || !p->belongsToLibrary()) continue;
        id newValue;
        if (isTitleType(type)) {
            newValue = boxText(newTitle(type, p, i, s, format));
        } else if (type == kBatchChangeDate) {
            newValue = NSNumber::numberWithDouble(runningDate);
            if (s.addTime) runningDate = advanced(runningDate, s);
        } else if (type == kBatchChangeShiftDate) {
            newValue = NSNumber::numberWithDouble(p->date() + s.dateShift);
        } else if (type == kBatchChangeComments) {
            newValue = boxText(s.appendComment ? appendedComment(p->comments(), s.commentText, textStartsWithSpace)
                                               : s.commentText);
        } else {
            newValue = NSNumber::numberWithInt(s.rating);
        }
        run->originals.push_back(currentValue(type, p));
        writeValue(type, p, newValue, s.embed);
        run->newValues.push_back(newValue);
        run->processed.push_back(p);
        if (mProgress && !mProgress->isCancelled()) mProgress->advance();
    }
    cancelled = cancelled || (mProgress && mProgress->isCancelled());
    if (cancelled) {
        // A cancelled change leaves the photos as they were and no trace in the history.
        run->canceled = true;
        if (mUndo) {
            mUndo->undo();
            mUndo->removeAllActionsWithTarget(this);
        } else {
            apply(type, run, true);
        }
    }
    if (mProgress) mProgress->stop();
    return !cancelled;
}

void BatchChange::apply(int32_t type, const std::shared_ptr<Run> &run, bool originals) {
    // The opposite walks what this one walks; after a put-back, every photo of the walk it put back.
    auto next = std::make_shared<Run>();
    next->originals = run->originals;
    next->newValues = run->newValues;
    next->embed = run->embed;
    const bool nextWalksAll = !run->resume.empty();
    if (nextWalksAll) next->processed = run->resume;
    if (mUndo)
        mUndo->registerUndo(this, [this, type, next, originals] {
            originals ? _redoChangeType(type, next) : _undoChangeType(type, next);
        });
    const bool cancelable = !run->canceled;
    if (mProgress)
        mProgress->start(run->processed.size(),
                         StringUtil::localizedString(cancelable ? "BatchChangeProgress"_ns : "BatchChangeCanceled"_ns),
                         cancelable);
    const auto &values = originals ? run->originals : run->newValues;
    size_t i = 0;
    for (; i < run->processed.size(); ++i) {
        if (cancelable && mProgress && mProgress->isCancelled()) break;
        writeValue(type, run->processed[i], values[i], run->embed);
        if (!nextWalksAll) next->processed.push_back(run->processed[i]);
        if (mProgress) mProgress->advance();
    }
    if (i < run->processed.size() && mUndo) {
        next->canceled = true;
        next->resume = run->processed;
        Ref<NSUndoManager> undo(mUndo);
        NSTimer::scheduledTimerWithTimeInterval(0.1, false, [undo, originals](NSTimer *) {
            originals ? _doRedo(undo.get()) : _doUndo(undo.get());
        });
    }
    if (mProgress) mProgress->stop();
}
