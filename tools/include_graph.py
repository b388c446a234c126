#!/usr/bin/env python3
"""The include graph of the sources under src/, drawn from their #include "..." lines.

A node is a unit: a header and the source file of the same name together (labels/LoteEntrada
stands for LoteEntrada.h and LoteEntrada.cpp), with the unit's private header X_p.h if it has
one; a source file without a header is a unit of its own. A unit depends on the units whose headers any of its files include. Circles are the groups
of units that reach each other (strongly connected components), and the same for folders (a
folder is a subsystem and a library target).

    tools/include_graph.py                 # every edge of src/, then the circles
    tools/include_graph.py --folder labels # only the edges and circles inside src/labels
    tools/include_graph.py --dot --folder labels > labels.dot
    tools/include_graph.py --cycles        # only the circles; exits 1 when there is one
    tools/include_graph.py --cycles --folder labels
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".h", ".cpp")


def unit_of(name):
    """The unit of a file name without its suffix: a private header X_p belongs to X."""
    return name[:-2] if name.endswith("_p") else name


def units(src):
    """Maps each unit to the set of units it includes."""
    files = [p for p in src.rglob("*") if p.suffix in SOURCES and p.is_file()]
    known = {p.relative_to(src).with_suffix("").as_posix() for p in files}
    graph = {unit_of(u): set() for u in known}
    for path in files:
        unit = unit_of(path.relative_to(src).with_suffix("").as_posix())
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            m = INCLUDE.match(line)
            if not m:
                continue
            target = pathlib.PurePosixPath(m.group(1))
            if target.suffix != ".h":
                continue
            name = target.with_suffix("").as_posix()
            if name not in known:  # relative to the including file
                name = (path.parent.relative_to(src) / target).with_suffix("").as_posix()
            if name in known and unit_of(name) != unit:
                graph[unit].add(unit_of(name))
    return graph


def circles(graph):
    """The strongly connected components with more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found)


def folder_of(unit):
    return unit.rsplit("/", 1)[0] if "/" in unit else "."


def folders(graph):
    out = {}
    for unit, targets in graph.items():
        out.setdefault(folder_of(unit), set())
        for t in targets:
            if folder_of(t) != folder_of(unit):
                out[folder_of(unit)].add(folder_of(t))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--src", default=str(pathlib.Path(__file__).resolve().parent.parent / "src"))
    parser.add_argument("--folder", help="only the edges between units of this folder of src/ (e.g. labels)")
    parser.add_argument("--dot", action="store_true", help="the edges as a Graphviz digraph")
    parser.add_argument("--cycles", action="store_true", help="only the circles; exit status 1 when there is one")
    args = parser.parse_args()

    graph = units(pathlib.Path(args.src))
    found = circles(graph)
    found_folders = circles(folders(graph))

    if not args.cycles:
        inside = lambda u: args.folder is None or folder_of(u) == args.folder.strip("/")
        edges = sorted((u, t) for u in graph if inside(u) for t in graph[u] if inside(t))
        if args.dot:
            print("digraph includes {")
            for u, t in edges:
                print(f'  "{u}" -> "{t}";')
            print("}")
            return 0
        for u, t in edges:
            print(f"{u} -> {t}")
        print()

    out = sys.stdout if not args.dot else sys.stderr
    if args.folder is not None:
        found = [c for c in found if all(folder_of(u) == args.folder.strip("/") for u in c)]
        found_folders = []
    for component in found:
        print("circle: " + " <-> ".join(component), file=out)
    for component in found_folders:
        print("folder circle: " + " <-> ".join(component), file=out)
    if not found and not found_folders:
        print("no circle" + (f" inside {args.folder}" if args.folder else ""), file=out)
    return 1 if args.cycles and (found or found_folders) else 0


if __name__ == "__main__":
    sys.exit(main())
