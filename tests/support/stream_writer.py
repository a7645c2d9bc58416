#!/usr/bin/python3
"""An outside writer of Manulore topic contents, written from libs/platform/richtext/STREAM-FORMAT.md
alone (python3 + cbor2 + sqlite3), so that tests can check what the program reads against
a writer it did not produce.

    from stream_writer import Topic, Bold, Link, add_topic, set_content

    t = Topic()
    t.heading(1, "Setting up", anchor="setup")      # a paragraph style with OutlineLevel 1
    t.paragraph("Plain text, ", Bold("bold words"), " and ", Link("a site", url="https://example.org"))
    t.bullets(["first", "second"])                   # a bulleted list, one paragraph each
    steps = t.list_style(numbered=True)              # nine levels as the editor's buttons make them
    t.item(steps, 0, "Open the file")                # a list paragraph of that style at level 0
    t.item(steps, 1, "Choose", Bold("Import"))       # level 1, counted under the item above
    t.item(steps, 0, "Start again", start=5)         # counts anew from 5
    t.item(steps, 0, "A further line", marker=False) # in the list at its indent, no marker
    t.table([["Key", "Action"], ["F1", "Help"]], header_rows=1)
    stream = t.to_bytes()                            # the CBOR stream of the topic's contents

    topic_id = add_topic("project.mlr", "Caption", "help-id", stream)   # a new topic at the end
    set_content("project.mlr", topic_id, stream)                          # replace a topic's contents

A paragraph's parts are texts (plain runs), Bold(text), Link(text, url=... | topic=..., anchor=...)
or Run(text, **style keys) for any other text style (keys and text forms as in STREAM-FORMAT.md).
list_style(levels=...) takes levels of its own: maps with the keys of a list level in STREAM-FORMAT.md
(editor_level(numbered, k) is one of the editor's).
Run as a script: `stream_writer.py PROJECT.mlr CAPTION HELPID` adds a topic showing each kind.
"""

import sqlite3
import sys
import uuid

import cbor2

__all__ = ["Topic", "Run", "Bold", "Link", "editor_level", "add_topic", "set_content"]


class Run:
    """A run of text with the text style keys given (e.g. Bold="1", TextColor="#CC0000")."""

    def __init__(self, text, link=None, **style):
        self.text = text
        self.link = link
        self.style = style


def Bold(text):
    return Run(text, Bold="1")


def Link(text, url=None, topic=None, anchor=""):
    """A hyperlink run: to a web address (url) or to a topic of the project by its id."""
    target = "urltopic,%s," % url if url is not None else "topiclink,%s,%s," % (topic, anchor)
    return Run(text, link=target, Jump=True, Underline="1", TextColor="#0000FF")


_BULLETS = ["\u2022", "\u25e6", "\u25aa"]
_NUMBERS = ["decimal", "lowerAlpha", "lowerRoman"]


def editor_level(numbered, k):
    """Level k (0 to 8) of a list style as the editor's Bullets and Numbering buttons make
    it: bullets • ◦ ▪ or numbers 1. a. i. in turn, the text 36 pixels further in
    at each level, its marker 24 pixels before it."""
    return {"type": _NUMBERS[k % 3] if numbered else "bullet",
            "format": "%d." if numbered else _BULLETS[k % 3],
            "font": "Arial", "leftIndent": 36 * (k + 1), "markerIndent": 36 * k + 12, "start": 1}


