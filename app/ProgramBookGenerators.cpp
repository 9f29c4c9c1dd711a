#include "app/ProgramBookGenerators.h"

#include "Print/KRBookGenerator.h"

namespace {

class ProductGenerator : public BookGenerator {
public:
    explicit ProductGenerator(Ref<KRBookGenerator> generator) : mGenerator(std::move(generator)) {}
    bool generateJPEGWithPath(const Ref<NSString> &path, int dpi, NSInteger pageIndex, bool includeText,
                              bool forProduction) override
    {
        return mGenerator->generateJPEGWithPath(path, float(dpi), int32_t(pageIndex), includeText, forProduction);
    }
    void setProgressController(const id &progress) override
    {
        mGenerator->setProgressController(kr_cast<ProgressController>(progress).get());
    }
    void disableFingerprinting(bool flag) override { mGenerator->disableFingerprinting(flag); }
    bool generateProductFileWithPath(const Ref<NSString> &path, int dpi) override
    {
        return mGenerator->generateProductFileWithPath(path, float(dpi));
    }
    bool generatePrintFileWithPath(const Ref<NSString> &path, int dpi) override
    {
        return mGenerator->generatePrintFileWithPath(path, float(dpi));
    }
    bool generatePreviewFileWithPath(const Ref<NSString> &path, int dpi) override
    {
        return mGenerator->generatePreviewFileWithPath(path, float(dpi));
    }

private:
    Ref<KRBookGenerator> mGenerator;
};

}  // namespace

std::unique_ptr<BookGenerator> ProgramBookGenerators::generatorForProductType(const Ref<NSString> &productType,
                                                                              KRBook *book)
{
    Ref<KRBookGenerator> generator = KRBookGenerator::generatorForProductType(productType, book);
    return generator ? std::make_unique<ProductGenerator>(std::move(generator)) : nullptr;
}
