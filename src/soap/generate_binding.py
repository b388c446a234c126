#!/usr/bin/env python3
"""Writes the C++ binding of a SOAP service from its description (see ismp_binding.txt):
the classes of its types (T2 with the fields, T derived from it), their field tables, the
binding's operation and list tables, and a class with one typed method per operation.

  generate_binding.py DESCRIPTION OUTPUT_DIR BASENAME
writes OUTPUT_DIR/BASENAME.h, BASENAME.cpp, BASENAME_Service.h and BASENAME_Service.cpp.
"""

import os
import re
import sys

SCALARS = {
    "string": ("QString", "String"),
    "int16": ("qint16", "Int16"),
    "int32": ("qint32", "Int32"),
    "int64": ("qint64", "Int64"),
    "uint8": ("quint8", "UInt8"),
    "boolean": ("bool", "Boolean"),
    "double": ("double", "Double"),
    "dateTime": ("XsDateTime", "DateTime"),
    "decimal": ("XsDecimal", "Decimal"),
}


def fail(lineno, text):
    sys.exit("binding description, line %d: %s" % (lineno, text))


def parse(path):
    d = dict(interface=None, iid=None, operations=[], types={}, type_order=[], lists=[])
    ns = None
    current = None
    for lineno, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if raw[0] in " \t":
            if current is None:
                fail(lineno, "field outside a type")
            parts = line.split()
            if len(parts) != 2:
                fail(lineno, "expected: NAME TYPE")
            current["fields"].append((parts[0], parts[1]))
            continue
        current = None
        words = line.split()
        if words[0] == "interface":
            d["interface"], d["iid"] = words[1], words[2]
        elif words[0] == "operation":
            m = re.match(r"operation (\w+)((?: \w+:\w+(?:\[\])?)*) -> (\w+)$", line)
            if not m:
                fail(lineno, "expected: operation NAME part:TYPE ... -> REPLY")
            parts = [tuple(p.split(":")) for p in m.group(2).split()]
            d["operations"].append(dict(name=m.group(1), parts=parts, reply=m.group(3)))
        elif words[0] == "namespace":
            ns = words[1]
        elif words[0] == "type":
            m = re.match(r"type (\w+)(?: : (\w+))?$", line)
            if not m or ns is None:
                fail(lineno, "expected: type NAME [: BASE] after a namespace")
            current = dict(name=m.group(1), base=m.group(2), ns=ns, fields=[])
            if current["name"] in d["types"]:
                fail(lineno, "type %s given twice" % current["name"])
            d["types"][current["name"]] = current
            d["type_order"].append(current["name"])
        elif words[0] == "list":
            if len(words) != 3 or ns is None:
                fail(lineno, "expected: list ArrayOfNAME NAME after a namespace")
            d["lists"].append(dict(name=words[1], item=words[2], ns=ns))
        else:
            fail(lineno, "unknown line")
    check(d)
    return d


def check(d):
    types = d["types"]
    listed = {l["item"]: l for l in d["lists"]}
    for l in d["lists"]:
        if l["item"] not in types:
            sys.exit("list %s: unknown item type %s" % (l["name"], l["item"]))
        if types[l["item"]]["ns"] != l["ns"]:
            sys.exit("list %s is not in its item's namespace" % l["name"])
    for t in types.values():
        if t["base"] and t["base"] not in types:
            sys.exit("type %s: unknown base %s" % (t["name"], t["base"]))
        for fname, ftype in t["fields"]:
            base = ftype.rstrip("[]")
            if base not in SCALARS and base not in types:
                sys.exit("%s.%s: unknown type %s" % (t["name"], fname, ftype))
            if ftype.endswith("[]") and base not in listed:
                sys.exit("%s.%s: no list type for %s" % (t["name"], fname, base))
    for op in d["operations"]:
        for pname, ptype in op["parts"]:
            base = ptype.rstrip("[]")
            if base not in SCALARS and base not in types:
                sys.exit("operation %s: unknown part type %s" % (op["name"], ptype))
        if op["reply"] not in types:
            sys.exit("operation %s: unknown reply %s" % (op["name"], op["reply"]))


