#!/usr/bin/python3
"""Topic contents for the Find All tests, written with cbor2 from libs/platform/richtext/STREAM-FORMAT.md:
each a stream of its own into OUTDIR as NN-name.cbor, meant to hold what a search over
stored streams can get wrong (runs splitting words, tables with merged and nested cells,
lists, hidden text, notes, links, pictures, case folding beyond ASCII, whole words at run
borders), plus one stream a reader must refuse and bytes that are no stream at all.

    find_contents.py OUTDIR
"""

import os
import sys

import cbor2

TEXT_STYLES = [[0, {}], [1, {"Bold": True}], [2, {"Hidden": "1"}],
               [3, {"Jump": True, "Underline": 1, "TextColor": 255}], [4, {"Italic": "1", "FontSize": "28"}]]
PLAIN, BOLD, HIDDEN, LINK, ITALIC = range(5)
FOOTNOTE, VARIABLE, CONDITIONAL = -203, -210, -170


def run(text, style=PLAIN, **extra):
    return dict({"kind": "text", "style": style, "text": text}, **extra)


def picture(name="pic.png"):
    return {"kind": "picture", "name": name, "width": 16, "height": 16}


def line():
    return {"kind": "line"}


def custom(style, label, **extra):
    return dict({"kind": "custom", "style": style, "text": label}, **extra)


def para(*parts, listed=None, page_break=False):
    """The items of one paragraph: texts are plain runs; the first item opens it."""
    items = [run(p) if isinstance(p, str) else dict(p) for p in parts or [""]]
    opening = {"style": 0}
    if listed is not None:
        opening["list"] = {"no": listed, "level": 0}
    if page_break:
        opening["pageBreak"] = True
    items[0]["para"] = opening
    return items


def table(rows, columns, cells, spans=None):
    """cells: row by row, each a list of items or None where a merged cell covers it."""
    item = {"kind": "table", "rows": rows, "columns": columns, "cells": cells}
    if spans:
        item["spans"] = spans
    return item


def doc(*parts, lists=False):
    items = []
    for p in parts:
        items.extend(p if isinstance(p, list) else [p])
    d = {"mlrdoc": 1, "textStyles": TEXT_STYLES, "paraStyles": [[0, {}]]}
    if lists:
        d["listStyles"] = [[0, {"levels": [{"type": "bullet", "format": "\u2022"}]}],
                           [1, {"numbered": True, "levels": [{"type": "decimal", "format": "%d."}]}]]
    d["items"] = items
    return cbor2.dumps(cbor2.CBORTag(55799, d))


LONG = "lorem ipsum dolor " * 40

CASES = {
    "runs": doc(para("A quo", run("kka", BOLD), " and QuOk", run("Ka", ITALIC), "s, ", run("quokka", BOLD), "fish"),
                para("x ", run("quokka", BOLD), run(" y", ITALIC)),
                para(run("quok", ITALIC), run("ka", BOLD), run("quokka", PLAIN), " ", run("", BOLD), "quokka")),
    "paragraphs": doc(para("first quokka"), para(), para("third"), para(), para("quokka end quokka"), para("")),
    "tables": doc(para("before the quokka"),
                  table(2, 2, [para("cell quokka"), para("quo"), para("kka"), para("one", run(" quokka", BOLD)) + para("two quokka")]),
                  run("right after the table quokka"),
                  para("after quokka")),
    "merged and nested": doc(table(3, 3, [para("merged quokka") + para("second quokka"), None, para("c quokka"),
                                          None, None, para("d"),
                                          para("e"), [table(1, 2, [para("inner quokka"), para("in")]), run("tail quokka")],
                                          [table(2, 1, [para("last"), []])]],
                                   spans=[[0, 0, 2, 2]]),
                             table(1, 1, [para("second table quokka")]),
                             para("end quokka")),
    "lists": doc(para("a list:"), para("bullet quokka", listed=0), para("second ", run("quokka", BOLD), listed=0),
                 para("number quokka", listed=1), para("after the quokka list", page_break=True), lists=True),
    "hidden and links": doc(para("seen ", run("hidden quokka", HIDDEN), " quokka"),
                            para(run("link quokka", LINK, link="urltopic,https://example.org/quokka,"), " target quokka"),
                            para(run("to a topic", LINK, link="topiclink,QUOKKA,,"), run("anchored", checkpoint={"name": "quokka"}))),
    "objects and notes": doc(para("quo", picture(), "kka and ", picture("quokka.png"), " quokka"),
                             line(),
                             para("before a line quokka"), line(),
                             para(custom(VARIABLE, "quokka variable"), "quokka", custom(FOOTNOTE, "a quokka note"), "s"),
                             para(custom(CONDITIONAL, "quokka"), " quokka ", custom(VARIABLE, ""))),
    "non-ASCII": doc(para("Stra\u00dfe STRASSE stra\u00dfe STRA\u1e9eE"),
                     para("\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2 \u03c2\u03c3"),
                     para("\u212aelvin kelvin KELVIN \u017fun sun"),
                     para("\U0001F600quokka\U0001F600 \U0001F600\U0001F600 caf\u00e9 cafe\u0301 CAF\u00c9"),
                     para("\u0130stanbul istanbul \u0131stanbul ISTANBUL"),
                     para("quokka\u00a0quokka and no-break\u00a0space"),
                     para("\ufeffquokka after a byte order mark", "\ufeffquokka"),
                     para("quo\ufdd0kka quokka \ufdd1quokka"),
                     para("line\u2028quokka\u2028break")),
    "whole words": doc(para("quokkaquokka quokka aquokka quokka_quokka quokka2 2quokka -quokka- \u00e9quokka"),
                       para(run("quokka"), run("fish", BOLD), " ", run("quokka", BOLD), run("\u00e9", ITALIC)),
                       para("a aa a aaa a"),
                       # Past a part of a word Qt searches on from one character after it.
                       para("xa-a- za-a-a- a-")),
    "long": doc(para(LONG + "quokka " + LONG + "QUOKKA"), para(LONG)),
    "refused": cbor2.dumps(cbor2.CBORTag(55799, {"mlrdoc": 1, "items": [{"kind": "text", "text": "quokka", "colour": 1}]})),
    "no stream": b"quokka: these bytes are no stream",
}


def main():
    out = sys.argv[1]
    for n, (name, stream) in enumerate(CASES.items()):
        with open(os.path.join(out, "%02d-%s.cbor" % (n, name)), "wb") as f:
            f.write(stream)


if __name__ == "__main__":
    main()
