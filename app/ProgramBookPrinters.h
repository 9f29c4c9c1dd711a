// The print project editor's printers: the printing manager's printers,
// presets and papers as the editor lists them.
#pragma once

#include "Book/Editor/BookHosts.h"

class ProgramBookPrinters : public BookPrinters {
public:
    std::shared_ptr<BookPrinter> printerWithName(const Ref<NSString> &name) override;
    std::vector<std::shared_ptr<BookPrinter>> userPrinterList() override;
    std::shared_ptr<BookPrinter> genericPrinter() override;
    Ref<NSString> userDefaultPaper() override;
    id paperWithName(const Ref<NSString> &name, const id &printer) override;
};
