#include "Location/SAXReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>

namespace {

struct Context {
    SAXHandler *handler;
    xmlParserCtxtPtr parser;
};

void stopIfAsked(Context *c) {
    if (c->handler->stop) xmlStopParser(c->parser);
}

void onStart(void *context, const xmlChar *name, const xmlChar **attributes) {
    auto *c = static_cast<Context *>(context);
    auto dict = NSMutableDictionary::dictionary();
    for (const xmlChar **a = attributes; a && a[0]; a += 2)
        dict->setObject(NSString::stringWithUTF8String(reinterpret_cast<const char *>(a[1] ? a[1] : BAD_CAST "")),
                        NSString::stringWithUTF8String(reinterpret_cast<const char *>(a[0])));
    c->handler->startElement(reinterpret_cast<const char *>(name), dict);
    stopIfAsked(c);
}

void onEnd(void *context, const xmlChar *name) {
    auto *c = static_cast<Context *>(context);
    c->handler->endElement(reinterpret_cast<const char *>(name));
    stopIfAsked(c);
}

void onCharacters(void *context, const xmlChar *text, int length) {
    auto *c = static_cast<Context *>(context);
    c->handler->characters(reinterpret_cast<const char *>(text), size_t(std::max(length, 0)));
    stopIfAsked(c);
}

}  // namespace

bool SAXParse(const void *bytes, size_t length, SAXHandler &handler) {
    if (!bytes || length == 0 || length > size_t(INT_MAX)) return false;
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(static_cast<const char *>(bytes), int(length));
    if (!parser) return false;
    xmlSAXHandler sax{};  // SAX1 events; no entity or DTD handlers, so nothing outside is read
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onCharacters;
    xmlFree(parser->sax);
    parser->sax = static_cast<xmlSAXHandler *>(xmlMalloc(sizeof(xmlSAXHandler)));
    *parser->sax = sax;
    Context context{&handler, parser};
    parser->userData = &context;
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    bool wellFormed = xmlParseDocument(parser) == 0 && parser->wellFormed;
    xmlFreeParserCtxt(parser);  // frees our handler copy too
    return wellFormed;
}
