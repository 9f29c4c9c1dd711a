#!/usr/bin/env python3
"""control-art's book art, read by outside readers: the inside-cover images
beside a flap's thumbnail (identify: PNG files, found by the ".tiff" names,
at the thumbnail mask's 128 x 96), and the maker's four logos as one-page PDF
files of the shared theme art's sizes (pdfinfo), whose pages (pdftoppm) show
the picture the theme art's TIFF forms show (pdftocairo, ImageMagick); a second run
leaves every file as it was.

Environment: KR_CONTROL_ART (the tool), KR_SOURCE_DIR, KR_SHARED_ART (the
build's "Shared" theme art folder).
"""

import os
import shutil
import subprocess
import sys
import tempfile

THUMBS = [("book-hardcoverLarge_inside-thumb", 128, 96), ("book-hardcoverLarge_inside_branded-thumb", 128, 96)]
LOGOS = [("logo-zenta-gray", 44, 53), ("logo-zenta-white", 44, 53),
         ("logo-makrovane-gray", 102, 13), ("logo-makrovane-white", 102, 13)]

problems = []


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=60).stdout


def expect(what, want, got):
    if want != got:
        problems.append("%s: expected %r, got %r" % (what, want, got))


def mean_on(background, image):
    """The mean grey of an image laid over a plain background, 0 to 1."""
    return float(run("convert", image, "-background", background, "-flatten", "-colorspace", "gray",
                     "-format", "%[fx:mean]", "info:"))


def sums(folder):
    return {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, n))}


def main():
    tool, source, shared = os.environ["KR_CONTROL_ART"], os.environ["KR_SOURCE_DIR"], os.environ["KR_SHARED_ART"]
    with tempfile.TemporaryDirectory(prefix="control-art-test-") as folder:
        os.makedirs(os.path.join(folder, "themes"))
        shutil.copy(os.path.join(source, "resources", "themes", "Shared.json"), os.path.join(folder, "themes"))
        run(tool, folder)
        for name, w, h in THUMBS:
            path = os.path.join(folder, name + ".png")
            expect(name, "PNG %dx%d" % (w, h), run("identify", "-format", "%m %wx%h", path) if os.path.exists(path)
                   else "missing")
        for name, w, h in LOGOS:
            path = os.path.join(folder, name + ".pdf")
            if not os.path.exists(path):
                problems.append("%s.pdf missing" % name)
                continue
            info = run("pdfinfo", path)
            expect(name + " pages", True, "Pages:           1\n" in info)
            expect(name + " page size", True, "Page size:       %d x %d pts" % (w, h) in info)
            # The page at 72 dpi on a clear background against the TIFF
            # theme art of the same description, both over the colour the
            # logo is not.
            background = "black" if name.endswith("white") else "white"
            page = os.path.join(folder, name)
            run("pdftocairo", "-r", "72", "-transp", "-singlefile", "-png", path, page)
            vector = mean_on(background, page + ".png")
            raster = mean_on(background, os.path.join(shared, "Swatches", name + ".tiff"))
            if abs(vector - raster) > 0.03:
                problems.append("%s: the PDF page's mean grey %.3f, the TIFF art's %.3f" % (name, vector, raster))
            os.remove(page + ".png")
        before = sums(folder)
        run(tool, folder)
        expect("files after a second run", sorted(before), sorted(sums(folder)))
        for n, data in sums(folder).items():
            if before.get(n) != data:
                problems.append("%s rewritten with other bytes by a second run" % n)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