def class_order(d):
    """Types ordered so that each class comes after the classes it holds or derives from."""
    types = d["types"]
    done, order = set(), []

    def visit(name, path):
        if name in done:
            return
        if name in path:
            sys.exit("types hold each other by value: %s" % " -> ".join(path + [name]))
        t = types[name]
        deps = [t["base"]] if t["base"] else []
        deps += [f.rstrip("[]") for _, f in t["fields"] if f.rstrip("[]") in types]
        for dep in deps:
            if dep != name:
                visit(dep, path + [name])
        done.add(name)
        order.append(name)

    for name in d["type_order"]:
        visit(name, [])
    return order


def cpp_type(ftype):
    base = ftype.rstrip("[]")
    inner = SCALARS[base][0] if base in SCALARS else base + "2"
    return "std::vector<%s>" % inner if ftype.endswith("[]") else inner


def xs_kind(ftype, types):
    if ftype.endswith("[]"):
        return "List"
    return SCALARS[ftype][1] if ftype in SCALARS else "Object"


def value_type(ftype, types):
    base = ftype.rstrip("[]")
    return "&detail::%s" % base if base in types else "nullptr"


def write_header(d, out, basename):
    types = d["types"]
    w = out.append
    w("#pragma once\n")
    w("// Generated by src/soap/generate_binding.py from the binding's description; do not edit.\n")
    w('#include "soap/TypeInfo.h"')
    w('#include "soap/XsValues.h"\n')
    w("#include <QString>")
    w("#include <QtGlobal>\n")
    w("#include <optional>")
    w("#include <vector>\n")
    w("namespace karvo::soap {\n")
    w("// The operations, types and lists of the %s service." % d["interface"])
    w("const BindingInfo &%sBinding();\n" % d["interface"].lower())
    for name in class_order(d):
        t = types[name]
        base = (" : public %s2" % t["base"]) if t["base"] else ""
        w("class %s2%s\n{\npublic:" % (name, base))
        for fname, ftype in t["fields"]:
            w("    std::optional<%s> %s;" % (cpp_type(ftype), fname))
        w("\n    bool operator==(const %s2 &) const = default;" % name)
        w("    static const TypeInfo &xmlType();")
        w("};\n")
        w("// The global element %s." % name)
        w("class %s : public %s2\n{\n};\n" % (name, name))
    w("} // namespace karvo::soap")


def write_source(d, out, basename):
    types = d["types"]
    w = out.append
    w("// Generated by src/soap/generate_binding.py from the binding's description; do not edit.\n")
    w('#include "soap/%s.h"\n' % basename)
    w("namespace karvo::soap {\n")
    w("namespace detail {")
    for name in d["type_order"]:
        w("extern const TypeInfo %s;" % name)
    w("} // namespace detail\n")
    w("namespace {\n")
    for name in d["type_order"]:
        t = types[name]
        for fname, _ in t["fields"]:
            w("void *m_%s_%s(void *o) { return &static_cast<%s2 *>(o)->%s; }" % (name, fname, name, fname))
        if t["base"]:
            w("void *base_%s(void *o) { return static_cast<%s2 *>(static_cast<%s2 *>(o)); }"
              % (name, t["base"], name))
        if t["fields"]:
            w("const FieldInfo fields_%s[] = {" % name)
            for fname, ftype in t["fields"]:
                w('    {"%s", XsType::%s, %s, &m_%s_%s},'
                  % (fname, xs_kind(ftype, types), value_type(ftype, types), name, fname))
            w("};")
    w("\n} // namespace\n")
    w("namespace detail {")
    for name in d["type_order"]:
        t = types[name]
        w('const TypeInfo %s = {"%s", "%s2", "%s", %s, %s, %s, %d, &ValueOpsOf<%s2>::table};'
          % (name, name, name, t["ns"],
             "&detail::%s" % t["base"] if t["base"] else "nullptr",
             "&base_%s" % name if t["base"] else "nullptr",
             "fields_%s" % name if t["fields"] else "nullptr",
             len(t["fields"]), name))
    w("} // namespace detail\n")
    for name in d["type_order"]:
        w("const TypeInfo &%s2::xmlType() { return detail::%s; }" % (name, name))
    w("\nnamespace {\n")
    for op in d["operations"]:
        w("const PartInfo parts_%s[] = {" % op["name"])
        w('    {"token", XsType::Int32, nullptr},')
        for pname, ptype in op["parts"]:
            w('    {"%s", XsType::%s, %s},' % (pname, xs_kind(ptype, types), value_type(ptype, types)))
        w("};")
    w("const OperationInfo operations[] = {")
    for op in d["operations"]:
        w('    {"%s", parts_%s, %d, &detail::%s},' % (op["name"], op["name"], len(op["parts"]) + 1, op["reply"]))
    w("};")
    w("const TypeInfo *const types[] = {")
    for name in d["type_order"]:
        w("    &detail::%s," % name)
    w("};")
    w("const ListTypeInfo lists[] = {")
    for l in d["lists"]:
        w('    {"%s", &detail::%s},' % (l["name"], l["item"]))
    w("};\n")
    w("} // namespace\n")
    w("const BindingInfo &%sBinding()\n{" % d["interface"].lower())
    w('    static const BindingInfo binding = {"%s", "%s", operations, std::size(operations),'
      % (d["interface"], d["iid"]))
    w("                                        types, std::size(types), lists, std::size(lists)};")
    w("    return binding;\n}\n")
    w("} // namespace karvo::soap")


