#!/usr/bin/python3
"""What html5lib, a parser written to the WHATWG HTML standard, finds wrong in pages.

    html5_errors.py PAGE.html ... | FOLDER | HELP.qch

A folder stands for the .html and .htm files in it; a Qt help file for the .html pages it
holds (an SQLite file whose pages are zlib streams after a four-byte length). Prints one
line per error, "<page> <line>:<column> <code> <details>", then "errors E pages P".
"""

import glob
import os
import sqlite3
import sys
import zlib

import html5lib


def pages(paths):
    for path in paths:
        if os.path.isdir(path):
            for f in sorted(glob.glob(os.path.join(path, '*.htm')) + glob.glob(os.path.join(path, '*.html'))):
                with open(f, 'rb') as page:
                    yield os.path.basename(f), page.read()
        elif path.endswith('.qch'):
            db = sqlite3.connect(path)
            for name, data in db.execute('SELECT n.Name, d.Data FROM FileNameTable n JOIN FileDataTable d ON d.Id = n.FileId'):
                if name.endswith('.html'):
                    yield name, zlib.decompress(bytes(data)[4:])
            db.close()
        else:
            with open(path, 'rb') as page:
                yield os.path.basename(path), page.read()


errors = count = 0
for name, data in pages(sys.argv[1:]):
    count += 1
    parser = html5lib.HTMLParser(strict=False)
    parser.parse(data)
    for (line, column), code, details in parser.errors:
        errors += 1
        print('%s %d:%d %s %s' % (name, line, column, code, details))
print('errors %d pages %d' % (errors, count))
