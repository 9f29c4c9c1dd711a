#include "platform/AppKit/NSPrinter.h"

#include "platform/Foundation/NSArray.h"

KR_DEFINE_CLASS(NSPrinter, NSObject)

namespace {

// The attribute the server lists each queue's device description under.
constexpr const char *kMakeAndModel = "printer-make-and-model";

}  // namespace

Ref<NSPrinter> NSPrinter::printerWithName(const Ref<NSString> &name)
{
    if (!name || name->length() == 0) return nullptr;
    Ref<NSArray> queues = PMServerCreatePrinterList();
    if (!queues) return nullptr;
    const std::string wanted = name->UTF8String();
    for (const auto &o : *queues) {
        auto queue = kr_cast<PMPrinter>(o);
        if (!queue || queue->mName != wanted) continue;
        auto printer = makeRef<NSPrinter>();
        printer->mPrinter = queue;
        return printer;
    }
    return nullptr;
}

Ref<NSString> NSPrinter::name() const { return PMPrinterGetName(mPrinter.get()); }

Ref<NSString> NSPrinter::type() const
{
    if (!mPrinter) return NSString::string();
    auto found = mPrinter->mDestOptions.find(kMakeAndModel);
    return found == mPrinter->mDestOptions.end() ? NSString::string() : NSString::stringWithUTF8String(found->second);
}
