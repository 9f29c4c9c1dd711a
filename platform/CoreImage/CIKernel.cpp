#include "platform/CoreImage/CIKernel.h"

#include <map>
#include <mutex>
#include <regex>

KR_DEFINE_CLASS(CIKernel, NSObject)
KR_DEFINE_CLASS(CISampler, NSObject)

namespace {

struct Kernels {
    std::mutex lock;
    std::map<std::string, KRKernelFunction> byName;
};

Kernels& kernels() {
    static Kernels* k = new Kernels;
    return *k;
}

// The numbers of a number, vector or colour argument; false for other objects.
bool numbersOf(const id& object, std::vector<double>& out) {
    if (auto n = kr_cast<NSNumber>(object)) {
        out = {n->doubleValue()};
    } else if (auto v = kr_cast<CIVector>(object)) {
        for (size_t i = 0; i < v->count(); ++i) out.push_back(v->valueAtIndex(i));
    } else if (auto c = kr_cast<CIColor>(object)) {
        out = {c->red(), c->green(), c->blue(), c->alpha()};
    } else {
        return false;
    }
    return true;
}

} // namespace

void KRRegisterKernel(const char* name, KRKernelFunction function) {
    Kernels& k = kernels();
    std::lock_guard<std::mutex> hold(k.lock);
    k.byName.try_emplace(name, std::move(function));
}

Ref<NSArray> CIKernel::kernelsWithString(const Ref<NSString>& text) {
    auto result = NSMutableArray::array();
    if (!text) return result;
    std::string source = text->UTF8String();
    static const std::regex declaration(R"(\bkernel\s+\w+\s+(\w+)\s*\()");
    Kernels& k = kernels();
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        std::string name = (*it)[1].str();
        std::lock_guard<std::mutex> hold(k.lock);
        auto found = k.byName.find(name);
        if (found == k.byName.end()) continue;
        auto kernel = makeRef<CIKernel>();
        kernel->mName = name;
        kernel->mFunction = found->second;
        result->addObject(kernel);
    }
    return result;
}

kr::ci::NodeRef CIKernel::step(const kr::ci::Box& domain, const Ref<NSArray>& arguments) const {
    std::vector<kr::ci::NodeRef> samplers;
    std::vector<KRKernelArgument> values;
    if (arguments) {
        for (const id& object : *arguments) {
            KRKernelArgument argument;
            if (auto s = kr_cast<CISampler>(object)) {
                argument.sampler = int(samplers.size());
                samplers.push_back(s->image() ? s->image()->recipe() : kr::ci::makeEmpty());
            } else if (!numbersOf(object, argument.values)) {
                return nullptr;
            }
            values.push_back(std::move(argument));
        }
    }
    KRKernelFunction f = mFunction;
    return kr::ci::makeGenerator(std::move(samplers), domain,
                                 [f, values](float* rgba, const float* const* others, int n, kr::ci::Span at) {
                                     f(rgba, others, n, at, values);
                                 });
}

Ref<CISampler> CISampler::samplerWithImage(const Ref<CIImage>& image) {
    if (!image) return nullptr;
    auto s = makeRef<CISampler>();
    s->mImage = image;
    return s;
}

Ref<CIImage> CIFilter::apply(const Ref<CIKernel>& kernel, const Ref<NSArray>& arguments,
                             const Ref<NSDictionary>& options) const {
    if (!kernel) return nullptr;
    id definition = options ? options->objectForKey(kCIApplyOptionDefinition) : nullptr;
    kr::ci::Box domain = kr::ci::Box::everywhere();
    if (auto v = kr_cast<CIVector>(definition))
        domain = kr::ci::Box::of(v->CGRectValue());
    else if (auto s = kr_cast<CISampler>(definition))
        domain = kr::ci::Box::of(s->definition());
    kr::ci::NodeRef step = kernel->step(domain, arguments);
    return step ? CIImage::imageWithRecipe(std::move(step)) : nullptr;
}
