// The object that drives a transition plug-in while it draws; plug-ins are
// asked whether they can run with this class.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class TransitionController : public NSObject {
    KR_DECLARE_CLASS(TransitionController, NSObject)
public:
    static Ref<NSString> protocolVersion() { return "1.0"_ns; }
};
