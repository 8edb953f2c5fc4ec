#!/usr/bin/env python3
"""Reads a workbook back with openpyxl, a reader independent of the one that wrote it, and prints
what the tests compare as JSON: creator, sheet order, and per sheet its cells (value and number
format), merges, column widths, row heights, grid lines, fills and fonts of chosen cells, and the
data bars with their settings (from the sheet's XML, which openpyxl does not model)."""
import json
import re
import sys
import zipfile

import openpyxl


def data_bars(path, index):
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/worksheets/sheet%d.xml" % (index + 1)).decode()
    bars = []
    for m in re.finditer(r'<x14:conditionalFormatting[^>]*>(.*?)</x14:conditionalFormatting>', xml, re.S):
        block = m.group(1)
        bar = re.search(r'<x14:dataBar([^>]*)>', block)
        ref = re.search(r'<xm:sqref>([^<]*)</xm:sqref>', block)
        sqref = ref.group(1) if ref else ""
        rule = re.search(r'<conditionalFormatting sqref="%s">.*?<color rgb="([^"]*)"' % re.escape(sqref),
                         xml, re.S)
        kinds = re.findall(r'<x14:cfvo type="([^"]*)"', block)
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', bar.group(1))) if bar else {}
        bars.append({"range": ref.group(1) if ref else None,
                     "minLength": attrs.get("minLength"), "maxLength": attrs.get("maxLength"),
                     "gradient": attrs.get("gradient", "1"), "color": rule.group(1) if rule else None,
                     "bounds": kinds})
    return bars


def rgb(color):
    """The colour's ARGB text, or None for a theme or unset colour."""
    value = getattr(color, "rgb", None) if color is not None else None
    return value if isinstance(value, str) else None


def main(path):
    book = openpyxl.load_workbook(path)
    out = {"creator": book.properties.creator, "sheets": []}
    for index, sheet in enumerate(book.worksheets):
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                fill = rgb(cell.fill.fgColor) if cell.fill.fill_type == "solid" else None
                cells[cell.coordinate] = {
                    "value": cell.value, "format": cell.number_format, "bold": bool(cell.font.b),
                    "size": cell.font.sz, "color": rgb(cell.font.color),
                    "fill": fill, "border": cell.border.left.style}
        out["sheets"].append({
            "name": sheet.title,
            "gridLines": sheet.sheet_view.showGridLines,
            "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
            "widths": {k: round(v.width, 2) for k, v in sheet.column_dimensions.items() if v.width},
            "heights": {str(k): v.height for k, v in sheet.row_dimensions.items() if v.height},
            "cells": cells,
            "dataBars": data_bars(path, index),
        })
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
