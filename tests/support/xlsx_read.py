#!/usr/bin/python3
"""Prints what a written .xlsx holds, for tests, on the standard library only.

Output, UTF-8, one line each:
  sheet<TAB>name                       for every sheet, in workbook order
  name<TAB>defined name<TAB>formula    for every defined name
  cell<TAB>ref<TAB>kind<TAB>value      for every cell of the first sheet (or --sheet N), in file order;
                                       kind: s text, n number, d number with a date format,
                                       f formula (value = formula|cached value), b blank
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
DATE_CODES = set(range(14, 23)) | {45, 46, 47}


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


def main():
    path = sys.argv[1]
    sheet_no = 1
    if "--sheet" in sys.argv:
        sheet_no = int(sys.argv[sys.argv.index("--sheet") + 1])
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        book = ET.fromstring(z.read("xl/workbook.xml"))
        for s in book.find("m:sheets", NS):
            print("sheet\t" + s.get("name"))
        dn = book.find("m:definedNames", NS)
        if dn is not None:
            for d in dn:
                print("name\t%s\t%s" % (d.get("name"), d.text))
        shared = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")):
                shared.append(text_of(si))
        date_styles = set()
        if "xl/styles.xml" in names:
            styles = ET.fromstring(z.read("xl/styles.xml"))
            custom = {}
            nf = styles.find("m:numFmts", NS)
            if nf is not None:
                for f in nf:
                    custom[int(f.get("numFmtId"))] = f.get("formatCode")
            xfs = styles.find("m:cellXfs", NS)
            for i, xf in enumerate(xfs if xfs is not None else []):
                fid = int(xf.get("numFmtId", "0"))
                code = custom.get(fid, "")
                if fid in DATE_CODES or re.search(r"[yd]", re.sub(r'"[^"]*"', "", code)):
                    date_styles.add(i)
        sheet = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % sheet_no))
        for c in sheet.iter("{%s}c" % NS["m"]):
            ref, t, style = c.get("r"), c.get("t"), int(c.get("s", "0"))
            f = c.find("m:f", NS)
            v = c.find("m:v", NS)
            if f is not None:
                print("cell\t%s\tf\t%s|%s" % (ref, f.text, v.text if v is not None else ""))
            elif t == "s":
                print("cell\t%s\ts\t%s" % (ref, shared[int(v.text)]))
            elif t == "inlineStr":
                print("cell\t%s\ts\t%s" % (ref, text_of(c.find("m:is", NS))))
            elif t == "str":
                print("cell\t%s\ts\t%s" % (ref, v.text or ""))
            elif v is None:
                print("cell\t%s\tb\t" % ref)
            else:
                print("cell\t%s\t%s\t%s" % (ref, "d" if style in date_styles else "n", v.text))


if __name__ == "__main__":
    main()
