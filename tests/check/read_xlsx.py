#!/usr/bin/python3
# Reads a workbook with openpyxl, a reader independent of the one that wrote it, and prints each
# sheet as JSON: its column widths and every cell that holds a value, with the value's type
# ("n" number, "s" text, "d" date-time, "b" boolean), its number format, whether it is bold and
# its fill colour. Date-times are given as "yyyy-mm-dd hh:mm:ss.zzz" to the millisecond.
#
# Usage: read_xlsx.py FILE
import datetime
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def cell_json(cell):
    value = cell.value
    if isinstance(value, bool):
        kind = "b"
    elif isinstance(value, (int, float)):
        kind = "n"
    elif isinstance(value, datetime.datetime):
        kind = "d"
        # The file keeps days as a float: round to the millisecond it was written with.
        value = value + datetime.timedelta(microseconds=500)
        value = value.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (value.microsecond // 1000)
    else:
        kind = "s"
    fill = cell.fill.fgColor.rgb if cell.fill.fill_type == "solid" else None
    return {"row": cell.row, "column": cell.column, "value": value, "type": kind,
            "format": cell.number_format, "bold": bool(cell.font.bold),
            "fill": fill if isinstance(fill, str) else None}


def main():
    workbook = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for sheet in workbook.worksheets:
        widths = {}
        for column in range(1, sheet.max_column + 1):
            dimension = sheet.column_dimensions.get(get_column_letter(column))
            widths[column] = dimension.width if dimension is not None else None
        cells = [cell_json(cell) for row in sheet.iter_rows() for cell in row
                 if cell.value is not None]
        sheets.append({"name": sheet.title, "widths": widths, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main()
