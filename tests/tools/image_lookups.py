#!/usr/bin/env python3
"""Lists the image names the program's sources look up by name.

image_lookups.py SOURCE_DIR OUTPUT

Reads every .cpp and .h file of the source folders (not tools/, tests/ or
bench/) and writes one line per lookup: "name<TAB>file" for a name the source
spells out, "formed<TAB>file<TAB>expression" for a lookup whose name is made
at run time (a format, a table of records, a concatenation). A lookup is a
call of NSImage::imageNamed or KRStretchableImage::imageNamedWith…Cap; its
name is spelled out when the argument is a string literal (or a choice
between literals), a parameter of a small helper that the same file calls
with literals, or an element of a literal array of the same file.
"""

import os
import re
import sys

SKIPPED = {"tools", "tests", "bench", "build", "cmake", "docs", "resources"}
LOOKUP = re.compile(r"\b(?:NSImage::imageNamed|imageNamedWithLeftCap|imageNamedWithTopCap)\s*\(")
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
# Wrappers that only turn a C string into an NSString.
WRAPPERS = re.compile(r"\b(?:NSString::stringWithUTF8String|NSSTR|Ref<NSString>|str|S)\s*\(|\.c_str\(\)|_ns\b")
CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof"}


def strip_comments(text):
    """The text with comments blanked (strings kept), offsets unchanged."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing(text, i, opening="(", close=")"):
    """The offset just past the bracket that closes the one at i."""
    depth, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        elif c == opening:
            depth += 1
        elif c == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return n


def opening_before(text, i, opening="(", close=")"):
    """The offset of the bracket that opens the one closing just before i."""
    depth = 0
    while i > 0:
        i -= 1
        c = text[i]
        if c == close:
            depth += 1
        elif c == opening:
            depth -= 1
            if depth == 0:
                return i
    return 0


def enclosing_functions(text, at):
    """(name, parameter text) of each function or lambda around offset at, innermost first."""
    found, depth, i = [], 0, at
    while i > 0:
        i -= 1
        c = text[i]
        if c == "}":
            depth += 1
        elif c == "{":
            if depth:
                depth -= 1
                continue
            head = text[max(0, i - 400):i]
            m = re.search(r"\)\s*(?:const|mutable|override|noexcept|->\s*[\w:<>]+\s*|\s)*$", head)
            if not m:
                continue
            close = i - (len(head) - m.start()) + 1
            start = opening_before(text, close)
            before = text[max(0, start - 200):start]
            name = re.search(r"(\w+)\s*$", before)
            lam = re.search(r"(\w+)\s*=\s*\[[^\]]*\]\s*$", before)
            if lam:
                found.append((lam.group(1), text[start + 1:close - 1]))
            elif name and name.group(1) not in CONTROL:
                found.append((name.group(1), text[start + 1:close - 1]))
    return found


def literals(expression):
    # Selector names ("zoomIn:") passed beside an image name are not images.
    return [m.group(1) for m in LITERAL.finditer(expression) if not m.group(1).endswith(":")]


def spelled_out(expression):
    """The names of an argument that is a literal or a choice between literals, else None."""
    bare = WRAPPERS.sub(" ", expression)
    names = literals(bare)
    if not names or any("%" in n for n in names) or "+" in LITERAL.sub("", bare):
        return None
    return names


def helper_names(text, name, definition, depth=0):
    """The literals the file passes to helper `name` (not in its own definition),
    also through other helpers that hand their own parameter on; None when a
    call passes a name made at run time."""
    names = []
    for m in re.finditer(r"\b%s\s*\(" % re.escape(name), text):
        if definition[0] <= m.start() < definition[1]:
            continue
        args = text[m.end() - 1:closing(text, m.end() - 1)]
        got = literals(args)
        if got:
            names.extend(got)
            continue
        if re.match(r"\(\s*(?:const\s+)?[\w:<>]+\s*[*&]", args):
            continue  # a declaration
        handed = names_of_parameter(text, m.start(), args.strip("() "), depth + 1)
        if handed is None:
            return None
        names.extend(handed)
    return names


def names_of_parameter(text, at, argument, depth):
    """The names a parameter of the function around `at` stands for (its callers' literals)."""
    if depth > 3:
        return None
    for function, parameters in enclosing_functions(text, at):
        if re.search(r"\b%s\b" % re.escape(argument), parameters):
            start = text.rfind(function, 0, at)
            end = closing(text, text.find("{", start), "{", "}")
            return helper_names(text, function, (start, end), depth)
    return None


def array_names(text, name):
    m = re.search(r"\b%s\s*(?:\[[^\]]*\]\s*)+=\s*\{" % re.escape(name), text)
    if not m:
        return None
    body = text[m.end() - 1:closing(text, m.end() - 1, "{", "}")]
    return literals(body) or None


def names_of(text, at, argument):
    """The names one lookup's argument stands for, or None when they are made at run time."""
    names = spelled_out(argument)
    if names is not None:
        return names
    bare = WRAPPERS.sub(" ", argument).strip(" ()")
    element = re.fullmatch(r"(\w+)\s*(?:\[[^\]]*\]\s*)+", bare)
    if element:
        return array_names(text, element.group(1))
    if not re.fullmatch(r"\w+", bare):
        return None
    return names_of_parameter(text, at, bare, 0) or None


def lookups(path, relative):
    text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    for m in LOOKUP.finditer(text):
        end = closing(text, m.end() - 1)
        argument = text[m.end():end - 1]
        if m.group(0).startswith("imageNamedWith"):
            argument = argument.split(",")[0]
        if text[max(0, m.start() - 40):m.start()].rstrip().endswith("Ref<NSImage>") or "const " in argument:
            continue  # the definition itself
        names = names_of(text, m.start(), argument)
        if names is None:
            yield "formed\t%s\t%s" % (relative, " ".join(argument.split()))
        else:
            for name in names:
                yield "%s\t%s" % (name, relative)


def main():
    source, output = sys.argv[1], sys.argv[2]
    lines = set()
    for folder, dirs, files in os.walk(source):
        rel = os.path.relpath(folder, source)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith(".")]
        for f in files:
            if f.endswith((".cpp", ".h")):
                relative = os.path.normpath(os.path.join(rel, f))
                lines.update(lookups(os.path.join(folder, f), relative))
    temp = output + ".tmp"
    with open(temp, "w", encoding="utf-8") as out:
        out.write("".join(line + "\n" for line in sorted(lines)))
    os.replace(temp, output)


if __name__ == "__main__":
    main()
