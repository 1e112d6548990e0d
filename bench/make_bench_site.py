#!/usr/bin/env python3
"""Writes the benchmark web site of bench/mirror_vs_peers.sh.

The site is the same for the same arguments (a seeded generator): a home page
linking to folder indexes, each folder holding up to 100 pages; every page
links to its neighbours, its folder index, the home page and a few pages
elsewhere in the site, and shows two pictures from a shared pool. Every page
and every picture is reachable from /index.html within three levels.

    make_bench_site.py OUTPUT_FOLDER [--pages N] [--images N] [--seed N]

Prints the number of pages, pictures and bytes written.
"""

import argparse
import os
import random
import struct
import zlib

PAGES_PER_FOLDER = 100
WORDS = ("mirror copy page site link archive folder picture local server crawl level queue "
         "project store offline browse search export check update rule filter thread").split()


def png(width, height, rng):
    """A valid PNG of random-looking pixels (so that it does not compress to nothing)."""
    raw = bytearray()
    for _ in range(height):
        raw.append(0)
        raw.extend(rng.getrandbits(8) for _ in range(width * 3))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 6))
            + chunk(b"IEND", b""))


def paragraph(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def page_path(index):
    return "f%03d/p%05d.html" % (index // PAGES_PER_FOLDER, index)


def relative(from_folder, to_path):
    """A link from a page in `from_folder` ("" for the root) to `to_path`."""
    if from_folder and to_path.startswith(from_folder + "/"):
        return to_path[len(from_folder) + 1:]
    return ("../" if from_folder else "") + to_path


def write(root, path, data, totals):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)
    totals[0] += len(data)


def html(title, css, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%s</title>\n"
            "<link rel=\"stylesheet\" href=\"%s\">\n</head>\n<body>\n%s</body>\n</html>\n" % (title, css, body))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--images", type=int, default=500)
    parser.add_argument("--seed", type=int, default=20240601)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    root = args.output
    totals = [0]
    folders = (args.pages + PAGES_PER_FOLDER - 1) // PAGES_PER_FOLDER

    write(root, "css/site.css", b"body{font-family:sans-serif;margin:2em}img{border:1px solid #ccc}\n", totals)
    for i in range(args.images):
        write(root, "img/i%04d.png" % i, png(rng.randint(16, 48), rng.randint(16, 48), rng), totals)

    home = "<h1>Benchmark site</h1>\n<ul>\n" + "".join(
        "<li><a href=\"f%03d/index.html\">Folder %d</a></li>\n" % (f, f) for f in range(folders)) + "</ul>\n"
    write(root, "index.html", html("Benchmark site", "css/site.css", home).encode(), totals)

    for f in range(folders):
        folder = "f%03d" % f
        first = f * PAGES_PER_FOLDER
        last = min(args.pages, first + PAGES_PER_FOLDER)
        body = "<h1>Folder %d</h1>\n<p><a href=\"../index.html\">Home</a></p>\n<ul>\n" % f
        body += "".join("<li><a href=\"p%05d.html\">Page %d</a></li>\n" % (i, i) for i in range(first, last))
        body += "</ul>\n"
        write(root, folder + "/index.html", html("Folder %d" % f, "../css/site.css", body).encode(), totals)

    for i in range(args.pages):
        folder = "f%03d" % (i // PAGES_PER_FOLDER)
        links = ["<a href=\"../index.html\">Home</a>", "<a href=\"index.html\">Folder</a>"]
        if i > 0:
            links.append("<a href=\"%s\">Previous</a>" % relative(folder, page_path(i - 1)))
        if i + 1 < args.pages:
            links.append("<a href=\"%s\">Next</a>" % relative(folder, page_path(i + 1)))
        for _ in range(6):
            other = rng.randrange(args.pages)
            links.append("<a href=\"%s\">Page %d</a>" % (relative(folder, page_path(other)), other))
        pictures = "".join("<img src=\"../img/i%04d.png\" alt=\"picture\">\n" % rng.randrange(args.images)
                           for _ in range(2))
        text = "".join("<p>%s</p>\n" % paragraph(rng, rng.randint(40, 90)) for _ in range(rng.randint(3, 7)))
        body = "<h1>Page %d</h1>\n<nav>%s</nav>\n%s%s" % (i, " | ".join(links), pictures, text)
        write(root, page_path(i), html("Page %d" % i, "../css/site.css", body).encode(), totals)

    print("%d pages, %d folder indexes, %d pictures, %d bytes" % (args.pages, folders, args.images, totals[0]))


if __name__ == "__main__":
    main()
