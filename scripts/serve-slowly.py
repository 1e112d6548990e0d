#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 as `python3 -m http.server` does, but sends
every body slowly (a few bytes at a time, with pauses), its length announced,
so that the screenshots can show downloads while they run.

Usage: scripts/serve-slowly.py PORT FOLDER [BYTES_PER_PIECE] [SECONDS_BETWEEN_PIECES]
"""
import functools
import http.server
import sys
import time


class SlowHandler(http.server.SimpleHTTPRequestHandler):
    piece = 32
    pause = 0.25

    def copyfile(self, source, outputfile):
        while True:
            data = source.read(self.piece)
            if not data:
                break
            outputfile.write(data)
            outputfile.flush()
            time.sleep(self.pause)

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    port = int(sys.argv[1])
    if len(sys.argv) > 3:
        SlowHandler.piece = int(sys.argv[3])
    if len(sys.argv) > 4:
        SlowHandler.pause = float(sys.argv[4])
    handler = functools.partial(SlowHandler, directory=sys.argv[2])
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
