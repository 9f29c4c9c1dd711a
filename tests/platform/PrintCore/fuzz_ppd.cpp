// Feeds untrusted bytes to the PPD reader as a file, then looks up the
// options and choices the print code asks for.
#include "platform/PrintCore/PrintCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-ppd-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return 0;
    const bool written = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    if (written)
        if (auto ppd = ppdOpenFile(path))
            for (const char *o : {"PageSize", "MediaType"})
                if (const PPDOption *option = ppdFindOption(ppd.get(), o)) ppdFindChoice(option, option->defchoice);
    ::unlink(path.c_str());
    return 0;
}
