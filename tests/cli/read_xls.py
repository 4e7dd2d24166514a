"""Prints every cell of the first sheet of an .xls file, one line per cell:
row, column, xlrd cell type and value, tab-separated (numbers that are whole print as integers)."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
print(f"sheets\t{book.nsheets}\t{sheet.name}\t{sheet.nrows}\t{sheet.ncols}")
for row in range(sheet.nrows):
    for column in range(sheet.ncols):
        cell = sheet.cell(row, column)
        value = cell.value
        if isinstance(value, float) and value.is_integer():
            value = int(value)
        print(f"{row}\t{column}\t{cell.ctype}\t{value}")