def part_param(ptype):
    base = ptype.rstrip("[]")
    if ptype.endswith("[]"):
        return "const std::vector<%s2> &" % base
    if base in SCALARS:
        c = SCALARS[base][0]
        return ("const %s &" % c) if c in ("QString", "XsDateTime", "XsDecimal") else ("%s " % c)
    return "const %s2 &" % base


def write_service(d, out_h, out_c, basename):
    iface = d["interface"]
    h = out_h.append
    h("#pragma once\n")
    h("// Generated by src/soap/generate_binding.py from the binding's description; do not edit.\n")
    h('#include "soap/%s.h"' % basename)
    h('#include "soap/SoapClient.h"\n')
    h("namespace karvo::soap {\n")
    h("// The %s service at one address: one blocking method per operation. Each throws" % iface)
    h("// SoapError when the call fails; the reply belongs to the caller.")
    h("class %s\n{\npublic:" % iface)
    h("    // unit: the registered unit whose namespaces and SOAP actions the calls use.")
    h("    %s(const QString &unit, const QUrl &address, SoapClientOptions options = {});\n" % iface)
    for op in d["operations"]:
        params = ["qint32 token"] + ["%s%s" % (part_param(pt), pn) for pn, pt in op["parts"]]
        h("    %s %s(%s);" % (op["reply"], op["name"], ", ".join(params)))
    h("\n    SoapClient &client() { return m_client; }\n")
    h("private:\n    SoapClient m_client;\n};\n")
    h("} // namespace karvo::soap")
    c = out_c.append
    c("// Generated by src/soap/generate_binding.py from the binding's description; do not edit.\n")
    c('#include "soap/%s_Service.h"\n' % basename)
    c("namespace karvo::soap {\n")
    c("%s::%s(const QString &unit, const QUrl &address, SoapClientOptions options)" % (iface, iface))
    c("    : m_client(%sBinding(), unit, address, std::move(options))\n{\n}\n" % iface.lower())
    for i, op in enumerate(d["operations"]):
        params = ["qint32 token"] + ["%s%s" % (part_param(pt), pn) for pn, pt in op["parts"]]
        c("%s %s::%s(%s)\n{" % (op["reply"], iface, op["name"], ", ".join(params)))
        c("    const std::optional<qint32> tokenValue(token);")
        args = ["&tokenValue"]
        for pn, pt in op["parts"]:
            if pt in SCALARS:
                c("    const std::optional<%s> %sValue(%s);" % (SCALARS[pt][0], pn, pn))
                args.append("&%sValue" % pn)
            else:
                args.append("&%s" % pn)
        c("    const void *parts[] = {%s};" % ", ".join(args))
        c("    %s reply;" % op["reply"])
        c("    m_client.invoke(%sBinding().operations[%d], parts, static_cast<%s2 *>(&reply));"
          % (iface.lower(), i, op["reply"]))
        c("    return reply;\n}\n")
    c("} // namespace karvo::soap")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    desc, outdir, basename = sys.argv[1:]
    d = parse(desc)
    os.makedirs(outdir, exist_ok=True)
    outputs = {}
    h, c, sh, sc = [], [], [], []
    write_header(d, h, basename)
    write_source(d, c, basename)
    write_service(d, sh, sc, basename)
    outputs[basename + ".h"] = h
    outputs[basename + ".cpp"] = c
    outputs[basename + "_Service.h"] = sh
    outputs[basename + "_Service.cpp"] = sc
    for name, lines in outputs.items():
        text = "\n".join(lines) + "\n"
        path = os.path.join(outdir, name)
        # Unchanged outputs keep their time stamp, so nothing that includes them rebuilds.
        if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
