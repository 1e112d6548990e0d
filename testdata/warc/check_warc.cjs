// Reads a web archive with the warcio package (an outside reader) and checks
// every record's digests: WARC-Block-Digest against the block, and
// WARC-Payload-Digest against the payload (what follows the head of an HTTP
// message; the whole block of any other record), both SHA-1 in base32.
//
//   node check_warc.cjs WARCIO_FOLDER FILE.warc[.gz]
//
// Prints "record OFFSET LENGTH TYPE URI" for each record, "response STATUS
// URI" for each response, then "digests ok N" and exits 0; or a "BAD" line
// for each digest that does not match, and exits 1.
"use strict";
const path = require("path");
const fs = require("fs");
const crypto = require("crypto");
const { WARCParser } = require(path.join(process.argv[2], "node_modules", "warcio"));

function base32(bytes) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let bits = 0, value = 0, out = "";
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(value << (5 - bits)) & 31];
  while (out.length % 8 !== 0) out += "=";
  return out;
}

function sha1(bytes) {
  return "sha1:" + base32(crypto.createHash("sha1").update(bytes).digest());
}

function payloadOf(block, contentType) {
  if (!(contentType || "").toLowerCase().startsWith("application/http")) return block;
  const end = Buffer.from(block).indexOf("\r\n\r\n");
  return end < 0 ? Buffer.alloc(0) : Buffer.from(block).subarray(end + 4);
}

(async () => {
  const parser = new WARCParser(fs.createReadStream(process.argv[3]), { parseHttp: false });
  let bad = 0, checked = 0;
  for await (const record of parser) {
    const headers = record.warcHeaders.headers;
    const block = await record.readFully(false);
    const uri = record.warcTargetURI || "-";
    console.log(`record ${parser.offset} ${parser.recordLength} ${record.warcType} ${uri}`);
    const blockDigest = headers.get("WARC-Block-Digest");
    const payloadDigest = headers.get("WARC-Payload-Digest");
    if (blockDigest && blockDigest !== sha1(block)) {
      console.log(`BAD block digest at ${parser.offset}: ${blockDigest} != ${sha1(block)}`);
      bad++;
    }
    if (payloadDigest && record.warcType !== "revisit") {
      const actual = sha1(payloadOf(block, headers.get("Content-Type")));
      if (payloadDigest !== actual) {
        console.log(`BAD payload digest at ${parser.offset}: ${payloadDigest} != ${actual}`);
        bad++;
      }
    }
    if (blockDigest || payloadDigest) checked++;
    if (record.warcType === "response") {
      const statusLine = Buffer.from(block).toString("latin1").split("\r\n", 1)[0];
      console.log(`response ${statusLine.split(" ")[1]} ${uri}`);
    }
  }
  if (bad > 0) process.exit(1);
  console.log(`digests ok ${checked}`);
})().catch((error) => {
  console.log(`BAD archive: ${error}`);
  process.exit(1);
});
