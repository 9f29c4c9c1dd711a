#include "app/ProgramBookPrinters.h"

#include "Print/KRPrinter.h"

namespace {

class Preset : public BookPrinterPreset {
public:
    explicit Preset(Ref<KRPrinterPreset> preset) : mPreset(std::move(preset)) {}
    Ref<NSString> name() const override { return mPreset->name(); }
    id pmPreset() const override { return id(Ref<PMPreset>(mPreset->pmPreset())); }

private:
    Ref<KRPrinterPreset> mPreset;
};

class Printer : public BookPrinter {
public:
    explicit Printer(Ref<KRPrinter> printer) : mPrinter(std::move(printer)) {}
    Ref<NSString> name() const override { return mPrinter->name(); }
    id icon() const override { return id(mPrinter->icon()); }
    bool isDefault() const override { return mPrinter->isDefault(); }
    id printer() const override { return id(Ref<PMPrinter>(mPrinter->printer())); }
    Ref<NSArray> papers() const override { return mPrinter->papers(); }
    Ref<NSString> localizedStringForPaper(const id &paper) const override
    {
        auto pm = kr_cast<PMPaper>(paper);
        return pm ? mPrinter->localizedStringForPaper(pm.get()) : nullptr;
    }
    std::vector<std::shared_ptr<BookPrinterPreset>> printerPresets() const override
    {
        std::vector<std::shared_ptr<BookPrinterPreset>> presets;
        if (Ref<NSArray> list = mPrinter->printerPresets())
            for (const auto &o : *list)
                if (auto preset = kr_cast<KRPrinterPreset>(o)) presets.push_back(std::make_shared<Preset>(preset));
        return presets;
    }
    NSRect imageableAreaForPaperOfSize(NSSize size) const override
    {
        return mPrinter->imageableAreaForPaperOfSize(size);
    }

private:
    Ref<KRPrinter> mPrinter;  // asks its PPD once and keeps it
};

std::shared_ptr<BookPrinter> wrap(Ref<KRPrinter> printer)
{
    return printer ? std::make_shared<Printer>(std::move(printer)) : nullptr;
}

}  // namespace

std::shared_ptr<BookPrinter> ProgramBookPrinters::printerWithName(const Ref<NSString> &name)
{
    return wrap(KRPrinter::printerWithName(name));
}

std::vector<std::shared_ptr<BookPrinter>> ProgramBookPrinters::userPrinterList()
{
    std::vector<std::shared_ptr<BookPrinter>> printers;
    if (Ref<NSArray> list = KRPrinter::userPrinterList())
        for (const auto &o : *list)
            if (auto printer = wrap(kr_cast<KRPrinter>(o))) printers.push_back(printer);
    return printers;
}

std::shared_ptr<BookPrinter> ProgramBookPrinters::genericPrinter() { return wrap(KRPrinter::genericPrinter()); }

Ref<NSString> ProgramBookPrinters::userDefaultPaper() { return KRPrinter::userDefaultPaper(); }

id ProgramBookPrinters::paperWithName(const Ref<NSString> &name, const id &printer)
{
    return id(KRPrinter::paperWithName(name, kr_cast<PMPrinter>(printer).get()));
}
