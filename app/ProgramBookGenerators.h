// The print project editor's file generators: the print-product generator
// of the project's product type (books, calendars, cards, postcards and
// photo prints) behind the editor's generator interface.
#pragma once

#include "Book/Editor/BookHosts.h"

class ProgramBookGenerators : public BookGenerators {
public:
    std::unique_ptr<BookGenerator> generatorForProductType(const Ref<NSString> &productType, KRBook *book) override;
};
