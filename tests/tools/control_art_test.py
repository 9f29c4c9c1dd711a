#!/usr/bin/env python3
"""control-art's book art, read by outside readers: the inside-cover images
beside a flap's thumbnail (identify: PNG files, found by the ".tiff" names,
at the thumbnail mask's 128 x 96), and the maker's four logos as one-page PDF
files of the shared theme art's sizes (pdfinfo), whose pages (pdftoppm) show
the picture the theme art's TIFF forms show (pdftocairo, ImageMagick); a second run
leaves every file as it was. The bottom bar's and the mode toolbars' pictures
carry their glyphs, and the heads-up controls are dark with light marks.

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


def pixel(image, x, y):
    """The grey (0 to 1) and alpha of a pixel, x right and y down."""
    grey, alpha = run("convert", image, "-format", "%%[fx:p{%d,%d}.intensity] %%[fx:p{%d,%d}.a]" % (x, y, x, y),
                      "info:").split()
    return float(grey), float(alpha)


def check_window_art(folder):
    """The library window's bottom-bar buttons carry their glyphs, dark on the
    button (30 x 22, centre 15, 11): a plus, a plus in a ring, a ring turning
    clockwise and its mirror image, four corner brackets."""
    def path(name):
        return os.path.join(folder, name + ".png")

    glyphs = {"button_addalbum": ([(15, 10), (11, 10), (15, 7)], [(11, 7), (20, 16)]),
              "button_addsmart": ([(15, 10), (15, 4), (22, 11)], [(15, 6), (11, 7)]),
              "button_rotateCW": ([(15, 6), (20, 11), (15, 16)], [(15, 11)]),
              "button_rotateCCW": ([(14, 6), (9, 11), (14, 16)], [(14, 11)]),  # the mirror image: x to 29 - x
              "Button_EnterFS": ([(9, 6), (21, 6), (9, 16), (21, 16)], [(15, 11)])}
    for name, (dark, body) in glyphs.items():
        for state in "NP":
            image = path("%s-%s" % (name, state))
            expect(image + " size", "30x22", run("identify", "-format", "%wx%h", image))
            button, _ = pixel(image, 15, 19)
            for x, y in dark:
                grey, alpha = pixel(image, x, y)
                if not (grey < 0.3 and alpha > 0.9):
                    problems.append("%s: (%d, %d) is not the dark glyph: grey %.2f alpha %.2f" % (image, x, y, grey, alpha))
            for x, y in body:
                grey, _ = pixel(image, x, y)
                if abs(grey - button) > 0.05:
                    problems.append("%s: (%d, %d) is not the button: grey %.2f, button %.2f" % (image, x, y, grey, button))
        expect(name + " corner rounded", 0.0, pixel(path(name + "-N"), 0, 0)[1])
    flop = os.path.join(folder, "flopped.png")
    run("convert", path("button_rotateCCW-N"), "-flop", flop)
    # Beyond the blending of the ring's edges (a quarter of the range).
    differing = subprocess.run(["compare", "-metric", "AE", "-fuzz", "25%", path("button_rotateCW-N"), flop, "null:"],
                               capture_output=True, text=True, timeout=60).stderr.strip()
    if not differing.isdigit() or int(differing) > 4:
        problems.append("rotate CW is not the mirrored CCW: %s pixels differ" % differing)
    os.remove(flop)


def check_glyphs(folder, names, side):
    """Pictures that are glyphs, not squares: side x side, at least a third of
    the pixels clear, no two alike."""
    def path(name):
        return os.path.join(folder, name + ".png")

    for name in names:
        image = path(name)
        expect(image + " size", "%dx%d" % (side, side), run("identify", "-format", "%wx%h", image))
        clear = float(run("convert", image, "-alpha", "extract", "-threshold", "50%", "-negate", "-format",
                          "%[fx:mean]", "info:"))
        if clear < 1 / 3:
            problems.append("%s: only %.0f%% of it is clear" % (image, clear * 100))
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            differing = subprocess.run(["compare", "-metric", "AE", path(a), path(b), "null:"], capture_output=True,
                                       text=True, timeout=60).stderr.strip().split()[0]
            if float(differing) < 20:
                problems.append("%s and %s are alike: %s pixels differ" % (a, b, differing))


TOOLBAR = ["tools_edit", "tools_showhide_hide", "tools_showhide_show", "tools_flag", "tools_people-review",
           "tools_event-split-smart", "event-mergeUp", "event-mergeDown", "tools_rotate-CW", "tools_rotate-CCW",
           "tools_show-event", "tools_new-event", "tools_view-all", "tools_view-events", "tools_view-detail", "tools_view-tiles",
           "tools_view-map", "tools_keepsake", "tools_book", "tools_calendar", "tools_card", "tools_play",
           "tools_info", "tools_print", "tools_desktop", "tools_email", "tools_share", "tools_burn", "tools_search",
           "tools_publish", "tools_org-lumiflow", "tools_organize-printing", "tools_print-theme", "tools_book-page-bg",
           "book-frames", "tools_book-page-design", "tools_book-adjust", "tools_book-settings", "tools_edit-crop",
           "tools_edit-straighten", "tools_edit-enhance", "tools_edit-redeye", "tools_edit-retouch", "tools_edit-adjust"]
# The full-screen edit toolbar's labelled buttons, which have light twins.
FULL_SCREEN_LIGHT = ["tools_rotate-CW", "tools_rotate-CCW", "tools_edit-crop", "tools_edit-straighten",
                     "tools_edit-enhance", "tools_edit-redeye", "tools_edit-retouch", "tools_edit-adjust",
                     "FS-edit-effects", "FS-edit-info", "FS-edit-compare"]
# The edit tools that stay on while used, in their on look.
TOOLS_ON = ["tools_edit-crop", "tools_edit-straighten", "tools_edit-redeye", "tools_edit-retouch"]


def check_toolbar_art(folder):
    """The mode toolbars' pictures are glyphs, not squares: 24 x 24, dark
    strokes on a clear ground (at least a third of the pixels clear), no two
    alike; a few checked where the glyph must be (x right, y down): the play
    triangle, the flag's pole, the magnifier's ring around its clear middle
    and the detail view's frame around its picture's mountain."""
    def path(name):
        return os.path.join(folder, name + ".png")

    check_glyphs(folder, TOOLBAR, 24)
    where = {"tools_play": ([(10, 12), (7, 5)], [(20, 3), (20, 21)]),
             "tools_flag": ([(6, 12), (6, 20)], [(12, 20), (20, 3)]),
             "tools_search": ([(16, 10), (4, 10), (19, 19)], [(10, 10)]),
             "tools_view-detail": ([(4, 12), (12, 15)], [(2, 2), (8, 8), (22, 22)])}
    for name, (dark, ground) in where.items():
        for x, y in dark:
            grey, alpha = pixel(path(name), x, y)
            if not (grey < 0.3 and alpha > 0.9):
                problems.append("%s: (%d, %d) is not the glyph: grey %.2f alpha %.2f" % (name, x, y, grey, alpha))
        for x, y in ground:
            if pixel(path(name), x, y)[1] > 0.1:
                problems.append("%s: (%d, %d) is not clear" % (name, x, y))
    # An on look is its tool's glyph in blue: the same clear pixels, the
    # glyph's pixels more blue than red.
    for name in TOOLS_ON:
        alpha = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%",
                                "(", path(name), "-alpha", "extract", ")",
                                "(", path(name + "-On"), "-alpha", "extract", ")", "null:"],
                               capture_output=True, text=True, timeout=60).stderr.strip().split()[0]
        expect(name + "-On: pixels whose cover differs from the tool's", "0", alpha)
        blue = float(run("convert", path(name + "-On"), "-background", "white", "-flatten", "-fx", "b-r",
                         "-format", "%[fx:maxima]", "info:"))
        if blue < 0.3:
            problems.append("%s-On is not blue: blue over red at most %.2f" % (name, blue))
    # The full-screen edit toolbar's light twins: the glyph's cover exactly,
    # in light grey (for its dark strip); the zoom slider's ends are light.
    for name in FULL_SCREEN_LIGHT:
        cover = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%",
                                "(", path(name), "-alpha", "extract", ")",
                                "(", path(name + "-light"), "-alpha", "extract", ")", "null:"],
                               capture_output=True, text=True, timeout=60).stderr.strip().split()[0]
        expect(name + "-light: pixels whose cover differs from the glyph's", "0", cover)
    for name in [n + "-light" for n in FULL_SCREEN_LIGHT] + ["HUD-Icon_ZoomOut", "HUD-Icon_ZoomIn"]:
        ink = float(run("convert", path(name), "-background", "black", "-alpha", "remove", "-colorspace", "gray",
                        "-format", "%[fx:maxima]", "info:"))
        if ink < 0.85:
            problems.append("%s is not light: its brightest point is %.2f" % (name, ink))
    # The magnifier's people button is the toolbars' face.
    same = subprocess.run(["compare", "-metric", "AE", path("toolbar-faces"), path("tools_people-review"), "null:"],
                          capture_output=True, text=True, timeout=60).stderr.strip().split()[0]
    expect("toolbar-faces against tools_people-review: pixels differing", "0", same)


# The new-album sheet's kind buttons, 32 x 32 glyphs.
SHEET_KINDS = ["tools_organize-" + kind for kind in ("album", "smartalbum", "slideshow", "book", "card", "calendar")]


def check_event_frame_art(folder):
    """The events grid's frame art rings the tile thinly: the grid draws it
    out from the tile by a sixth of its side (10 points small, 16 large),
    where the title line under the tile is drawn, so the ring covers the
    tile's outer two points and one beyond, and the rest of that margin is
    clear; the middle is clear too."""
    for size, margin in ((60, 10), (96, 16)):
        for variant in ("normal", "rollover", "empty"):
            image = os.path.join(folder, "event-%s-%s.png" % ("small" if size == 60 else "large", variant))
            expect(image + " size", "%dx%d" % (size, size), run("identify", "-format", "%wx%h", image))
            middle = size // 2
            for x in (margin, margin + 1, margin - 1):
                if pixel(image, x, middle)[1] < 0.9:
                    problems.append("%s: (%d, %d) is not the ring" % (image, x, middle))
            for x, y in ((margin - 3, middle), (middle, size - margin + 2), (2, middle), (middle, middle)):
                if pixel(image, x, y)[1] > 0.1:
                    problems.append("%s: (%d, %d) is not clear" % (image, x, y))


def check_warning_art(folder):
    """The print editor's warnings are signs: a triangle on its base (its
    lower corners and apex coloured, the upper corners clear) with a dark
    mark down its middle; orange for a low-quality photo, red for clipped
    text (14 x 14, x right, y down)."""
    for name, hue in (("lq", "orange"), ("redWarning", "red")):
        image = os.path.join(folder, name + ".png")
        expect(image + " size", "14x14", run("identify", "-format", "%wx%h", image))
        for x, y in ((0, 0), (13, 0)):
            if pixel(image, x, y)[1] > 0.1:
                problems.append("%s: (%d, %d) is not clear" % (image, x, y))
        red, green, blue = (float(v) for v in run("convert", image, "-format", "%[fx:p{3,12}.r] %[fx:p{3,12}.g] "
                                                  "%[fx:p{3,12}.b]", "info:").split())
        if not (red > 0.7 and blue < 0.2 and (green > 0.5 if hue == "orange" else green < 0.2)):
            problems.append("%s: the sign is not %s: %.2f %.2f %.2f" % (image, hue, red, green, blue))
        grey, alpha = pixel(image, 7, 6)
        if not (grey < 0.2 and alpha > 0.9):
            problems.append("%s: no dark mark in the middle: grey %.2f" % (image, grey))


def luminance(grey):
    """The relative luminance of an sRGB grey (0 to 1)."""
    return grey / 12.92 if grey <= 0.04045 else ((grey + 0.055) / 1.055) ** 2.4


def contrast(a, b):
    """The contrast ratio of two greys: 1 (none) to 21."""
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def flat_grey(image, x, y, background):
    """The grey of a pixel laid over a plain grey background."""
    grey, alpha = pixel(image, x, y)
    return grey * alpha + background * (1 - alpha)


def check_hud_control_art(folder):
    """The heads-up controls are dark with light marks (x right, y down): the
    push button's pill (23 x 19), laid on the panels' ground (grey 0.12),
    reads its title's grey 0.9 at a contrast of 4.5 or more, normal and
    pressed, and its corners are clear; so does the pop-up's bevel (28 x 20)
    with its white title; the stepper (15 x 22) has a light
    arrow in each half on a dark body; the radio button (14 square) is a dark
    disc with a light dot in the middle only when selected; the switch (28 x
    14) shows its light knob at the left when off and at the right when on,
    on a bluer track; the check boxes (12 square) are dark boxes with a light
    tick when on and a light dash when mixed; the dropper's button (19
    square) is a dark square with a light dropper across it, bluer when on."""
    def path(name):
        return os.path.join(folder, name + ".png")

    def light(image, x, y):
        return flat_grey(image, x, y, 0.12) > 0.7

    def bluer(image, x, y):
        return float(run("convert", image, "-format", "%%[fx:p{%d,%d}.b-p{%d,%d}.r]" % (x, y, x, y), "info:"))

    missing = [n for kind in ("HUD2-button", "HUD2-Popup", "HUD-Checkbox_On", "HUD-Checkbox_Off", "HUD-Checkbox_Mixed", "HUD2-Stepper", "HUD2-Radio-Empty", "HUD2-Radio-Selected",
                              "HUD2-tools-switchLeft", "HUD2-tools-switchRight")
               for n in (kind + "-" + state for state in "NPD") if not os.path.exists(path(n))]
    if missing:
        problems.append("no heads-up control art: " + ", ".join(missing))
        return
    for state in "NPD":
        # The buttons with a title: size, a clear corner or not, the title's
        # grey and the row and columns it is read at.
        for kind, size, cornered, title, grey, y, xs in (("HUD2-button", "23x19", True, "light", 0.9, 9, (5, 11, 17)),
                                                         ("HUD2-Popup", "28x20", False, "white", 1.0, 10, (4, 10, 20))):
            button = path(kind + "-" + state)
            expect(button + " size", size, run("identify", "-format", "%wx%h", button))
            if cornered:
                expect(button + " corner clear", 0.0, pixel(button, 0, 0)[1])
            if state != "D":
                for x in xs:
                    ratio = contrast(grey, flat_grey(button, x, y, 0.12))
                    if ratio < 4.5:
                        problems.append("%s: a %s title reads at %.1f : 1 at (%d, %d)" % (button, title, ratio, x, y))
        stepper = path("HUD2-Stepper-" + state)
        expect(stepper + " size", "15x22", run("identify", "-format", "%wx%h", stepper))
        for x, y, want in ((7, 5, True), (7, 16, True), (3, 5, False), (3, 16, False), (7, 11, False)):
            if light(stepper, x, y) != want and state != "D":
                problems.append("%s: (%d, %d) is %s" % (stepper, x, y, "not the arrow" if want else "not the body"))
        for kind in ("Empty", "Selected"):
            radio = path("HUD2-Radio-%s-%s" % (kind, state))
            expect(radio + " size", "14x14", run("identify", "-format", "%wx%h", radio))
            expect(radio + " corner clear", 0.0, pixel(radio, 0, 0)[1])
            if state != "D" and light(radio, 7, 7) != (kind == "Selected"):
                problems.append("%s: the middle is %s" % (radio, "dark" if kind == "Selected" else "light"))
        for side, knob, other in (("Left", 7, 21), ("Right", 21, 7)):
            switch = path("HUD2-tools-switch%s-%s" % (side, state))
            expect(switch + " size", "28x14", run("identify", "-format", "%wx%h", switch))
            if state != "D" and not (light(switch, knob, 7) and not light(switch, other, 7)):
                problems.append("%s: the knob is not at x %d" % (switch, knob))
        on, off = path("HUD2-tools-switchRight-" + state), path("HUD2-tools-switchLeft-" + state)
        if not bluer(on, 7, 7) > bluer(off, 7, 7) + 0.2:
            problems.append("%s: the track is not bluer when on" % on)
    for state in "NP":
        marks = {"Off": [], "On": [(3, 6), (8, 4)], "Mixed": [(4, 6), (7, 6)]}
        for kind, light_at in marks.items():
            box = path("HUD-Checkbox_%s-%s" % (kind, state))
            expect(box + " size", "12x12", run("identify", "-format", "%wx%h", box))
            for x, y in [(2, 2), (9, 9), (6, 2)] + light_at:
                if light(box, x, y) != ((x, y) in light_at):
                    problems.append("%s: (%d, %d) is %s" % (box, x, y, "not the mark" if (x, y) in light_at
                                                             else "not the dark box"))
    for name in ("HUD2-SquareButton-N", "HUD2-SquareButton-S"):
        square = path(name)
        expect(square + " size", "19x19", run("identify", "-format", "%wx%h", square))
        if not (light(square, 8, 10) and not light(square, 3, 3) and not light(square, 15, 4)):
            problems.append("%s: no light dropper on a dark square" % square)
    if not bluer(path("HUD2-SquareButton-S"), 3, 3) > bluer(path("HUD2-SquareButton-N"), 3, 3) + 0.2:
        problems.append("HUD2-SquareButton-S: the dropper's button is not bluer when on")
    for kind in ("HUD2-Stepper", "HUD2-Radio-Empty", "HUD2-Radio-Selected", "HUD2-tools-switchLeft"):
        differing = subprocess.run(["compare", "-metric", "AE", path(kind + "-N"), path(kind + "-P"), "null:"],
                                   capture_output=True, text=True, timeout=60).stderr.strip().split()[0]
        if float(differing) < 20:
            problems.append("%s: pressed looks as normal (%s pixels differ)" % (kind, differing))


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
        check_window_art(folder)
        check_toolbar_art(folder)
        check_glyphs(folder, SHEET_KINDS, 32)
        check_event_frame_art(folder)
        check_warning_art(folder)
        check_hud_control_art(folder)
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
