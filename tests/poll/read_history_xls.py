"""Prints every sheet of an .xls file: a line "sheet INDEX NAME ROWS COLUMNS", then one line per row
with its cells tab-separated (whole numbers print as integers, numbers as "#N")."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
for index in range(book.nsheets):
    sheet = book.sheet_by_index(index)
    print(f"sheet {index} {sheet.name} {sheet.nrows} {sheet.ncols}")
    for row in range(sheet.nrows):
        cells = []
        for value in sheet.row_values(row):
            if isinstance(value, float):
                value = f"#{int(value)}" if value.is_integer() else f"#{value}"
            cells.append(str(value))
        print("\t".join(cells).rstrip("\t"))