class Topic:
    """The contents of one topic, built paragraph by paragraph."""

    def __init__(self):
        self._text_styles = []  # style maps, numbered by position
        self._para_styles = []
        self._list_styles = []
        self.items = []
        self._text_no({})  # style 0: the plain run
        self._para_no({})  # style 0: the plain paragraph

    @staticmethod
    def _number(table, entry):
        if entry not in table:
            table.append(entry)
        return table.index(entry)

    def _text_no(self, style):
        return self._number(self._text_styles, dict(style))

    def _para_no(self, style):
        return self._number(self._para_styles, dict(style))

    def _runs(self, parts, para):
        """The items of one paragraph; `para` goes on its first item."""
        items = []
        for part in parts or [""]:
            run = part if isinstance(part, Run) else Run(str(part))
            item = {"kind": "text", "style": self._text_no(run.style), "text": run.text}
            if run.link:
                item["link"] = run.link
            items.append(item)
        first = dict(items[0])
        first["para"] = para
        items[0] = first
        return items

    def paragraph(self, *parts, style=None, anchor=None, into=None):
        """A paragraph of the given runs; `style` holds paragraph style keys."""
        para = {"style": self._para_no(style or {})}
        items = self._runs(parts, para)
        if anchor:
            items[0]["checkpoint"] = {"name": anchor}
        (self.items if into is None else into).extend(items)
        return items

    def heading(self, level, text, anchor=None, into=None):
        """A heading: a paragraph whose style has the outline level 1 to 9, its text bold."""
        return self.paragraph(Run(text, Bold="1", FontSize=str(36 - 4 * min(level, 4))),
                              style={"OutlineLevel": str(level)}, anchor=anchor, into=into)

    def _list(self, entries, numbered):
        level = {"type": "decimal" if numbered else "bullet", "format": "%d." if numbered else "\u2022"}
        listing = {"levels": [level]}
        if numbered:
            listing["numbered"] = True
        self._list_styles.append(listing)
        no = len(self._list_styles) - 1
        for entry in entries:
            para = {"style": 0, "list": {"no": no, "level": 0}}
            self.items.extend(self._runs(entry if isinstance(entry, (list, tuple)) else [entry], para))

    def list_style(self, numbered=True, levels=None):
        """A list style of its own (nine editor levels unless `levels` are given); its
        number, for item()."""
        listing = {"levels": [dict(l) for l in levels] if levels is not None
                   else [editor_level(numbered, k) for k in range(9)]}
        if numbered:
            listing["numbered"] = True
        self._list_styles.append(listing)
        return len(self._list_styles) - 1

    def item(self, no, level, *parts, start=None, marker=True, into=None):
        """A paragraph of list style `no` at `level`; `start` counts anew from that number,
        marker=False keeps it in the list without a marker."""
        mark = {"no": no, "level": level}
        if start is not None:
            mark["start"] = start
        if not marker:
            mark["marker"] = False
        items = self._runs(parts, {"style": 0, "list": mark})
        (self.items if into is None else into).extend(items)
        return items

    def bullets(self, entries):
        """A bulleted list: one paragraph per entry (a text, a Run or a list of parts)."""
        self._list(entries, False)

    def numbers(self, entries):
        self._list(entries, True)

    def table(self, rows, header_rows=0, border=1, padding=4, width=-100, into=None):
        """A table of the given rows of cells, each a text, a Run, a list of parts or a
        Topic (whose items fill the cell: tables inside tables); the first `header_rows`
        rows are marked as headers."""
        cells = []
        for row in rows:
            for cell in row:
                if isinstance(cell, Topic):
                    cells.append(self._adopt(cell))
                else:
                    cells.append(self._runs(cell if isinstance(cell, (list, tuple)) else [cell], {"style": 0}))
        props = {"bestWidth": width, "borderWidth": border, "cellPadding": padding}
        if header_rows:
            props["headerRows"] = header_rows
        item = {"kind": "table", "rows": len(rows), "columns": len(rows[0]), "cells": cells, "table": props}
        (self.items if into is None else into).append(item)
        return item

    def _adopt(self, other):
        """Another topic's items, renumbered into this topic's styles (for a cell)."""
        def renumber(items):
            out = []
            for item in items:
                item = dict(item)
                if item["kind"] == "text":
                    item["style"] = self._text_no(other._text_styles[item["style"]])
                if "para" in item and "style" in item["para"]:
                    item["para"] = dict(item["para"], style=self._para_no(other._para_styles[item["para"]["style"]]))
                if item["kind"] == "table":
                    item["cells"] = [renumber(c) for c in item["cells"]]
                out.append(item)
            return out
        return renumber(other.items)

    def to_bytes(self):
        doc = {"mlrdoc": 1,
               "textStyles": [[i, s] for i, s in enumerate(self._text_styles)],
               "paraStyles": [[i, s] for i, s in enumerate(self._para_styles)]}
        if self._list_styles:
            doc["listStyles"] = [[i, s] for i, s in enumerate(self._list_styles)]
        doc["items"] = self.items
        return cbor2.dumps(cbor2.CBORTag(55799, doc))


def set_content(project, topic_id, stream):
    """Stores `stream` as the contents of the topic `topic_id` of the .mlr file `project`."""
    with sqlite3.connect(project) as db:
        (idproject,) = db.execute("SELECT idproject FROM topics WHERE idtopics = ?", (topic_id,)).fetchone()
        db.execute("INSERT OR REPLACE INTO topicscontent (idtopics, content, idproject) VALUES (?, ?, ?)",
                   (topic_id, sqlite3.Binary(stream), idproject))


def add_topic(project, caption, help_id, stream, parent=None):
    """Adds a normal topic at the end of `parent` (default: the project's top level) with
    the given contents; returns its id."""
    topic_id = uuid.uuid4().hex.upper()
    with sqlite3.connect(project) as db:
        (idproject,) = db.execute("SELECT idproject FROM projects").fetchone()
        if parent is None:
            # The project's own topic: the one whose parent is no topic.
            (parent,) = db.execute("SELECT idtopics FROM topics WHERE idproject = ? AND (idparent IS NULL OR idparent "
                                   "NOT IN (SELECT idtopics FROM topics))", (idproject,)).fetchone()
        (order,) = db.execute("SELECT COALESCE(MAX(`order`), -1) + 1 FROM topics WHERE idparent = ?",
                              (parent,)).fetchone()
        db.execute("INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, visibility, idproject, "
                   "datecreated, datemodified) VALUES (?, ?, ?, 0, ?, ?, 0, ?, datetime('now'), datetime('now'))",
                   (topic_id, parent, order, caption, help_id, idproject))
        db.execute("INSERT INTO topicscontent (idtopics, content, idproject) VALUES (?, ?, ?)",
                   (topic_id, sqlite3.Binary(stream), idproject))
    return topic_id


def _demo():
    t = Topic()
    # Below the page's own <h1>, the caption.
    t.heading(2, "Overview", anchor="overview")
    t.paragraph("Plain text with ", Bold("bold words"), " and ", Link("a link", url="https://example.org/"), ".")
    t.bullets(["first point", "second point"])
    t.heading(3, "Details", anchor="details")
    t.table([["Key", "Action"], ["F1", "Help \u4e2d\u6587 \u00df \U0001F600 < > & \" '"]], header_rows=1)
    return t


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: stream_writer.py PROJECT.mlr CAPTION HELPID")
    print(add_topic(sys.argv[1], sys.argv[2], sys.argv[3], _demo().to_bytes()))
