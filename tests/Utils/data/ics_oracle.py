#!/usr/bin/env python3
"""A plain reader of iCalendar files (RFC 5545 line folding, escaped text,
UTC, floating and date values), independent of the program's reader.

    ics_oracle.py <file>   one line per VEVENT, by start:
                           uid|summary|location|start|end|allday
    start and end are seconds since 1970; floating times and dates are read
    in UTC (run with TZ=UTC). Events with RRULE are not expanded.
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


def main():
    out = []
    for e in events(unfold(open(sys.argv[1], encoding="utf-8").read())):
        start, allday = seconds(*e["DTSTART"])
        end = seconds(*e["DTEND"])[0] if "DTEND" in e else start
        text = lambda k: unescape(e[k][1]) if k in e else ""
        out.append((start, "%s|%s|%s|%d|%d|%d" % (text("UID"), text("SUMMARY"), text("LOCATION"), start, end, allday)))
    for _, line in sorted(out):
        print(line)


main()
