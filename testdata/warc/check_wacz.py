#!/usr/bin/env python3
"""Checks a WACZ package with Python's own zip, gzip, json and hashlib.

  check_wacz.py FILE.wacz

- every resource of datapackage.json is in the ZIP with its size and SHA-256,
  and datapackage-digest.json holds the digest of datapackage.json;
- the archives under archive/ are stored, not compressed again;
- indexes/index.cdxj is sorted, and each line's offset and length cut out of
  its archive one gzip member that holds a record of the line's URL;
- pages/pages.jsonl starts with its header line and names captured URLs.

Prints "ok: ..." and exits 0, or prints what is wrong and exits 1.
"""
import gzip
import hashlib
import json
import sys
import zipfile


def fail(message):
    print("BAD " + message)
    sys.exit(1)


def main():
    package = zipfile.ZipFile(sys.argv[1])
    names = set(package.namelist())
    manifest_bytes = package.read("datapackage.json")
    manifest = json.loads(manifest_bytes)
    digest = json.loads(package.read("datapackage-digest.json"))
    if digest["hash"] != "sha256:" + hashlib.sha256(manifest_bytes).hexdigest():
        fail("datapackage-digest.json does not match datapackage.json")
    if not manifest.get("wacz_version", "").startswith("1.1"):
        fail("wacz_version " + str(manifest.get("wacz_version")))
    for resource in manifest["resources"]:
        if resource["path"] not in names:
            fail(resource["path"] + " is listed but not in the package")
        data = package.read(resource["path"])
        if len(data) != resource["bytes"]:
            fail(f"{resource['path']}: {len(data)} bytes, listed {resource['bytes']}")
        if "sha256:" + hashlib.sha256(data).hexdigest() != resource["hash"]:
            fail(resource["path"] + ": the digest does not match")
        if resource["path"].startswith("archive/") and package.getinfo(resource["path"]).compress_type != zipfile.ZIP_STORED:
            fail(resource["path"] + " is compressed in the ZIP")

    index = package.read("indexes/index.cdxj").decode("utf-8").splitlines()
    if index != sorted(index, key=lambda line: line.encode("utf-8")):
        fail("the index is not sorted")
    captured = set()
    for line in index:
        key, timestamp, fields = line.split(" ", 2)
        fields = json.loads(fields)
        archive = package.read("archive/" + fields["filename"])
        offset, length = int(fields["offset"]), int(fields["length"])
        record = gzip.decompress(archive[offset:offset + length])
        head = record.split(b"\r\n\r\n", 1)[0].decode("utf-8", "replace").split("\r\n")
        if head[0] != "WARC/1.1":
            fail(f"{line}: no record at the offset")
        header = dict(field.split(": ", 1) for field in head[1:])
        if header.get("WARC-Target-URI") != fields["url"]:
            fail(f"{line}: the record at the offset is of {header.get('WARC-Target-URI')}")
        if header.get("WARC-Date", "").replace("-", "").replace(":", "").replace("T", "")[:14] != timestamp:
            fail(f"{line}: the timestamp is not the record's date")
        captured.add(fields["url"])

    pages = package.read("pages/pages.jsonl").decode("utf-8").splitlines()
    if json.loads(pages[0]).get("format") != "json-pages-1.0":
        fail("pages.jsonl has no header line")
    for page in pages[1:]:
        if json.loads(page)["url"] not in captured:
            fail("the page " + page + " is not in the index")
    print(f"ok: {len(manifest['resources'])} files, {len(index)} index lines, {len(pages) - 1} pages")


if __name__ == "__main__":
    main()
