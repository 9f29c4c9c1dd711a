// NSFontManager over the text layer's list of installed faces.
#include "platform/AppKit/NSFontManager.h"

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRText.h"

#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

KR_DEFINE_CLASS(NSFontManager, NSObject)

namespace {

// fontconfig's weights against the 0-15 scale, in order.
struct WeightStep {
    int fontconfig, scale;
};
constexpr WeightStep kWeights[] = {{0, 2},   {40, 3},  {50, 4},  {80, 5},  {100, 6},
                                   {180, 8}, {200, 9}, {205, 10}, {210, 11}, {215, 12}};

int scaleWeight(int fontconfig) {
    int scale = kWeights[0].scale;
    for (const WeightStep &w : kWeights)
        if (fontconfig >= w.fontconfig) scale = w.scale;
    return scale;
}

unsigned traitsOf(const KRInstalledFace &f) {
    return (f.italic ? NSItalicFontMask : 0u) | (scaleWeight(f.weight) >= 9 ? NSBoldFontMask : 0u);
}

Ref<NSString> str(const std::string &s) { return NSString::stringWithUTF8String(s); }

// The installed faces, each once: a face installed in several formats (a
// Type 1 and an OpenType file of one PostScript name) is listed by its first.
std::vector<const KRInstalledFace *> distinctFaces() {
    std::vector<const KRInstalledFace *> faces;
    std::set<std::string> seen;
    for (const KRInstalledFace &f : KRInstalledFontFaces())
        if (seen.insert(f.postScriptName).second) faces.push_back(&f);
    return faces;
}

}  // namespace

NSFontManager *NSFontManager::sharedFontManager() {
    static NSFontManager *shared = [] {
        auto *m = new NSFontManager;
        m->retain();
        return m;
    }();
    return shared;
}

Ref<NSArray> NSFontManager::availableFontFamilies() const {
    auto families = NSMutableArray::array();
    std::string last;
    for (const KRInstalledFace &f : KRInstalledFontFaces()) {
        if (f.family == last) continue;
        last = f.family;
        families->addObject(str(f.family));
    }
    return families;
}

Ref<NSArray> NSFontManager::availableFonts() const {
    auto fonts = NSMutableArray::array();
    for (const KRInstalledFace *f : distinctFaces()) fonts->addObject(str(f->postScriptName));
    return fonts;
}

Ref<NSArray> NSFontManager::availableMembersOfFontFamily(const Ref<NSString> &family) const {
    if (!family) return nullptr;
    auto members = NSMutableArray::array();
    for (const KRInstalledFace *f : distinctFaces())
        if (f->family == family->UTF8String())
            members->addObject(NSArray::arrayWithObjects(str(f->postScriptName), str(f->style),
                                                         NSNumber::numberWithInt(scaleWeight(f->weight)),
                                                         NSNumber::numberWithUnsignedInt(traitsOf(*f))));
    return members->count() ? Ref<NSArray>(members) : nullptr;
}

Ref<NSString> NSFontManager::localizedNameForFamily(const Ref<NSString> &family, const Ref<NSString> &face) const {
    return face && face->length() ? face : family;
}

Ref<NSFont> NSFontManager::fontWithFamily(const Ref<NSString> &family, unsigned traits, int weight, CGFloat size) const {
    if (!family) return nullptr;
    const KRInstalledFace *best = nullptr;
    int distance = std::numeric_limits<int>::max();
    unsigned wanted = traits & (NSItalicFontMask | NSBoldFontMask);
    for (const KRInstalledFace &f : KRInstalledFontFaces()) {
        if (f.family != family->UTF8String() || (traitsOf(f) & wanted) != wanted) continue;
        int d = std::abs(scaleWeight(f.weight) - weight);
        if (d < distance) best = &f, distance = d;
    }
    return best ? NSFont::fontWithName(str(best->postScriptName), size) : nullptr;
}
