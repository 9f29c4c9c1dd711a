// Draws the styles of the themed shows: slideshow-content <styles.json> <output folder>.
// Each style of the description gets "<output>/<id>/Style.plist" (its
// parameters and the names of its art), "Background.png" (the paper behind
// the slides: a vertical gradient between two colours, seeded grain and
// optional ruled lines) and, when it has a mat, "Mat.png" (a swatch of mat
// board, a colour with seeded grain, stretched around each photo). The art is
// drawn from the description alone. A file whose bytes are already right is
// not rewritten.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRPixelBuffer.h"
#include "tools/common/GeneratedFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using generated::Colour;
using generated::colourOf;
using generated::drawGradient;
using generated::settle;
using generated::temporaryFor;

Ref<NSArray> colourArray(const json &v) {
    const Colour c = colourOf(v);
    Ref<NSMutableArray> array = NSMutableArray::array();
    for (CGFloat part : {c.r, c.g, c.b, c.a}) array->addObject(NSNumber::numberWithDouble(double(part)));
    return array;
}

// ---- Art

void addNoise(CGContextRef c, const json &noise, size_t w, size_t h) { generated::addNoise(c, noise, w, h, 0.0); }

// Ruled lines across the paper, `spacing` pixels apart from the top.
void drawLines(CGContextRef c, const json &lines, double w, double h) {
    const Colour colour = colourOf(lines.at("colour"));
    const double spacing = std::max(2.0, lines.at("spacing").get<double>());
    const double width = lines.value("width", 1.0);
    CGContextSetRGBFillColor(c, colour.r, colour.g, colour.b, colour.a);
    for (double y = h - spacing; y > 0; y -= spacing)
        CGContextFillRect(c, CGRectMake(0, CGFloat(y), CGFloat(w), CGFloat(width)));
}

bool writeArt(CGContextRef c, const std::string &path) {
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    const std::string temp = temporaryFor(path);
    const bool ok = image && KRImageWritePNGFile(image, temp.c_str());
    CGImageRelease(image);
    return ok && settle(temp, path);
}

// A layer of art: its size, a gradient (or one colour), grain and ruled lines.
bool drawArt(const json &art, const std::string &path) {
    const auto size = KRCheckedPixelBufferSize(art.at("width").get<double>(), art.at("height").get<double>(), 4);
    if (!size) return false;  // a description too large to draw
    CGContextRef c = KRCreateCheckedBitmapContext(double(size->width), double(size->height));
    if (!c) return false;
    const json &top = art.contains("colour") ? art.at("colour") : art.at("top");
    const json &bottom = art.contains("colour") ? art.at("colour") : art.at("bottom");
    drawGradient(c, colourOf(top), colourOf(bottom), double(size->height));
    if (art.contains("noise")) addNoise(c, art.at("noise"), size->width, size->height);
    if (art.contains("lines")) drawLines(c, art.at("lines"), double(size->width), double(size->height));
    return writeArt(c, path);
}

// ---- One style

Ref<NSDictionary> parametersOf(const json &style) {
    Ref<NSMutableDictionary> p = NSMutableDictionary::dictionary();
    auto number = [&p](double value, const char *key) {
        p->setObject(NSNumber::numberWithDouble(value), NSString::stringWithUTF8String(key));
    };
    p->setObject(NSString::stringWithUTF8String(style.at("id").get<std::string>()), "StyleID"_ns);
    p->setObject("Background.png"_ns, "Background"_ns);
    if (style.contains("matArt")) p->setObject("Mat.png"_ns, "Mat"_ns);
    p->setObject(NSString::stringWithUTF8String(style.value("transition", std::string("Dissolve/Default"))),
                 "Transition"_ns);
    number(style.value("margin", 0.0), "Margin");
    number(style.value("mat", 0.0), "MatWidth");
    number(style.value("border", 0.0), "BorderWidth");
    if (style.contains("captionHeight")) number(style.at("captionHeight").get<double>(), "CaptionHeight");
    if (style.contains("borderColour")) p->setObject(colourArray(style.at("borderColour")), "BorderColour"_ns);
    if (style.contains("moves")) {
        Ref<NSMutableArray> moves = NSMutableArray::array();
        for (const json &move : style.at("moves")) {
            Ref<NSMutableArray> numbers = NSMutableArray::array();
            for (const json &n : move) numbers->addObject(NSNumber::numberWithDouble(n.get<double>()));
            moves->addObject(numbers);
        }
        p->setObject(moves, "Moves"_ns);
    }
    if (style.contains("panels")) {
        const json &panels = style.at("panels");
        p->setObject(NSNumber::numberWithInt(panels.at("count").get<int>()), "Panels"_ns);
        number(panels.value("gap", 0.0), "PanelGap");
        p->setObject(NSString::stringWithUTF8String(panels.value("direction", std::string("columns"))),
                     "PanelDirection"_ns);
    }
    return p;
}

bool writeStyle(const json &style, const std::string &output) {
    const std::string folder = output + "/" + style.at("id").get<std::string>();
    fs::create_directories(folder);
    const std::string plist = folder + "/Style.plist", temp = temporaryFor(plist);
    bool ok = parametersOf(style)->writeToFile(NSString::stringWithUTF8String(temp), false) && settle(temp, plist);
    ok = ok && drawArt(style.at("background"), folder + "/Background.png");
    if (style.contains("matArt")) ok = ok && drawArt(style.at("matArt"), folder + "/Mat.png");
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: slideshow-content <styles.json> <output folder>\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        const json description = json::parse(in);
        for (const json &style : description.at("styles"))
            if (!writeStyle(style, argv[2])) {
                std::fprintf(stderr, "slideshow-content: cannot write the style %s into %s\n",
                             style.at("id").get<std::string>().c_str(), argv[2]);
                return 1;
            }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "slideshow-content: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
