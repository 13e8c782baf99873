#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

usage: check_includes.py SRC_DIR WIDGETS_INCLUDE_DIR

Each folder under SRC_DIR is a layer and may include the headers of the layers named for it
below; only the window layer and main.cpp may include widget headers (those in Qt's QtWidgets
include folder). Prints every offending line and exits 1 if there is one.
"""
import os
import re
import sys

ALLOWED = {
    "base": {"base"},
    "secret": {"base", "secret"},
    "net": {"base", "net"},
    "smtp": {"base", "net", "smtp"},
    "quotes": {"base", "net", "quotes"},
    "sms": {"base", "net", "smtp", "sms"},
    "cycle": {"base", "secret", "net", "smtp", "quotes", "sms", "cycle"},
    "window": {"base", "secret", "net", "smtp", "quotes", "sms", "cycle", "window"},
    "cli": {"base", "secret", "net", "smtp", "quotes", "sms", "cycle", "cli"},
}
MAY_USE_WIDGETS = {"window", None}  # None: a file at the top, main.cpp

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main(src_dir, widgets_dir):
    widget_headers = set(os.listdir(widgets_dir))
    faults = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src_dir)
            layer = relative.split(os.sep)[0] if os.sep in relative else None
            if layer is not None and layer not in ALLOWED:
                faults.append(f"{relative}: folder '{layer}' is no known layer")
                continue
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quote, header = match.groups()
                    parts = header.split("/")
                    if quote == '"' and len(parts) > 1 and parts[0] in ALLOWED:
                        if layer is not None and parts[0] not in ALLOWED[layer]:
                            faults.append(f"{relative}:{number}: layer '{layer}' may not include "
                                          f"'{header}'")
                    widget = parts[-1] in widget_headers or parts[0] == "QtWidgets"
                    if quote == "<" and widget and layer not in MAY_USE_WIDGETS:
                        faults.append(f"{relative}:{number}: only the window includes widget "
                                      f"headers, not '{header}'")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
