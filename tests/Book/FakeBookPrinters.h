// Printers a test installs for the editor's cut-sheet menus: each paper of a
// printer has the same margin on every side and a printable area 9 points in
// from each edge; the printing system's paper asked by name is recorded.
#pragma once

#include "Book/Editor/BookHosts.h"

#include "platform/PrintCore/PrintCore.h"
#include "tests/Book/BookTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace booktest {

struct Paper {
    const char *name;
    double w, h, margin;
};

class FakePrinter : public BookPrinter {
public:
    FakePrinter(const char *name, bool isDefault, std::vector<Paper> papers)
        : mName(name), mDefault(isDefault), mPapers(std::move(papers)) {}
    Ref<NSString> name() const override { return NSString::stringWithUTF8String(mName); }
    id icon() const override { return nullptr; }
    bool isDefault() const override { return mDefault; }
    id printer() const override { return mPrinter; }
    Ref<NSArray> papers() const override {
        auto list = NSMutableArray::array();
        for (const Paper &p : mPapers)
            list->addObject(PMPaper::paper(std::string("id-") + p.name, p.name, p.w, p.h,
                                           {p.margin, p.margin, p.margin, p.margin}));
        return list;
    }
    Ref<NSString> localizedStringForPaper(const id &paper) const override {
        return NSString::stringWithUTF8String(kr_cast<PMPaper>(paper.get())->mName.c_str());
    }
    std::vector<std::shared_ptr<BookPrinterPreset>> printerPresets() const override { return {}; }
    NSRect imageableAreaForPaperOfSize(NSSize size) const override {
        return NSMakeRect(9, 9, size.width - 18, size.height - 18);
    }

private:
    const char *mName;
    bool mDefault;
    std::vector<Paper> mPapers;
    Ref<PMPrinter> mPrinter = makeRef<PMPrinter>();
};

class FakePrinters : public BookPrinters {
public:
    std::vector<std::shared_ptr<BookPrinter>> userPrinterList() override { return printers; }
    std::shared_ptr<BookPrinter> genericPrinter() override { return generic; }
    id paperWithName(const Ref<NSString> &name, const id &) override {
        asked.push_back(name ? name->UTF8String() : "(nil)");
        return PMPaper::paper("asked", name ? name->UTF8String() : "", 1, 1, {});
    }
    std::vector<std::shared_ptr<BookPrinter>> printers;
    std::shared_ptr<BookPrinter> generic = std::make_shared<FakePrinter>("Generic", false, std::vector<Paper>{});
    std::vector<std::string> asked;
};

}  // namespace booktest
