// The target the kit's benchmarks click: it counts the actions it gets.
// Included by one source file of each benchmark program.
#pragma once

#include "platform/AppKit/AppKit.h"

namespace benchkit {
class Counter : public NSObject {
    KR_DECLARE_CLASS(Counter, NSObject)
public:
    Counter() = default;
    long fired = 0;
    void fire(const id &) { ++fired; }
};
KR_DEFINE_CLASS(Counter, NSObject)
KR_METHODS(Counter) { cls.addMethod("fire:", &Counter::fire); }
}  // namespace benchkit
