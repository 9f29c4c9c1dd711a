// Request heads from outside: the head parser, then the request parser with
// its query language and Authorization header, against the fake library.
#include "FakeSharing.h"
#include "Sharing/Server/ShHTTPLines.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fake::Library library;
    static fake::Hooks hooks;
    static fake::Adapter adapter(library);
    static ShServer server(&adapter, 0, 10);
    ShInstallAppHooks(&hooks);
    adapter.setServer(&server);
    library.password = size % 2 ? "p@ss" : "";
    auto message = CFHTTPMessageCreateEmpty(nullptr, true);
    if (!CFHTTPMessageAppendBytes(message, data, long(size)) || !CFHTTPMessageIsHeaderComplete(message)) return 0;
    ShParsedRequest request(&adapter);
    request.parse(message, "fuzz", 1, 0);
    if (request.status == kShParseOK) request.isInIndexRange(3, 10);
    if (const std::string* auth = message->header("Authorization")) ShHTTPLines::parseAuthorization(*auth);
    ShHTTPLines::headerNumber(reinterpret_cast<const char*>(message->url ? "Content-Length: 5" : ""), "Content-Length");
    return 0;
}
