// The date-increment options view: shifting photo dates by the chosen
// direction, amount and unit (the amount rounded half up), the choice stored
// in and restored from the user defaults.
#include "ControlsKitFixture.h"

#include "Utils/PhotoDate.h"
#include "ui/controls/SetDateIncrementOptions.h"

#include <cmath>
#include <limits>

using namespace controls_test;

namespace {
class DateIncrementOptionsTest : public ControlsKitTest {
protected:
    void SetUp() override {
        ControlsKitTest::SetUp();
        view = SetDateIncrementOptions::build(NSMakeRect(0, 0, 300, 60));
    }
    void choose(NSInteger sign, double amount, NSInteger unit) {
        ASSERT_TRUE(view->addSubtractSwitch()->selectItemWithTag(sign));
        ASSERT_TRUE(view->addTimeQuanta()->selectItemWithTag(unit));
        view->addTimeValue()->setDoubleValue(amount);
    }
    Ref<SetDateIncrementOptions> view;
};

// 2010-03-15 06:00 as a photo date: days since 2000-01-01 plus a quarter.
const double kDay = 3726;  // 2010-03-15 (3653 days to 2010-01-01, + 31 + 28 + 14)
const double kDate = kDay + 0.25;
}  // namespace

TEST_F(DateIncrementOptionsTest, AmountsRoundHalfUpToWholeUnits) {
    // direction, amount, unit → shift in hours (hand computed).
    struct Case {
        NSInteger sign;
        double amount;
        NSInteger unit;
        double hours;
    } cases[] = {
        {-1, 2.5, 3600, -3}, {-1, 2.4, 3600, -2}, {1, 2.5, 3600, 3},   {1, 0.49, 3600, 0},
        {1, 90, 1, 90 / 3600.0}, {1, 1.5, 86400, 48}, {-1, 1, 604800, -168}, {1, 30, 60, 0.5},
    };
    for (const Case &c : cases) {
        choose(c.sign, c.amount, c.unit);
        EXPECT_NEAR((view->incrementedDateForDate(kDate) - kDate) * 24, c.hours, 1e-6)
            << c.sign << " × " << c.amount << " of " << c.unit;
    }
}

TEST_F(DateIncrementOptionsTest, MonthsAndYearsKeepTheTimeOfDay) {
    ASSERT_EQ(PhotoDateAddMonths(kDay, 0), kDay) << "2010-03-15 is the day the test thinks";
    struct Case {
        NSInteger sign;
        double amount;
        NSInteger unit;
        int year, month, day;
    } cases[] = {
        {1, 2, SetDateIncrementOptions::kMonths, 2010, 5, 15},
        {-1, 3, SetDateIncrementOptions::kMonths, 2009, 12, 15},
        {1, 1, SetDateIncrementOptions::kYears, 2011, 3, 15},
        {-1, 10.5, SetDateIncrementOptions::kYears, 1999, 3, 15},
    };
    for (const Case &c : cases) {
        choose(c.sign, c.amount, c.unit);
        double shifted = view->incrementedDateForDate(kDate);
        int32_t y, m, d;
        PhotoDateGetYearMonthDay(shifted, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_NEAR(PhotoDateFractionOfDay(shifted), 0.25, 1e-9) << "time of day kept";
    }
}

TEST_F(DateIncrementOptionsTest, UnitWithoutMeaningLeavesDatesAlone) {
    auto item = view->addTimeQuanta()->itemAtIndex(0);
    item->setTag(0);
    view->addTimeQuanta()->selectItemAtIndex(0);
    view->addTimeValue()->setDoubleValue(5);
    EXPECT_EQ(view->incrementedDateForDate(kDate), kDate);
}

TEST_F(DateIncrementOptionsTest, AmountsPastIntStayDates) {
    // Amounts whose whole count does not fit an int: months and years are
    // held at the calendar's reach, seconds stay finite, not a number is 0.
    const double huge[] = {1e12, 3e9, std::numeric_limits<double>::infinity(), 1e300};
    for (NSInteger unit : {NSInteger(SetDateIncrementOptions::kMonths), NSInteger(SetDateIncrementOptions::kYears), NSInteger(1),
                           NSInteger(86400)}) {
        for (double amount : huge) {
            for (NSInteger sign : {NSInteger(1), NSInteger(-1)}) {
                choose(sign, amount, unit);
                double shifted = view->incrementedDateForDate(kDate);
                EXPECT_TRUE(std::isfinite(shifted)) << amount << " of " << unit;
                EXPECT_EQ(shifted > kDate, sign > 0) << amount << " of " << unit << " moves the right way";
            }
        }
        choose(1, std::nan(""), unit);
        EXPECT_EQ(view->incrementedDateForDate(kDate), kDate) << "not a number of " << unit;
    }
}

TEST_F(DateIncrementOptionsTest, SetDateIncrementShowsDirectionAmountAndSeconds) {
    view->setDateIncrement(-90, true);
    EXPECT_EQ(view->addSubtractSwitch()->selectedItem()->tag(), -1);
    EXPECT_EQ(view->addTimeValue()->doubleValue(), 90);
    EXPECT_EQ(view->addTimeQuanta()->selectedItem()->tag(), 1);
    EXPECT_TRUE(view->embed());
    view->setDateIncrement(0, false);
    EXPECT_EQ(view->addSubtractSwitch()->selectedItem()->tag(), 1);
    EXPECT_EQ(view->addTimeValue()->doubleValue(), 0);
    EXPECT_FALSE(view->embed());
}

TEST_F(DateIncrementOptionsTest, ChoiceRoundTripsThroughDefaults) {
    choose(-1, 7.5, 3600);
    view->embedSwitch()->setState(NSOnState);
    view->saveToPrefs();
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->integerForKey(NSSTR("BatchDateIncSign")), -1);
    EXPECT_EQ(defaults->integerForKey(NSSTR("BatchDateIncQuanta")), 3600);
    EXPECT_EQ(defaults->doubleForKey(NSSTR("BatchDateIncValue")), 7.5);
    EXPECT_TRUE(defaults->boolForKey(NSSTR("BatchEmbedIncrementSwitch")));

    auto other = SetDateIncrementOptions::build(NSMakeRect(0, 0, 300, 60));
    other->loadFromPrefs();
    EXPECT_EQ(other->addSubtractSwitch()->selectedItem()->tag(), -1);
    EXPECT_EQ(other->addTimeQuanta()->selectedItem()->tag(), 3600);
    EXPECT_EQ(other->addTimeValue()->doubleValue(), 7.5);
    EXPECT_TRUE(other->embed());
}

TEST_F(DateIncrementOptionsTest, MissingKeysLeaveTheInitialChoice) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger(-2, NSSTR("BatchDateIncQuanta"));  // only the unit is stored
    choose(-1, 4, 60);
    view->embedSwitch()->setState(NSOnState);
    view->loadFromPrefs();
    EXPECT_EQ(view->addSubtractSwitch()->selectedItem()->tag(), -1);
    EXPECT_EQ(view->addTimeQuanta()->selectedItem()->tag(), -2);
    EXPECT_EQ(view->addTimeValue()->doubleValue(), 4);
    EXPECT_TRUE(view->embed());
}
