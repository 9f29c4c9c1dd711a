#include "ui/controls/SetDateIncrementOptions.h"

#include "Utils/CollectionCategories.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(SetDateIncrementOptions, NSView)

namespace {
constexpr NSStringConstant kSignKey{"BatchDateIncSign"};
constexpr NSStringConstant kQuantaKey{"BatchDateIncQuanta"};
constexpr NSStringConstant kValueKey{"BatchDateIncValue"};
constexpr NSStringConstant kEmbedKey{"BatchEmbedIncrementSwitch"};

// Years no calendar date reaches: larger month and year counts stop there.
constexpr double kMaxYears = 20000;

// The whole count n, rounded half up from the amount, times the direction,
// held within ±limit.
double wholeUnits(double amount, NSInteger sign, double limit) {
    if (std::isnan(amount)) return 0;
    double n = static_cast<double>(sign) * std::trunc(amount + 0.5);
    return std::clamp(n, -limit, limit);
}

struct Item {
    const char *key;
    NSInteger tag;
};
constexpr Item kDirections[] = {{"Add", 1}, {"Subtract", -1}};
constexpr Item kUnits[] = {{"Seconds", SetDateIncrementOptions::kSeconds},
                           {"Minutes", SetDateIncrementOptions::kMinutes},
                           {"Hours", SetDateIncrementOptions::kHours},
                           {"Days", SetDateIncrementOptions::kDays},
                           {"Weeks", SetDateIncrementOptions::kWeeks},
                           {"Months", SetDateIncrementOptions::kMonths},
                           {"Years", SetDateIncrementOptions::kYears}};

template <size_t N>
Ref<NSPopUpButton> popUp(NSRect frame, const Item (&items)[N]) {
    auto button = makeRef<NSPopUpButton>(frame, false);
    for (const Item &item : items) {
        auto added = button->menu()->addItemWithTitle(StringUtil::localizedString(NSSTR(item.key)), SEL(), ""_ns);
        added->setTag(item.tag);
    }
    return button;
}
}  // namespace

Ref<SetDateIncrementOptions> SetDateIncrementOptions::build(NSRect frame) {
    auto view = makeRef<SetDateIncrementOptions>(frame);
    auto direction = popUp(NSMakeRect(0, 30, 100, 22), kDirections);
    auto value = makeRef<NSTextField>(NSMakeRect(104, 30, 60, 22));
    auto units = popUp(NSMakeRect(168, 30, 100, 22), kUnits);
    auto embed = makeRef<NSButton>(NSMakeRect(0, 0, 268, 20));
    embed->setButtonType(NSSwitchButton);
    embed->setTitle(StringUtil::localizedString(NSSTR("EmbedDateIncrement")));
    for (const Ref<NSView> &v : {Ref<NSView>(direction), Ref<NSView>(value), Ref<NSView>(units), Ref<NSView>(embed)})
        view->addSubview(v);
    view->setOutlets(direction, units, value, embed);
    direction->selectItemAtIndex(0);
    units->selectItemAtIndex(0);
    view->setDateIncrement(0, false);
    return view;
}

void SetDateIncrementOptions::setOutlets(const Ref<NSPopUpButton> &addSubtract, const Ref<NSPopUpButton> &quanta,
                                         const Ref<NSTextField> &value, const Ref<NSButton> &embedSwitch) {
    mAddSubtractSwitch = addSubtract;
    mAddTimeQuanta = quanta;
    mAddTimeValue = value;
    mEmbedSwitch = embedSwitch;
}

NSInteger SetDateIncrementOptions::selectedTag(NSPopUpButton *popUp) const {
    NSMenuItem *item = popUp ? popUp->selectedItem() : nullptr;
    return item ? item->tag() : 0;
}

void SetDateIncrementOptions::loadFromPrefs() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto has = [&](NSStringConstant key) { return hasObjectForKey(defaults, key); };
    if (has(kSignKey) && mAddSubtractSwitch) mAddSubtractSwitch->selectItemWithTag(defaults->integerForKey(kSignKey));
    if (has(kQuantaKey) && mAddTimeQuanta) mAddTimeQuanta->selectItemWithTag(defaults->integerForKey(kQuantaKey));
    if (has(kValueKey) && mAddTimeValue) mAddTimeValue->setDoubleValue(defaults->doubleForKey(kValueKey));
    if (has(kEmbedKey) && mEmbedSwitch)
        mEmbedSwitch->setState(defaults->boolForKey(kEmbedKey) ? NSOnState : NSOffState);
}

void SetDateIncrementOptions::saveToPrefs() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(selectedTag(mAddSubtractSwitch.get()), kSignKey);
    defaults->setInteger(selectedTag(mAddTimeQuanta.get()), kQuantaKey);
    defaults->setDouble(mAddTimeValue ? mAddTimeValue->doubleValue() : 0, kValueKey);
    defaults->setBool(embed(), kEmbedKey);
}

void SetDateIncrementOptions::setDateIncrement(double seconds, bool embedFlag) {
    if (mAddSubtractSwitch) mAddSubtractSwitch->selectItemWithTag(seconds < 0 ? -1 : 1);
    if (mAddTimeValue) mAddTimeValue->setDoubleValue(std::fabs(seconds));
    if (mAddTimeQuanta) mAddTimeQuanta->selectItemWithTag(kSeconds);
    if (mEmbedSwitch) mEmbedSwitch->setState(embedFlag ? NSOnState : NSOffState);
}

double SetDateIncrementOptions::incrementedDateForDate(double date) const {
    NSInteger sign = selectedTag(mAddSubtractSwitch.get());
    NSInteger q = selectedTag(mAddTimeQuanta.get());
    double amount = mAddTimeValue ? mAddTimeValue->doubleValue() : 0;
    if (q >= 1) {
        double limit = kMaxYears * 366 * 86400 / static_cast<double>(q);
        return date + wholeUnits(amount, sign, limit) * static_cast<double>(q) / 86400;
    }
    if (q == kMonths)
        return PhotoDateAddMonths(date, static_cast<int32_t>(wholeUnits(amount, sign, kMaxYears * 12))) +
               PhotoDateFractionOfDay(date);
    if (q == kYears)
        return PhotoDateAddYears(date, static_cast<int32_t>(wholeUnits(amount, sign, kMaxYears))) +
               PhotoDateFractionOfDay(date);
    return date;
}

bool SetDateIncrementOptions::embed() const { return mEmbedSwitch && mEmbedSwitch->state() == NSOnState; }
