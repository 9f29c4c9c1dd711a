// The calendar reader over outside iCalendar text: every event and rule is
// entered (the bounds keep broken rules and dates finite), then a few days
// are asked for.
#include "Book/Theme/KRCalendarData.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ref<KRCalendarData> calendar = KRCalendarData::initWithCalendarReferences(nullptr, KRCalendarData::classObject());
    calendar->setStartDate(PhotoDateFromYearMonthDay(2008, 1, 1), 12);
    calendar->eventsForPhotoDate(0, false);  // makes the (empty) event table
    calendar->_parseCalendarText(std::string(reinterpret_cast<const char *>(data), size));
    for (int day = 2922; day < 2922 + 366; day += 61) calendar->eventsForPhotoDate(day, false);
    return 0;
}
