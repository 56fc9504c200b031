"""Reads a workbook back with openpyxl, a reader that shares nothing with the writer, and prints
what a spreadsheet user would see as JSON: sheet names, the frozen cell, the column widths, and
every cell (of the first sheet, and of every sheet under "allSheets") as [type, value] ("s" text,
"n" number, null for an empty cell).

Text cells are decoded as Excel decodes them: openpyxl leaves the _xHHHH_ escapes of the format
(control characters, and an underscore that would otherwise start one) as they are."""
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape

book = openpyxl.load_workbook(sys.argv[1])


def cells(sheet):
    return [[None if c.value is None else
             [c.data_type, unescape(c.value) if c.data_type == "s" else c.value]
             for c in row] for row in sheet.iter_rows()]


def header_bold(sheet):
    return [bool(c.font and c.font.b) for c in next(sheet.iter_rows(max_row=1), [])]


sheet = book.worksheets[0]
widths = {}
for letter, dimension in sheet.column_dimensions.items():
    widths[letter] = dimension.width
json.dump({
    "sheets": book.sheetnames,
    "freeze": sheet.freeze_panes,
    "rows": cells(sheet),
    "headerBold": header_bold(sheet),
    "widths": widths,
    # Every sheet, for a workbook whose rows continue on further sheets.
    "allSheets": [{"freeze": s.freeze_panes, "rows": cells(s), "headerBold": header_bold(s)}
                  for s in book.worksheets],
}, sys.stdout)
