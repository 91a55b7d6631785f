#!/usr/bin/python3
"""Prints the cells of an .xlsx workbook's sheet, one line per row, cells joined by a tab.

Usage: xlsx_cells.py FILE [SHEET]

Strings come from the shared-string table (or inline), numbers and formula results as written
(their cached values), empty cells as empty fields. A first line "#names" lists the defined names
as NAME=FORMULA joined by a tab. Only the Python standard library is used.
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for ch in letters:
        n = n * 26 + (ord(ch) - 64)
    return n - 1


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


def main():
    path = sys.argv[1]
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    with zipfile.ZipFile(path) as z:
        workbook = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        sheets = workbook.find("m:sheets", NS)
        sheet = next(s for s in sheets if wanted is None or s.get("name") == wanted)
        target = targets[sheet.get(REL)].lstrip("/")
        if not target.startswith("xl/"):
            target = "xl/" + target
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            shared = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS)]
        names = workbook.find("m:definedNames", NS)
        listed = [] if names is None else ["%s=%s" % (n.get("name"), n.text) for n in names]
        print("#names\t" + "\t".join(listed))
        data = ET.fromstring(z.read(target)).find("m:sheetData", NS)
        for row in data.findall("m:row", NS):
            cells = {}
            for c in row.findall("m:c", NS):
                kind = c.get("t")
                v = c.find("m:v", NS)
                if kind == "s":
                    value = shared[int(v.text)]
                elif kind == "inlineStr":
                    value = text_of(c.find("m:is", NS))
                else:
                    value = "" if v is None or v.text is None else v.text
                cells[column_index(c.get("r"))] = value
            width = max(cells) + 1 if cells else 0
            print("\t".join(cells.get(i, "") for i in range(width)))


if __name__ == "__main__":
    main()
