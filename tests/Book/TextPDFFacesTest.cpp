// A text PDF's latin fonts get their faces' whole files in place of their
// subsets, as an update appended to the PDF: read back here from the bytes
// (the update's cross-reference entry points at the new object) and by
// poppler (pdffonts reads the file through the update and lists every
// font); a CID font, a font whose face is not installed and a PDF without a
// cross-reference table are left as they were.
#include "Book/Project/KRTextPDFFaces.h"
#include "BookElementFakes.h"

#include "tests/fixtures/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A PDF laid out as the text PDF's writer lays it out: a latin font (a
// simple CFF font in the Windows Latin encoding, object 4, its file object
// 6) and a CID font (objects 7 and 8, its file object 10), each with its
// descriptor and an embedded file of a few bytes, one page showing both.
std::string textPDF() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 100 ] /Contents 11 0 R\n"
        "   /Resources << /Font << /f-0-0 4 0 R /f-1-0 7 0 R >> >> >>",
        "<< /Type /Font\n   /Subtype /Type1\n   /BaseFont /ABCDEF+C059-Roman\n   /FirstChar 72\n   /LastChar 72\n"
        "   /FontDescriptor 5 0 R\n   /Encoding /WinAnsiEncoding\n   /Widths [ 700 ]\n>>",
        "<< /Type /FontDescriptor\n   /FontName /ABCDEF+C059-Roman\n   /Flags 4\n   /FontBBox [ 0 0 1000 1000 ]\n"
        "   /ItalicAngle 0\n   /Ascent 800\n   /Descent -200\n   /CapHeight 700\n   /StemV 80\n   /FontFile3 6 0 R\n>>",
        "<< /Subtype /Type1C /Length 4 >>\nstream\nSUBS\nendstream",
        "<< /Type /Font\n   /Subtype /Type0\n   /BaseFont /GHIJKL+C059-Italic\n   /Encoding /Identity-H\n"
        "   /DescendantFonts [ 8 0 R]\n>>",
        "<< /Type /Font\n   /Subtype /CIDFontType0\n   /BaseFont /GHIJKL+C059-Italic\n"
        "   /CIDSystemInfo\n   << /Registry (Adobe)\n      /Ordering (Identity)\n      /Supplement 0\n   >>\n"
        "   /FontDescriptor 9 0 R\n   /W [0 [ 500 ]]\n>>",
        "<< /Type /FontDescriptor\n   /FontName /GHIJKL+C059-Italic\n   /Flags 4\n   /FontBBox [ 0 0 1000 1000 ]\n"
        "   /ItalicAngle 0\n   /Ascent 800\n   /Descent -200\n   /CapHeight 700\n   /StemV 80\n   /FontFile3 10 0 R\n>>",
        "<< /Subtype /CIDFontType0C /Length 4 >>\nstream\nCIDS\nendstream",
        "<< /Length 47 >>\nstream\nBT /f-0-0 12 Tf 10 50 Td (H) Tj /f-1-0 12 Tf ET\nendstream",
    };
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}

// The face files the stub answers with: C059-Roman's is a file of its own.
std::string gFaceFile;
std::string stubFaceFile(const std::string &postScriptName) {
    return postScriptName == "C059-Roman" || postScriptName == "C059-Italic" ? gFaceFile : "";
}
std::string noFaceFile(const std::string &) { return ""; }

TEST(TextPDFFaces, ALatinFontGetsItsWholeFaceInAnUpdateAndTheOthersKeepTheirs) {
    gFaceFile = book_test::scratchFolder() + "/face.otf";
    std::ofstream(gFaceFile, std::ios::binary) << "WHOLE FACE";
    const std::string pdf = textPDF();
    const std::string out = KRTextPDFWithInstalledFaces(pdf, stubFaceFile);
    ASSERT_GT(out.size(), pdf.size());
    EXPECT_EQ(out.substr(0, pdf.size()), pdf) << "the PDF's own bytes stay";
    const std::string update = out.substr(pdf.size());
    const std::string object = "6 0 obj\n<< /Subtype /OpenType /Length 10 >>\nstream\nWHOLE FACE\nendstream\nendobj\n";
    ASSERT_NE(update.find(object), std::string::npos) << update;
    EXPECT_EQ(update.find("10 0 obj"), std::string::npos) << "the CID font's file stays";
    // The update's table: one entry, object 6 at the offset of its object.
    const size_t xref = update.find("xref\n6 1\n");
    ASSERT_NE(xref, std::string::npos) << update;
    const size_t offset = std::stoul(update.substr(xref + 9, 10));
    EXPECT_EQ(out.compare(offset, object.size(), object), 0);
    EXPECT_NE(update.find("/Size 12 /Root 1 0 R /Prev " + std::to_string(pdf.find("xref\n0 12"))), std::string::npos)
        << update;
    const size_t start = out.rfind("startxref\n");
    EXPECT_EQ(out.compare(std::stoul(out.substr(start + 10)), 5, "xref\n"), 0);
    // Poppler reads the file through its update: the latin font's file is
    // now an OpenType one, the CID font's still the bare CFF.
    const std::string file = book_test::scratchFolder() + "/updated.pdf";
    std::ofstream(file, std::ios::binary) << out;
    const std::string fonts = krtest::commandOutput("pdffonts '" + file + "' 2>/dev/null");
    EXPECT_NE(fonts.find("ABCDEF+C059-Roman                    Type 1C (OT)"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("GHIJKL+C059-Italic                   CID Type 0C "), std::string::npos) << fonts;
}

TEST(TextPDFFaces, WithoutAnInstalledFaceOrATableThePDFStaysAsItWas) {
    const std::string pdf = textPDF();
    EXPECT_EQ(KRTextPDFWithInstalledFaces(pdf, noFaceFile), pdf);
    gFaceFile = book_test::scratchFolder() + "/missing.otf";
    std::remove(gFaceFile.c_str());
    EXPECT_EQ(KRTextPDFWithInstalledFaces(pdf, stubFaceFile), pdf) << "a face file that cannot be read";
    std::string broken = pdf;
    broken.replace(broken.rfind("startxref\n") + 10, 1, "9");  // the table's offset points elsewhere
    EXPECT_EQ(KRTextPDFWithInstalledFaces(broken, stubFaceFile), broken);
    EXPECT_EQ(KRTextPDFWithInstalledFaces("not a PDF", stubFaceFile), "not a PDF");
    EXPECT_EQ(KRTextPDFWithInstalledFaces("", stubFaceFile), "");
}

}  // namespace
