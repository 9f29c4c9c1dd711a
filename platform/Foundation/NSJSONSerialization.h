// NSJSONSerialization: JSON text to property-list objects (reading only).
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSObject.h"

#include <string_view>

class NSJSONSerialization {
public:
    // Objects nest at most this deep; deeper text is refused.
    static constexpr int kMaxDepth = 256;

    // Objects become NSDictionary (string keys), arrays NSArray, strings
    // NSString, numbers NSNumber (integers stay integers), true/false NSNumber
    // booleans and null NSNull. Malformed text, text that is not UTF-8 and
    // nesting deeper than kMaxDepth give nil and, when asked, an error whose
    // description tells the reason.
    static id JSONObjectWithData(const Ref<NSData> &data, NSUInteger options, Ref<NSError> *error);
    static id JSONObjectWithString(std::string_view text, Ref<NSError> *error = nullptr);
};
