#!/usr/bin/python3
"""Pinyin initials of GB2312 characters from the mainland's 2013 standard dictionary, as test
data for the program's initials (src/platform/text/PinyinTable.cpp and the level-1 ranges).

Reads Unihan's kTGHZ2013 field (Debian's unicode-data package,
/usr/share/unicode/Unihan_Readings.txt.bz2) and keeps the GB2312 characters it gives exactly one
reading: for them that reading is the common one beyond doubt. Characters with several readings
are left out (the dictionary lists them in its own order, not by use). One line per character:
the character, a blank, the initial (the reading's first letter, accents removed, upper case).

    /usr/bin/python3 tools/pinyin/reference_initials.py > tests/core/pinyin-initials.txt
"""
import bz2
import sys
import unicodedata

READINGS = '/usr/share/unicode/Unihan_Readings.txt.bz2'


def single_readings():
    out = {}
    with bz2.open(READINGS, 'rt', encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or '\tkTGHZ2013\t' not in line:
                continue
            code, _, value = line.rstrip('\n').split('\t')
            readings = {r for entry in value.split() for r in entry.split(':')[1].split(',')}
            if len(readings) == 1:
                out[chr(int(code[2:], 16))] = readings.pop()
    return out


def main():
    readings = single_readings()
    for zone in range(16, 88):
        for point in range(1, 95):
            try:
                ch = bytes([zone + 0xA0, point + 0xA0]).decode('gb2312')
            except UnicodeDecodeError:
                continue
            if ch in readings:
                letter = unicodedata.normalize('NFD', readings[ch])[0].upper()
                sys.stdout.write('%s %s\n' % (ch, letter))


if __name__ == '__main__':
    main()
