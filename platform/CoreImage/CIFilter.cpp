#include "platform/CoreImage/CIFilter.h"

#include "platform/CoreImage/CIKernel.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

KR_DEFINE_CLASS(CIFilter, NSObject)

namespace {

struct Registration {
    CIFilter::Constructor constructor;
    Ref<NSDictionary> attributes;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, Registration> byName;
};

Registry& registry() {
    static Registry* r = new Registry;  // lives as long as the filters made from it
    return *r;
}

} // namespace

namespace kr::ci {

void registerStandardFilters();  // CIStandardFilters.cpp

id Inputs::value(const char* key) const { return mValues->objectForKey(NSString::stringWithUTF8String(key)); }

double Inputs::number(const char* key, double fallback) const {
    auto n = kr_cast<NSNumber>(value(key));
    double v = n ? n->doubleValue() : fallback;
    return std::isfinite(v) ? v : fallback;
}

Ref<CIVector> Inputs::vector(const char* key) const { return kr_cast<CIVector>(value(key)); }

Ref<CIColor> Inputs::colour(const char* key) const { return kr_cast<CIColor>(value(key)); }

NodeRef Inputs::image(const char* key) const {
    auto image = kr_cast<CIImage>(value(key));
    return image ? image->recipe() : nullptr;
}

CGAffineTransform Inputs::transform(const char* key) const {
    auto t = kr_cast<NSAffineTransform>(value(key));
    return t ? t->cgTransform() : CGAffineTransformIdentity;
}

NodeRef perPixelStep(const Inputs& in, PixelFunction f) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    Box extent = image->extent;
    return makePixel(std::move(image), {}, extent, std::move(f));
}

NodeRef perPixelStep(const Inputs& in, StraightFunction f) {
    NodeRef image = in.image("inputImage");
    if (!image) return nullptr;
    Box extent = image->extent;
    return makeStraightPixel(std::move(image), extent, std::move(f.f));
}

void registerBuiltFilter(const char* name, std::vector<InputSpec> inputs, Builder builder) {
    auto attributes = NSMutableDictionary::dictionary();
    Ref<NSString> filterName = NSString::stringWithUTF8String(name);
    attributes->setObject(filterName, kCIAttributeFilterName);
    for (const InputSpec& in : inputs) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSString::stringWithUTF8String(in.className), kCIAttributeClass);
        if (in.defaultValue) entry->setObject(in.defaultValue, kCIAttributeDefault);
        attributes->setObject(entry, NSString::stringWithUTF8String(in.key));
    }
    CIFilter::registerFilterName(
        filterName,
        [builder](const Ref<NSString>& n) {
            auto f = makeRef<CIFilter>();
            f->setName(n);
            f->setBuilder(builder);
            return f;
        },
        attributes);
}

} // namespace kr::ci

void CIFilter::registerFilterName(const Ref<NSString>& name, Constructor constructor,
                                  const Ref<NSDictionary>& classAttributes) {
    if (!name || !constructor) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.byName.try_emplace(name->UTF8String(), Registration{std::move(constructor), classAttributes});
}

namespace {

const Registration* find(const Ref<NSString>& name) {
    static std::once_flag once;
    std::call_once(once, kr::ci::registerStandardFilters);
    if (!name) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.byName.find(name->UTF8String());
    return it == r.byName.end() ? nullptr : &it->second;  // entries are never removed
}

} // namespace

Ref<CIFilter> CIFilter::filterWithName(const Ref<NSString>& name) {
    const Registration* reg = find(name);
    if (!reg) return nullptr;
    Ref<CIFilter> f = reg->constructor(name);
    if (f && !f->mName) f->mName = name;
    return f;
}

Ref<NSDictionary> CIFilter::attributesForFilterName(const Ref<NSString>& name) {
    const Registration* reg = find(name);
    return reg ? reg->attributes : nullptr;
}

Ref<NSArray> CIFilter::inputKeys() const {
    auto keys = NSMutableArray::array();
    Ref<NSDictionary> a = attributes();
    Ref<NSArray> all = a ? a->allKeys() : NSArray::array();
    for (const id& key : *all)
            if (auto k = kr_cast<NSString>(key); k && k->hasPrefix("input"_ns)) keys->addObject(k);
    return keys->sortedArrayUsingSelector(SEL("compare:"));
}

Ref<NSArray> CIFilter::outputKeys() const { return NSArray::arrayWithObjects(Ref<NSString>(kCIOutputImageKey)); }

void CIFilter::setDefaults() {
    Ref<NSDictionary> a = attributes();
    if (!a) return;
    Ref<NSArray> keys = inputKeys();
    for (const id& key : *keys) {
        auto entry = kr_cast<NSDictionary>(a->objectForKey(key));
        if (id value = entry ? entry->objectForKey(kCIAttributeDefault) : nullptr)
            setValue(value, kr_cast<NSString>(key));
    }
}

void CIFilter::setValue(const id& value, const Ref<NSString>& key) {
    if (!key || key->isEqual(Ref<NSString>(kCIOutputImageKey))) return;
    if (value)
        mInputs->setObject(value->copy(), key);
    else
        mInputs->removeObjectForKey(key);
}

id CIFilter::valueForKey(const Ref<NSString>& key) const {
    if (key && key->isEqual(Ref<NSString>(kCIOutputImageKey))) return outputImage();
    return mInputs->objectForKey(key);
}

Ref<CIImage> CIFilter::outputImage() const {
    if (!mBuilder) return nullptr;
    kr::ci::NodeRef recipe = mBuilder(kr::ci::Inputs(mInputs));
    return recipe ? CIImage::imageWithRecipe(std::move(recipe)) : nullptr;
}

id CIFilter::copyWithZone(void*) const {
    Ref<CIFilter> f = filterWithName(mName);
    if (!f) return nullptr;
    Ref<NSArray> keys = mInputs->allKeys();
    for (const id& key : *keys) f->setValue(mInputs->objectForKey(key), kr_cast<NSString>(key));
    return f;
}
