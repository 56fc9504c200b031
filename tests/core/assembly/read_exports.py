"""Reads an export back with readers that share nothing with the writer and prints what they
see as JSON.

    read_exports.py csv FILE     the rows as Python's csv module reads them (utf-8-sig)
    read_exports.py jsonl FILE   one object per line, each read by json
    read_exports.py vcard FILE   {"cards": [[[name, {param: [values]}, value], ...], ...],
                                  "longestLine": octets, "linesDecode": bool, "geo": [...]}
                                 as python3-vobject parses them; ADR and ORG values as lists.
                                 vobject reads every unknown value as text and cuts GEO's
                                 geo: URI at its comma, so "geo" has each card's GEO value
                                 as RFC 6350 unfolds it (null where a card has none)
"""
import csv
import json
import sys

kind, name = sys.argv[1], sys.argv[2]

if kind == "csv":
    with open(name, encoding="utf-8-sig", newline="") as f:
        print(json.dumps(list(csv.reader(f))))
elif kind == "jsonl":
    with open(name, "rb") as f:
        data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    print(json.dumps([json.loads(line.decode("utf-8")) for line in lines]))
elif kind == "vcard":
    import vobject

    with open(name, "rb") as f:
        data = f.read()
    physical = data.split(b"\r\n")
    longest = max((len(line) for line in physical), default=0)
    decodes = True
    for line in physical:
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            decodes = False
    cards = []
    for card in vobject.readComponents(data.decode("utf-8")):
        lines = []
        for child in card.getChildren():
            value = child.value
            if child.name == "ADR":
                value = [value.box, value.extended, value.street, value.city, value.region,
                         value.code, value.country]
            elif isinstance(value, list):
                value = [str(v) for v in value]
            else:
                value = str(value)
            lines.append([child.name, {k: list(v) for k, v in child.params.items()}, value])
        cards.append(lines)
    geo = []
    for text in data.replace(b"\r\n ", b"").decode("utf-8").split("BEGIN:VCARD")[1:]:
        found = [line[len("GEO:"):] for line in text.split("\r\n") if line.startswith("GEO:")]
        geo.append(found[0] if found else None)
    print(json.dumps({"cards": cards, "longestLine": longest, "linesDecode": decodes,
                      "geo": geo}))
else:
    sys.exit("unknown kind " + kind)
