"""Reads a spreadsheet back with an independent reader and prints it as JSON.

Usage: readback.py FORMAT PATH, FORMAT one of xls, ods, xlsx. Prints
{"sheets": [names], "cells": [[row, col, "text"|"number", value], ...]} plus
what the container tells (BIFF version and stream names, first zip entry).
"""
import json
import sys
import zipfile


def read_xls(path):
    import xlrd
    from xlrd import compdoc
    # Formatting info makes xlrd parse the fonts, XF and STYLE records too.
    # Ragged rows end at their last cell, so a far corner cell costs no full grid.
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read(), logfile=open("/dev/null", "w"))
    streams = [name for name in ("Workbook", "Book") if doc.locate_named_stream(name)[0] is not None]
    cells = []
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                cells.append([r, c, "text", cell.value])
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                cells.append([r, c, "number", cell.value])
            elif cell.ctype != xlrd.XL_CELL_EMPTY:
                cells.append([r, c, "other", str(cell.value)])
    return {"sheets": book.sheet_names(), "cells": cells, "biff_version": book.biff_version, "streams": streams}


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    cells = []
    for row in book.worksheets[0].iter_rows():
        for cell in row:
            value = cell.value
            if value is None:
                continue
            if isinstance(value, str):
                cells.append([cell.row - 1, cell.column - 1, "text", value])
            elif isinstance(value, (int, float)) and not isinstance(value, bool):
                cells.append([cell.row - 1, cell.column - 1, "number", float(value)])
            else:
                cells.append([cell.row - 1, cell.column - 1, "other", str(value)])
    return {"sheets": book.sheetnames, "cells": cells}


def read_ods(path):
    from odf import teletype
    from odf.opendocument import load
    from odf.table import Table, TableCell, TableRow
    from odf.text import P
    doc = load(path)
    tables = doc.spreadsheet.getElementsByType(Table)
    cells = []
    r = 0
    for row in tables[0].getElementsByType(TableRow):
        row_repeat = int(row.getAttribute("numberrowsrepeated") or 1)
        c = 0
        for cell in row.getElementsByType(TableCell):
            col_repeat = int(cell.getAttribute("numbercolumnsrepeated") or 1)
            kind = cell.getAttribute("valuetype")
            for rr in range(row_repeat):
                for cc in range(col_repeat):
                    if kind == "float":
                        cells.append([r + rr, c + cc, "number", float(cell.getAttribute("value"))])
                    elif kind == "string":
                        text = "\n".join(teletype.extractText(p) for p in cell.getElementsByType(P))
                        cells.append([r + rr, c + cc, "text", text])
                    elif kind:
                        cells.append([r + rr, c + cc, "other", kind])
            c += col_repeat
        r += row_repeat
    with zipfile.ZipFile(path) as archive:
        first = archive.infolist()[0]
        mimetype = archive.read(first).decode("utf-8")
        stored = first.compress_type == zipfile.ZIP_STORED
    return {"sheets": [t.getAttribute("name") for t in tables], "cells": cells,
            "first_entry": first.filename, "first_stored": stored, "mimetype": mimetype}


READERS = {"xls": read_xls, "xlsx": read_xlsx, "ods": read_ods}

if __name__ == "__main__":
    json.dump(READERS[sys.argv[1]](sys.argv[2]), sys.stdout, ensure_ascii=True)
