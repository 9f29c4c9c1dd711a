#!/usr/bin/env python3
"""A plain reader of iCalendar files (RFC 5545 line folding, escaped text,
UTC, floating and date values), independent of the program's reader.

    ics_oracle.py <file>   one line per VEVENT, by start:
                           uid|summary|location|start|end|allday
    start and end are seconds since 1970; floating times and dates are read
    in UTC (run with TZ=UTC). Events with RRULE are not expanded.

    ics_oracle.py write <file>
                           writes a calendar of its own (escaped text, lines
                           folded at 75 octets, a weekly repeating event) and
                           prints the lines a reader should give for 2008,
                           repeating events expanded, line feeds of the
                           text shown as \\n
"""
import calendar
import sys
import time


def unfold(raw):
    lines = []
    for line in raw.replace("\r\n", "\n").split("\n"):
        if line[:1] in (" ", "\t") and lines:
            lines[-1] += line[1:]
        elif line:
            lines.append(line)
    return lines


def unescape(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            out.append("\n" if n in "nN" else n)
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def seconds(params, value):
    if "VALUE=DATE" in params:
        return calendar.timegm(time.strptime(value, "%Y%m%d")), True
    return calendar.timegm(time.strptime(value.rstrip("Z"), "%Y%m%dT%H%M%S")), False


def events(lines):
    found, current = [], None
    for line in lines:
        name_params, _, value = line.partition(":")
        name, *params = name_params.split(";")
        if line == "BEGIN:VEVENT":
            current = {}
        elif line == "END:VEVENT":
            found.append(current)
            current = None
        elif current is not None:
            current[name.upper()] = (params, value)
    return found


def escape(text):
    return text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,").replace("\n", "\\n")


def fold(line):
    data, parts = line.encode("utf-8"), []
    while len(data) > 75:
        cut = 75 if not parts else 74
        while data[cut] & 0xC0 == 0x80:  # never inside a character
            cut -= 1
        parts.append(data[:cut])
        data = data[cut:]
    parts.append(data)
    return b"\r\n ".join(parts) + b"\r\n"


def write(path):
    stamp = lambda t: time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(t))
    day = lambda t: time.strftime("%Y%m%d", time.gmtime(t))
    t0 = calendar.timegm((2008, 3, 3, 18, 30, 0))
    d0 = calendar.timegm((2008, 7, 14, 0, 0, 0))
    summary = "R\u00e9union \u00e0 l'\u00e9tage; salle 3, puis d\u00eener\nau caf\u00e9 " * 3 + "fin"
    events = [
        ("w@py", "Weekly; choir, " + "long " * 20 + "end", "Hall\\East", t0, t0 + 5400, False, "FREQ=WEEKLY;COUNT=3"),
        ("d@py", summary, "", d0, d0 + 2 * 86400, True, None),
    ]
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//python//EN", "X-WR-CALNAME:Py " + escape("cal, one")]
    expected = []
    for uid, text, where, start, end, allday, rule in events:
        lines += ["BEGIN:VEVENT", "UID:" + uid, "DTSTAMP:20080101T000000Z"]
        if allday:
            lines += ["DTSTART;VALUE=DATE:" + day(start), "DTEND;VALUE=DATE:" + day(end)]
        else:
            lines += ["DTSTART:" + stamp(start), "DTEND:" + stamp(end)]
        lines.append("SUMMARY:" + escape(text))
        if where:
            lines.append("LOCATION:" + escape(where))
        if rule:
            lines.append("RRULE:" + rule)
        lines.append("END:VEVENT")
        for k in range(3 if rule else 1):
            shift = k * 7 * 86400
            shown = text.replace("\n", "\\n")  # one event a line
            expected.append((start + shift, "%s|%s|%s|%d|%d|%d" % (uid, shown, where, start + shift, end + shift,
                                                                   allday)))
    lines.append("END:VCALENDAR")
    with open(path, "wb") as f:
        f.write(b"".join(fold(line) for line in lines))
    for _, line in sorted(expected):
        print(line)


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2])
        return
    out = []
    for e in events(unfold(open(sys.argv[1], encoding="utf-8").read())):
        start, allday = seconds(*e["DTSTART"])
        end = seconds(*e["DTEND"])[0] if "DTEND" in e else start
        text = lambda k: unescape(e[k][1]) if k in e else ""
        out.append((start, "%s|%s|%s|%d|%d|%d" % (text("UID"), text("SUMMARY"), text("LOCATION"), start, end, allday)))
    for _, line in sorted(out):
        print(line)


main()
