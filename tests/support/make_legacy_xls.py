#!/usr/bin/python3
"""Writes an old binary workbook (.xls) for the tests of its import, from a JSON description:
{"Sheet name": [[cell, cell, ...], ...], ...}; a cell is a text, a number or null (empty).
Uses xlwt (Debian python3-xlwt), so the file is one another program made, not our own bytes."""
import json
import sys

import xlwt

out, description = sys.argv[1], sys.argv[2]
with open(description, encoding="utf-8") as f:
    sheets = json.load(f)
book = xlwt.Workbook(encoding="utf-8")
for name, rows in sheets.items():
    sheet = book.add_sheet(name)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value is not None:
                sheet.write(r, c, value)
book.save(out)
