#!/usr/bin/env python3
"""Checks that an exported folder browses without a network.

Walks every .html file under FOLDER with Python's own HTML parser (not the
program's tokenizer, so that both are checked against each other) and
resolves every href and src attribute: a relative link must name a file
inside FOLDER; an absolute address is counted as an online link.

    check_exported_links.py FOLDER

Prints the counts; exits 1 when a relative link names nothing.
"""

import html.parser
import os
import posixpath
import re
import sys
import urllib.parse

SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.values = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.values.append(value)

    handle_startendtag = handle_starttag


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.realpath(sys.argv[1])
    pages = local = online = 0
    broken = []
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".html"):
                continue
            pages += 1
            path = os.path.join(folder, name)
            parser = Links()
            with open(path, "rb") as page:
                # Bytes as Latin-1: every byte stays one character, so that
                # percent-decoding gives back the file name's bytes.
                parser.feed(page.read().decode("latin-1"))
            for value in parser.values:
                if value.startswith("#"):
                    continue
                if SCHEME.match(value):
                    online += value.lower().startswith(("http:", "https:", "ftp:"))
                    continue
                target = re.split(r"[#?]", value, maxsplit=1)[0]
                target = urllib.parse.unquote_to_bytes(target)
                resolved = posixpath.normpath(os.path.join(os.fsencode(folder), target))
                inside = resolved.startswith(os.fsencode(root) + b"/")
                if inside and os.path.isfile(resolved):
                    local += 1
                else:
                    broken.append(f"{path}: {value}")
    print(f"{pages} pages, {local} local links, {online} online links, {len(broken)} broken")
    for line in broken[:20]:
        print("  broken:", line)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
