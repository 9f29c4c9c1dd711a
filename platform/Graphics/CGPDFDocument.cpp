// Reading PDF documents and drawing their pages, through poppler.
#include "platform/Graphics/CGInternal.h"

#include <poppler.h>

#include <vector>

struct CGPDFPage {
    PopplerPage* page = nullptr;
    CGSize size{0, 0};
};

struct CGPDFDocument : CGObject {
    PopplerDocument* document = nullptr;
    std::vector<CGPDFPage> pages;
    ~CGPDFDocument() override {
        std::lock_guard<std::recursive_mutex> hold(krTextLock());
        for (CGPDFPage& p : pages)
            if (p.page) g_object_unref(p.page);
        if (document) g_object_unref(document);
    }
};

namespace {

CGPDFDocumentRef wrap(PopplerDocument* doc) {
    if (!doc) return nullptr;
    auto* d = new CGPDFDocument;
    d->document = doc;
    int n = poppler_document_get_n_pages(doc);
    d->pages.resize(n > 0 ? size_t(n) : 0);
    for (int i = 0; i < n; ++i) {
        PopplerPage* page = poppler_document_get_page(doc, i);
        d->pages[size_t(i)].page = page;
        if (page) {
            double w = 0, h = 0;
            poppler_page_get_size(page, &w, &h);
            d->pages[size_t(i)].size = CGSizeMake(CGFloat(w), CGFloat(h));
        }
    }
    return d;
}

}  // namespace

CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider) {
    if (!provider || !provider->bytes || provider->length == 0 || provider->length > 0x7fffffff) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(krTextLock());
    GBytes* bytes = g_bytes_new(provider->bytes, provider->length);
    GError* error = nullptr;
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, &error);
    g_bytes_unref(bytes);
    if (error) g_error_free(error);
    return wrap(doc);
}

CGPDFDocumentRef KRPDFDocumentCreateWithPath(const char* path) {
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path);
    CGPDFDocumentRef doc = CGPDFDocumentCreateWithProvider(provider);
    CGDataProviderRelease(provider);
    return doc;
}

CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef d) { return krRetain(d); }
void CGPDFDocumentRelease(CGPDFDocumentRef d) { krRelease(d); }
size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef d) { return d ? d->pages.size() : 0; }

CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef d, size_t n) {
    if (!d || n == 0 || n > d->pages.size() || !d->pages[n - 1].page) return nullptr;
    return &d->pages[n - 1];
}

CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox) {
    return page ? CGRectMake(0, 0, page->size.width, page->size.height) : CGRectZero;
}

namespace {

void renderPage(cairo_t* cr, void* info) {
    auto* page = static_cast<CGPDFPage*>(info);
    cairo_save(cr);
    cairo_translate(cr, 0, page->size.height);
    cairo_scale(cr, 1, -1);
    poppler_page_render(page->page, cr);
    cairo_restore(cr);
}

}  // namespace

void CGContextDrawPDFPage(CGContextRef context, CGPDFPageRef page) {
    if (!context || !page || !page->page) return;
    std::lock_guard<std::recursive_mutex> hold(krTextLock());
    KRContextDraw(context, renderPage, page);
}
