#!/usr/bin/python3
"""Checks a saved .xls with independent readers.

usage: check_workbook.py WORKBOOK STREAM EXPECTED [--soffice]

WORKBOOK is the saved file, STREAM the bytes the writer built for its "Workbook" stream and
EXPECTED a JSON description of the sheets, or null to check the compound file only. The
description is {"sheets": [{"name", "rows", "cols", "cells": [[row, col, value], ...]}]},
where a value is a string (text) or a number (integer) and every cell not listed is empty;
or {"pattern": "export", "points": N} / {"pattern": "grid", "rows": R, "cols": C} for the
large layouts that the tests build from the same rules.

Checked: the compound file's FAT, DIFAT, mini FAT and directory by hand; olefile sees one
"Workbook" stream holding exactly STREAM; xlrd reads every cell with its type and value;
with --soffice, LibreOffice (when installed) converts every sheet to CSV with the same
contents (a LibreOffice that dies before it writes anything is run again, at most
SOFFICE_ATTEMPTS times). Exits 1 and lists the first differences when anything is off.
"""
import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import olefile
import xlrd

HEADER = ["id", "Name", "RegType", "RegAddress", "DataType", "Description"]

errors = []


def fail(message):
    errors.append(message)


# --- expected contents, the same rules as the tests' C++ side -------------------------------

def export_name(n):
    return "累积流量 %d" % (n % 97)


def grid_value(rows, cols, r, c):
    k = r * cols + c
    kind = k % 5
    if kind == 0:
        return None
    if kind == 1:
        v = (k * 2654435761) & 0xFFFFFFFF
        return v - (1 << 32) if v >= (1 << 31) else v
    if kind == 2:
        return k - 500000
    if kind == 3:
        return "r%dc%d" % (r, c)
    return "same"


def expected_sheets(description):
    """A list of (name, rows, cols, value(r, c)) with None for an empty cell."""
    pattern = description.get("pattern")
    if pattern == "export":
        points = description["points"]

        def export_value(r, c):
            if r == 0:
                return HEADER[c]
            return [r, export_name(r), "计量数据", str(r), "Float", None][c]
        return [("Sheet1", points + 1, 6, export_value)]
    if pattern == "grid":
        rows, cols = description["rows"], description["cols"]
        return [("Sheet1", rows, cols, lambda r, c: grid_value(rows, cols, r, c))]
    sheets = []
    for sheet in description["sheets"]:
        cells = {(r, c): v for r, c, v in sheet["cells"]}
        sheets.append((sheet["name"], sheet["rows"], sheet["cols"],
                       lambda r, c, cells=cells: cells.get((r, c))))
    return sheets


# --- the compound file, read by hand --------------------------------------------------------

FREESECT, ENDOFCHAIN, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC


