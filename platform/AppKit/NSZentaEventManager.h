// Events sent to the application by other programs and by the launch (a URL
// to open reaches the application as an event of class and ID 'GURL' whose
// direct object is the URL's text). A handler is installed per event class
// and ID; dispatch hands an event to its handler on the main thread.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// A four-character code, first character in the most significant byte.
constexpr uint32_t KRFourCharCode(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

inline constexpr uint32_t kKRDirectObjectKeyword = KRFourCharCode("----");
inline constexpr uint32_t kKRTypeText = KRFourCharCode("TEXT");
inline constexpr uint32_t kKRInternetEventClass = KRFourCharCode("GURL");
inline constexpr uint32_t kKRGetURLEventID = KRFourCharCode("GURL");

// An event or one of its parameters: a descriptor type with its data, and
// (for an event) its class, ID and parameters by keyword.
class NSZentaEventDescriptor : public NSObject {
    KR_DECLARE_CLASS(NSZentaEventDescriptor, NSObject)
public:
    NSZentaEventDescriptor() = default;
    static Ref<NSZentaEventDescriptor> descriptorWithDescriptorType(uint32_t type, const Ref<NSData> &data);
    // A 'TEXT' descriptor holding the text as UTF-8.
    static Ref<NSZentaEventDescriptor> descriptorWithString(const Ref<NSString> &text);
    static Ref<NSZentaEventDescriptor> zentaEventWithEventClass(uint32_t eventClass, uint32_t eventID);

    uint32_t descriptorType() const { return mType; }
    Ref<NSData> data() const { return mData; }
    uint32_t eventClass() const { return mEventClass; }
    uint32_t eventID() const { return mEventID; }
    void setParamDescriptor(const Ref<NSZentaEventDescriptor> &descriptor, uint32_t keyword);
    // Nil when the event has no such parameter.
    NSZentaEventDescriptor *paramDescriptorForKeyword(uint32_t keyword) const;

private:
    uint32_t mType = 0, mEventClass = 0, mEventID = 0;
    Ref<NSData> mData;
    std::map<uint32_t, Ref<NSZentaEventDescriptor>> mParams;
};

class NSZentaEventManager {
public:
    using Handler = std::function<void(NSZentaEventDescriptor *event, NSZentaEventDescriptor *reply)>;
    static NSZentaEventManager &sharedZentaEventManager();
    // Replaces any handler of that class and ID.
    void setEventHandler(Handler handler, uint32_t eventClass, uint32_t eventID);
    void removeEventHandler(uint32_t eventClass, uint32_t eventID);
    // Hands the event to its handler; NO when none is installed or off the
    // main thread.
    bool dispatchEvent(NSZentaEventDescriptor *event);

private:
    std::map<std::pair<uint32_t, uint32_t>, Handler> mHandlers;
};
