// Received HTTP heads: parsed in two pieces, as a request and as a response.
#include "platform/Network/HTTPAuthentication.h"
#include "platform/Network/HTTPMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool isRequest : {false, true}) {
        auto message = CFHTTPMessageCreateEmpty(nullptr, isRequest);
        size_t half = size / 2;
        CFHTTPMessageAppendBytes(message, data, long(half));
        CFHTTPMessageAppendBytes(message, data + half, long(size - half));
        CFHTTPMessageCopySerializedMessage(message);
        if (!isRequest) CFHTTPAuthenticationCreateFromResponse(nullptr, message);
    }
    return 0;
}
