// The generator class of each product type, in the order the types are matched.
#include "Print/KRBookGenerator.h"
#include "Print/KRHardcoverBookGenerator.h"
#include "Print/KRProductGenerators.h"

namespace {

struct ProductGenerator {
    const char *productType;
    Ref<KRBookGenerator> (*make)();
};

template <class G>
Ref<KRBookGenerator> make() {
    return makeRef<G>();
}

constexpr ProductGenerator kGenerators[] = {
    {"HardcoverBook", make<KRHardcoverBookGenerator>},
    {"ExtraLargeHardcoverBook", make<KRJumboHardcoverBookGenerator>},
    {"LargeSoftcoverBook", make<KRLargeBookGenerator>},
    {"MediumSoftcoverBook", make<KRMediumBookGenerator>},
    {"SmallSoftcoverBook", make<KRSmallBookGenerator>},
    {"WallCalendar", make<KRWallCalendarGenerator>},
    {"SimpleSheet", make<KRPhotoPrintGenerator>},
    {"FoldedGreetingCard", make<KRFoldedGreetingCardGenerator>},
    {"Postcard", make<KRPostcardGenerator>},
};

}  // namespace

Ref<KRBookGenerator> KRBookGenerator::generatorForProductType(const Ref<NSString> &productType, KRBook *book) {
    if (!productType) return nullptr;
    for (const ProductGenerator &entry : kGenerators)
        if (productType->isEqualToString(NSString::stringWithUTF8String(entry.productType))) {
            Ref<KRBookGenerator> generator = entry.make();
            generator->setBook(book);
            return generator;
        }
    return nullptr;
}
