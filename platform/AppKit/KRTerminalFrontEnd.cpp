#include "platform/AppKit/KRTerminalFrontEnd.h"

namespace {
std::unique_ptr<KRTerminalFrontEnd> &slot() {
    static auto *s = new std::unique_ptr<KRTerminalFrontEnd>;
    return *s;
}
}  // namespace

KRTerminalFrontEnd::KRTerminalFrontEnd(int in, int out, int err, bool interactive, bool answerDefaults)
    : mIn(in), mOut(out), mErr(err), mInteractive(interactive), mAnswerDefaults(answerDefaults) {}
KRTerminalFrontEnd::~KRTerminalFrontEnd() = default;
KRTerminalFrontEnd *KRTerminalFrontEnd::current() { return slot().get(); }
void KRTerminalFrontEnd::install(std::unique_ptr<KRTerminalFrontEnd> f) { slot() = std::move(f); }
void KRTerminalFrontEnd::windowUpdated(NSWindow *) {}
void KRTerminalFrontEnd::windowClosed(NSWindow *) {}
NSUInteger KRTerminalFrontEnd::answerAlert(const Ref<NSString> &, const Ref<NSString> &,
                                           const std::vector<std::string> &, NSUInteger d) { return d; }
