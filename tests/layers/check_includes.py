#!/usr/bin/env python3
"""Fails when the layers' includes, their CMake links and the maps written for readers disagree.

usage: check_includes.py GRAPH SRC_DIR WIDGETS_INCLUDE_DIR [--doc FILE]... [--expect FILE]

GRAPH is the build's link graph (`cmake --graphviz=GRAPH BUILD_DIR`), the one map of the layers.
Each folder X under SRC_DIR is a layer built as the library kursofon_X; the files at the top of
SRC_DIR (main.cpp) are the program kursofon. A layer may include the headers of the layers it
links and of those they pass on publicly, and links only layers it includes. Only the window
layer and main.cpp may include widget headers (those in Qt's QtWidgets include folder).

Each --doc FILE holds the map again for readers, as a README table (rows "| `src/X` | ... | uses |")
or as comment lines ("#   X: a, b"), and must name the layers each one links, no more, no fewer.

Prints every fault and exits 1 if there is one; with --expect, exits 0 exactly when the faults
found are the lines of FILE.
"""
import argparse
import os
import re
import sys

PREFIX = "kursofon_"
TOP = "kursofon"  # the program, built from the files at the top of the source folder
MAY_USE_WIDGETS = {"window", None}  # None: a file at the top, main.cpp

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NODE = re.compile(r'^\s*"(\w+)" \[ label = "([^"]+)"')
EDGE = re.compile(r'^\s*"(\w+)" -> "(\w+)"(?: \[ style = (\w+) \])?')


def read_links(graph):
    """Each target's direct links, as {target: {dependency: passed_on}}, from a graphviz file.

    CMake draws a PRIVATE link dotted; PUBLIC (solid) and INTERFACE (dashed) links reach the
    target's users too."""
    names, links = {}, {}
    with open(graph, encoding="utf-8") as dot:
        for line in dot:
            if node := NODE.match(line):
                names[node[1]] = node[2]
                links.setdefault(node[2], {})
            elif edge := EDGE.match(line):
                source, target = names[edge[1]], names[edge[2]]
                if source != target:
                    links[source][target] = edge[3] != "dotted"
    return links


def layer_of_target(target):
    if target == TOP:
        return None
    return target[len(PREFIX):] if target.startswith(PREFIX) else ""


def target_of_layer(layer):
    return TOP if layer is None else PREFIX + layer


def layer_name(layer):
    return "main.cpp" if layer is None else layer


def allowed_layers(layer, links):
    """The layers a layer may include: itself, what it links, and what those pass on."""
    allowed = {layer}
    pending = list(links.get(target_of_layer(layer), {}))
    while pending:
        target = pending.pop()
        reached = layer_of_target(target)
        if reached == "" or reached in allowed:
            continue
        allowed.add(reached)
        pending += [dep for dep, passed_on in links.get(target, {}).items() if passed_on]
    return allowed


def linked_layers(layer, links, layers):
    """The layers a layer links directly."""
    direct = (layer_of_target(t) for t in links.get(target_of_layer(layer), {}))
    return {reached for reached in direct if reached in layers}


def sources(src_dir):
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(root, name)
                relative = os.path.relpath(path, src_dir)
                yield path, relative, relative.split(os.sep)[0] if os.sep in relative else None


def check_sources(src_dir, widgets_dir, links):
    widget_headers = set(os.listdir(widgets_dir))
    layers = {entry for entry in os.listdir(src_dir) if os.path.isdir(os.path.join(src_dir, entry))}
    faults = [f"{layer}: no library {target_of_layer(layer)} in the build"
              for layer in sorted(layers) if target_of_layer(layer) not in links]
    included = {}  # layer -> the layers its files include
    for path, relative, layer in sources(src_dir):
        allowed = allowed_layers(layer, links)
        with open(path, encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, header = match.groups()
                parts = header.split("/")
                if quote == '"' and len(parts) > 1 and parts[0] in layers:
                    included.setdefault(layer, set()).add(parts[0])
                    if parts[0] not in allowed:
                        faults.append(f"{relative}:{number}: includes '{header}', but "
                                      f"{target_of_layer(layer)} does not link "
                                      f"{target_of_layer(parts[0])}")
                widget = parts[-1] in widget_headers or parts[0] == "QtWidgets"
                if quote == "<" and widget and layer not in MAY_USE_WIDGETS:
                    faults.append(f"{relative}:{number}: only the window includes widget "
                                  f"headers, not '{header}'")
    for layer in sorted(layers) + [None]:
        unused = linked_layers(layer, links, layers) - included.get(layer, set())
        faults += [f"{target_of_layer(layer)} links {target_of_layer(other)}, but no file of "
                   f"{layer_name(layer)} includes it" for other in sorted(unused)]
    return faults, layers


TABLE_ROW = re.compile(r"^\|\s*`src/(\w+)(?:\.cpp)?`\s*\|.*\|([^|]*)\|\s*$")
COMMENT_ROW = re.compile(r"^#\s{3}(\w+(?:\.cpp)?)(?::\s*(.*))?$")


def written_maps(path, layers):
    """The map a document writes: {layer: {layers it says it uses}}."""
    written = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            if row := TABLE_ROW.match(line.rstrip("\n")):
                name, uses = row[1], row[2]
            elif row := COMMENT_ROW.match(line.rstrip("\n")):
                name, uses = row[1], row[2] or ""
            else:
                continue
            layer = None if name == "main" or name == "main.cpp" else name
            if layer is not None and layer not in layers:
                continue
            # a remark in brackets ("libcurl (loaded at the first fetch)") names no layer
            uses = re.sub(r"\([^)]*\)", "", uses)
            written[layer] = {word.strip(" `") for word in uses.split(",")} & layers
    return written


def named(layers):
    return ", ".join(sorted(layers)) or "-"


def check_doc(path, links, layers):
    faults = []
    written = written_maps(path, layers)
    name = os.path.basename(path)
    for layer in sorted(layers) + ([None] if TOP in links else []):
        linked = linked_layers(layer, links, layers)
        if layer not in written:
            faults.append(f"{name}: no row for {layer_name(layer)}")
        elif written[layer] != linked:
            faults.append(f"{name}: {layer_name(layer)} uses {named(written[layer])}, but "
                          f"{target_of_layer(layer)} links {named(linked)}")
    return faults


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("graph")
    parser.add_argument("src_dir")
    parser.add_argument("widgets_dir")
    parser.add_argument("--doc", action="append", default=[])
    parser.add_argument("--expect")
    args = parser.parse_args()

    links = read_links(args.graph)
    faults, layers = check_sources(args.src_dir, args.widgets_dir, links)
    for doc in args.doc:
        faults += check_doc(doc, links, layers)
    for fault in faults:
        print(fault)
    if args.expect is None:
        return 1 if faults else 0
    with open(args.expect, encoding="utf-8") as expected_file:
        expected = [line.rstrip("\n") for line in expected_file if line.strip()]
    for missed in sorted(set(expected) - set(faults)):
        print(f"expected, not found: {missed}")
    return 0 if sorted(expected) == sorted(faults) else 1


if __name__ == "__main__":
    sys.exit(main())