def check_compound_file(data, stream):
    if len(data) < 512 or data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
        return fail("not a compound file")
    minor, major, order, shift, mini_shift = struct.unpack_from("<HHHHH", data, 24)
    if (major, order, shift, mini_shift) != (3, 0xFFFE, 9, 6):
        return fail("header: version %d, order %x, shifts %d/%d" % (major, order, shift, mini_shift))
    (_, fat_count, dir_first, _, cutoff, minifat_first, minifat_count, difat_first,
     difat_count) = struct.unpack_from("<IIIIIIIII", data, 40)
    if len(data) % 512:
        fail("file size %d is not whole sectors" % len(data))
    sectors = len(data) // 512 - 1

    def sector(n):
        if n >= sectors:
            fail("sector %d beyond the file's %d" % (n, sectors))
            return bytes(512)
        return data[512 * (n + 1):512 * (n + 2)]

    fat_sectors = list(struct.unpack_from("<109I", data, 76))
    difat_sectors = []
    n = difat_first
    while n != ENDOFCHAIN and len(difat_sectors) <= sectors:
        difat_sectors.append(n)
        entries = struct.unpack("<128I", sector(n))
        fat_sectors += entries[:127]
        n = entries[127]
    if len(difat_sectors) != difat_count:
        fail("DIFAT chain has %d sectors, header says %d" % (len(difat_sectors), difat_count))
    listed = [s for s in fat_sectors if s != FREESECT]
    if len(listed) != fat_count or fat_sectors[:fat_count] != listed:
        fail("DIFAT lists %d FAT sectors, header says %d" % (len(listed), fat_count))
    fat = []
    for s in listed:
        fat += struct.unpack("<128I", sector(s))
    if len(fat) < sectors:
        return fail("FAT covers %d of %d sectors" % (len(fat), sectors))
    for s in listed:
        if fat[s] != FATSECT:
            fail("FAT sector %d is not marked as such" % s)
    for s in difat_sectors:
        if fat[s] != DIFSECT:
            fail("DIFAT sector %d is not marked as such" % s)
    used = {s: "FAT" for s in listed}
    used.update({s: "DIFAT" for s in difat_sectors})

    def chain(first, what):
        found = []
        n = first
        while n != ENDOFCHAIN:
            if n >= sectors or n in used:
                fail("%s chain runs into sector %d (%s)" % (what, n, used.get(n, "outside")))
                break
            used[n] = what
            found.append(n)
            n = fat[n]
        return found

    directory = b"".join(sector(s) for s in chain(dir_first, "directory"))
    minifat_chain = chain(minifat_first, "mini FAT") if minifat_count else []
    if len(minifat_chain) != minifat_count:
        fail("mini FAT has %d sectors, header says %d" % (len(minifat_chain), minifat_count))
    minifat = struct.unpack("<%dI" % (128 * len(minifat_chain)),
                            b"".join(sector(s) for s in minifat_chain))

    entries = []
    for i in range(len(directory) // 128):
        e = directory[128 * i:128 * (i + 1)]
        name_length, kind = struct.unpack_from("<HB", e, 64)
        name = e[:max(name_length - 2, 0)].decode("utf-16-le")
        left, right, child = struct.unpack_from("<III", e, 68)
        start, size = struct.unpack_from("<IQ", e, 116)
        entries.append((name, kind, left, right, child, start, size))
    if len(entries) < 2 or entries[0][:2] != ("Root Entry", 5) or entries[1][:2] != ("Workbook", 2):
        return fail("directory: %r" % [e[:2] for e in entries[:2]])
    for e in entries[2:]:
        if e[1] != 0:
            fail("unexpected directory entry %r" % (e[:2],))
    root, book = entries[0], entries[1]
    if root[4] != 1 or book[2:5] != (0xFFFFFFFF,) * 3:
        fail("directory tree: root child %d, stream links %r" % (root[4], book[2:5]))
    if book[6] != len(stream):
        fail("stream size %d, expected %d" % (book[6], len(stream)))

    if book[6] < cutoff:
        mini_stream = b"".join(sector(s) for s in chain(root[5], "mini stream"))
        if len(mini_stream) < root[6]:
            fail("mini stream holds %d bytes, root says %d" % (len(mini_stream), root[6]))
        content, n, seen = b"", book[5], set()
        while n != ENDOFCHAIN and n < len(minifat) and n not in seen:
            seen.add(n)
            content += mini_stream[64 * n:64 * (n + 1)]
            n = minifat[n]
        if n != ENDOFCHAIN and book[6] > 0:
            fail("mini stream chain broken at %d" % n)
    else:
        content = b"".join(sector(s) for s in chain(book[5], "stream"))
        if len(content) - book[6] >= 512:
            fail("stream chain has %d sectors for %d bytes" % (len(content) // 512, book[6]))
    if content[:book[6]] != stream:
        fail("stream content differs from the bytes written")
    unused = [s for s in range(sectors) if s not in used]
    if unused:
        fail("%d sectors belong to no chain, e.g. %d" % (len(unused), unused[0]))


def check_olefile(path, stream):
    if not olefile.isOleFile(path):
        return fail("olefile: not an OLE file")
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    try:
        if ole.listdir(streams=True, storages=True) != [["Workbook"]]:
            fail("olefile: entries %r" % ole.listdir(streams=True, storages=True))
        elif ole.openstream("Workbook").read() != stream:
            fail("olefile: Workbook stream differs from the bytes written")
    finally:
        ole.close()


# --- cell contents --------------------------------------------------------------------------

def check_xlrd(path, sheets):
    book = xlrd.open_workbook(path, formatting_info=True)
    if book.nsheets != len(sheets):
        return fail("xlrd: %d sheets, expected %d" % (book.nsheets, len(sheets)))
    for index, (name, rows, cols, value) in enumerate(sheets):
        sheet = book.sheet_by_index(index)
        if sheet.name != name or sheet.nrows != rows or sheet.ncols != cols:
            fail("xlrd: sheet %d is %r %dx%d, expected %r %dx%d"
                 % (index, sheet.name, sheet.nrows, sheet.ncols, name, rows, cols))
            continue
        for r in range(rows):
            types, values = sheet.row_types(r), sheet.row_values(r)
            for c in range(cols):
                expected = value(r, c)
                if expected is None:
                    ok = types[c] == xlrd.XL_CELL_BLANK
                elif isinstance(expected, str):
                    ok = types[c] == xlrd.XL_CELL_TEXT and values[c] == expected
                else:
                    ok = types[c] == xlrd.XL_CELL_NUMBER and values[c] == float(expected)
                if not ok:
                    fail("xlrd: %s!(%d,%d) is type %d %r, expected %r"
                         % (name, r, c, types[c], values[c], expected))
                    if len(errors) > 20:
                        return


def csv_rows(rows, cols, value):
    table = []
    for r in range(rows):
        row = ["" if value(r, c) is None else str(value(r, c)) for c in range(cols)]
        table.append(row)
    return trimmed(table)


def trimmed(table):
    """Without trailing empty fields and rows: how far a CSV export goes is the program's."""
    table = [list(row) for row in table]
    for row in table:
        while row and row[-1] == "":
            row.pop()
    while table and not table[-1]:
        table.pop()
    return table


# LibreOffice can die while it starts, before it has looked at the file (on a fresh machine it
# aborted setting up its profile: WrappedTargetRuntimeException, signal 6). That says nothing
# about the workbook, so such a run is repeated, with a fresh profile, up to this many times
# in all. A run that wrote anything is judged by what it wrote.
SOFFICE_ATTEMPTS = 3


def how_it_ended(result):
    ended = "signal %d" % -result.returncode if result.returncode < 0 else "exit %d" % result.returncode
    said = (result.stderr or result.stdout).strip().splitlines()
    return ended + (": " + said[-1] if said else "")


def convert_with_soffice(soffice, path, work):
    """Runs the conversion into `work`; the last run's result, or None when every run died
    before it wrote anything (the failure is then recorded)."""
    # UTF-8, every sheet into a file of its own.
    target = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'
    deaths = []
    for attempt in range(SOFFICE_ATTEMPTS):
        profile = "file://" + os.path.join(work, "profile-%d" % attempt)
        result = subprocess.run(
            [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
             "--convert-to", target, "--outdir", work, path],
            capture_output=True, text=True, timeout=600)
        wrote = any(name.endswith(".csv") for name in os.listdir(work))
        if result.returncode == 0 or wrote:
            return result
        deaths.append(how_it_ended(result))
    fail("soffice: died before it wrote anything, %d times (%s)" % (len(deaths), "; ".join(deaths)))
    return None


def check_soffice(path, sheets):
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice is not installed: LibreOffice check skipped")
        return
    with tempfile.TemporaryDirectory(prefix="xls-soffice-") as work:
        result = convert_with_soffice(soffice, path, work)
        if result is None:
            return
        base = os.path.splitext(os.path.basename(path))[0]
        for name, rows, cols, value in sheets:
            produced = os.path.join(work, "%s-%s.csv" % (base, name))
            if not os.path.exists(produced):
                return fail("soffice: no CSV for %s (%s%s)" % (name, result.stdout, result.stderr))
            with open(produced, newline="", encoding="utf-8") as f:
                got = trimmed(csv.reader(f))
            want = csv_rows(rows, cols, value)
            if got != want:
                for r, (g, w) in enumerate(zip(got, want)):
                    if g != w:
                        return fail("soffice: %s row %d is %r, expected %r" % (name, r, g, w))
                fail("soffice: %s has %d rows, expected %d" % (name, len(got), len(want)))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        sys.exit(__doc__)
    path, stream_path, expected_path = args
    with open(stream_path, "rb") as f:
        stream = f.read()
    with open(expected_path, encoding="utf-8") as f:
        description = json.load(f)
    sheets = expected_sheets(description) if description is not None else None
    with open(path, "rb") as f:
        check_compound_file(f.read(), stream)
    for reader, check, argument in (("olefile", check_olefile, stream),
                                    ("xlrd", check_xlrd, sheets)):
        if errors or argument is None:
            break
        try:
            check(path, argument)
        except Exception as e:  # a reader that rejects the file
            fail("%s: %s: %s" % (reader, type(e).__name__, e))
    if not errors and sheets is not None and "--soffice" in sys.argv:
        check_soffice(path, sheets)
    for message in errors[:20]:
        print(message)
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
