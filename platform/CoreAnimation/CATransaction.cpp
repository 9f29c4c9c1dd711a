#include "platform/CoreAnimation/CATransaction.h"

#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/Foundation/NSNumber.h"

#include <map>
#include <string>
#include <vector>

namespace {
constexpr NSTimeInterval kDefaultDuration = 0.25;

using Frame = std::map<std::string, id>;

// Frame 0 is the implicit transaction; the explicit ones follow.
std::vector<Frame> &frames() {
    thread_local std::vector<Frame> stack(1);
    return stack;
}
}  // namespace

void CATransaction::begin() { frames().emplace_back(); }

void CATransaction::commit() {
    if (frames().size() > 1) frames().pop_back();
}

void CATransaction::flush() { frames().front().clear(); }

int CATransaction::depth() { return static_cast<int>(frames().size()) - 1; }

id CATransaction::valueForKey(const Ref<NSString> &key) {
    if (!key) return nullptr;
    std::string k = key->UTF8String();
    auto &stack = frames();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto found = it->find(k);
        if (found != it->end()) return found->second;
    }
    return nullptr;
}

void CATransaction::setValue(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    Frame &top = frames().back();
    if (value) top[key->UTF8String()] = value;
    else top.erase(key->UTF8String());
}

NSTimeInterval CATransaction::animationDuration() {
    auto n = kr_cast<NSNumber>(valueForKey(kCATransactionAnimationDuration));
    return n ? n->doubleValue() : kDefaultDuration;
}

void CATransaction::setAnimationDuration(NSTimeInterval duration) {
    setValue(NSNumber::numberWithDouble(duration), kCATransactionAnimationDuration);
}

bool CATransaction::disableActions() {
    auto n = kr_cast<NSNumber>(valueForKey(kCATransactionDisableActions));
    return n && n->boolValue();
}

void CATransaction::setDisableActions(bool flag) {
    setValue(NSNumber::numberWithBool(flag), kCATransactionDisableActions);
}

Ref<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
    return kr_cast<CAMediaTimingFunction>(valueForKey(kCATransactionAnimationTimingFunction));
}

void CATransaction::setAnimationTimingFunction(const Ref<CAMediaTimingFunction> &function) {
    setValue(function, kCATransactionAnimationTimingFunction);
}
