#!/usr/bin/env python3
"""Checks an HTML file written by the print-out: the bytes are the UTF-8 that
its meta element declares, and python's html.parser sees every element closed
in the order it was opened (void elements aside). Prints the faults found
and exits with 1 when there are any."""
import re
import sys
from html.parser import HTMLParser

VOID = {"br", "meta"}


class NestingChecker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append(f"</{tag}> closes {self.open[-1:] or 'nothing'} at {self.getpos()}")
        else:
            self.open.pop()


def main(path):
    data = open(path, "rb").read()
    faults = []
    declared = re.search(rb'charset=([A-Za-z0-9_-]+)', data)
    if not declared or declared.group(1).decode().lower() != "utf-8":
        faults.append("the file does not declare charset=UTF-8")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        faults.append(f"not UTF-8: {error}")
        text = data.decode("utf-8", "replace")
    checker = NestingChecker()
    checker.feed(text)
    checker.close()
    faults += checker.faults
    if checker.open:
        faults.append(f"left open: {checker.open}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
