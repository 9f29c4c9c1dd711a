// CATransaction: the settings under which layer changes animate.
//
// Transactions nest per thread (begin / commit). A setting made inside a
// transaction holds until its commit; inner transactions see the outer ones'
// settings unless they set their own. A setting made outside any transaction
// goes to the thread's implicit transaction, which flush() (and the end of
// each animation tick on the main thread) commits.
//
// Settings: the animation duration of implicit actions (0.25 s by default),
// whether implicit actions are disabled (changes then take effect at once),
// the timing function of implicit actions (nil: linear), and any other key.
#pragma once

#include "platform/Foundation/NSString.h"

class CAMediaTimingFunction;

inline constexpr NSStringConstant kCATransactionAnimationDuration{"animationDuration"};
inline constexpr NSStringConstant kCATransactionDisableActions{"disableActions"};
inline constexpr NSStringConstant kCATransactionAnimationTimingFunction{"animationTimingFunction"};

class CATransaction {
public:
    static void begin();
    // Ends the innermost explicit transaction (does nothing without one).
    static void commit();
    // Commits the implicit transaction.
    static void flush();

    static NSTimeInterval animationDuration();
    static void setAnimationDuration(NSTimeInterval duration);
    static bool disableActions();
    static void setDisableActions(bool flag);
    static Ref<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(const Ref<CAMediaTimingFunction> &function);

    // The innermost value set for the key (nil when none).
    static id valueForKey(const Ref<NSString> &key);
    static void setValue(const id &value, const Ref<NSString> &key);
    // Number of explicit transactions open on this thread.
    static int depth();
};

// Runs a change in a transaction of its own with implicit animations off.
template <typename F>
void CATransactionWithoutActions(F change) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    change();
    CATransaction::commit();
}
