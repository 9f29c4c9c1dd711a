#!/usr/bin/env python3
"""Writes vCard files for the address book's tests and its fuzz corpus.

Usage: write_cards.py FOLDER
Each card is folded, escaped and encoded here, independently of the reader
under test.
"""
import os
import sys


def fold(line):
    """Folds a content line at 75 octets (continuations start with a blank)."""
    data = line.encode('utf-8')
    out = []
    while len(data) > 75:
        cut = 75
        while cut > 0 and (data[cut] & 0xC0) == 0x80:  # never inside a character
            cut -= 1
        out.append(data[:cut])
        data = b' ' + data[cut:]
    out.append(data)
    return b'\r\n'.join(out) + b'\r\n'


def escape(value):
    return value.replace('\\', '\\\\').replace(',', '\\,').replace(';', '\\;').replace('\n', '\\n')


def card(version, props):
    lines = ['BEGIN:VCARD', 'VERSION:' + version] + props + ['END:VCARD']
    return b''.join(fold(line) for line in lines)


CARDS = {
    # Name order within the folder: a.vcf, then b.vcf.
    'a.vcf': card('3.0', [
        'UID:me-1', 'N:Owner;Olga;;;', 'FN:Olga Owner',
        'EMAIL;TYPE=WORK:olga@work.example', 'EMAIL;TYPE=HOME:olga@home.example',
        'ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA',
    ]) + card('3.0', [
        'UID:hugo', 'N:Hugo;Victor;;;Jr.', 'FN:Victor Hugo Jr.',
        'NICKNAME:Vic', 'EMAIL:victor@example.org',
    ]),
    'b.vcf': card('4.0', [
        'UID:acme', 'FN:Acme', 'ORG:' + escape('Acme; Works'),
        'EMAIL;type=home:', 'EMAIL;type=work:desk@acme.example',
        'ADR;TYPE=work:;;;Lyon;;;France',
    ]) + card('3.0', [
        'UID:elise', 'N:' + escape('\u00c9tienne') + ';\u00c9lise;;;',
        'FN:\u00c9lise \u00c9tienne', 'NOTE:' + 'long note ' * 20,
    ]),
    'notes.txt': card('3.0', ['UID:ignored', 'N:Not;Read;;;']),
}

# Cards the reader must refuse: not UTF-8.
LATIN1 = b'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:latin\r\nN:M\xfcller;Jo;;;\r\nEND:VCARD\r\n'


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in CARDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(folder, 'c-latin1.vcf'), 'wb') as f:
        f.write(LATIN1)


if __name__ == '__main__':
    main()
