// Calendar files of the user's calendar store: arbitrary bytes as one .ics
// file of the calendars folder, read for its calendars and for the
// occurrences of its events within a year.
#include "Utils/CalendarStore.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
const std::string &scratchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kr-fuzz-calendars-XXXXXX";
        return std::string(::mkdtemp(pattern) ? pattern : "");
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = scratchFolder();
    if (folder.empty()) return 0;
    const std::string path = folder + "/fuzz.ics";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    (void)!::write(fd, data, size);
    ::close(fd);
    auto store = CalCalendarStore::calendarStoreWithFolder(NSSTR(folder));
    store->calendars();
    // 2008 as seconds since 1970.
    store->eventsWithStartDate(NSDate::dateWithTimeIntervalSince1970(1199145600),
                               NSDate::dateWithTimeIntervalSince1970(1230768000), nullptr);
    return 0;
}
