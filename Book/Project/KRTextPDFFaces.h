// The faces of a project's text PDF, drawn over the pages' pictures from
// the system's own font files.
//
// The text PDF embeds subsets of its faces. Drawn into a product file, a
// subset would be subset again, and some faces' subsets cannot be: the
// product file would then carry a stand-in face of a generated name
// ("CairoFont-0-0") instead of the face itself. So each latin font of the
// text PDF (a simple font of a CFF face in the Windows Latin encoding, whose
// codes are the characters themselves and name their glyphs) gets the whole
// face in place of its subset when the system has the face's OpenType file
// (by its PostScript name): drawn, it is read from that face, and the
// product file embeds a subset of the face under the face's own name. Other
// fonts keep theirs.
#pragma once

#include <string>

// The PDF with each such font's embedded file replaced by the face's file
// `faceFile` names for its PostScript name (empty: none), as an update
// appended to the PDF (its own bytes stay as they were). A PDF that cannot
// be read as one with a cross-reference table comes back as it was.
std::string KRTextPDFWithInstalledFaces(std::string pdf, std::string (*faceFile)(const std::string &postScriptName));
