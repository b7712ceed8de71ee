#!/usr/bin/env python3
"""Holds libcorvane.so's exported dynamic symbols to its public headers.

What the public headers declare is read from the headers themselves, after the compiler's
preprocessor has expanded their macros (the record-data classes are declared by one): every
class and struct they define in namespace corvane, every free function they declare without a
body (friends included), every explicit instantiation they declare, and the C entry points.
Then:

- each of those carries CORVANE_EXPORT (a class template only when the library instantiates it
  explicitly; otherwise a program instantiates its own), since the library is built with hidden visibility and
  an unmarked one is missing from the library even though a header offers it;
- every symbol the library exports belongs to one of them (a member, a vtable, a typeinfo, a
  static of one of its functions): no internal, and no instantiation of the standard library;
  a class that a public class only declares inside itself (its `class Impl;`) is internal, though
  its name lies inside a public one;
- every symbol that the library's objects define strongly for one of them is exported, every
  declared free function is exported, and so is every declared explicit instantiation.

Usage: exported_symbols.py --nm NM --cxxfilt CXXFILT --cxx CXX --source-dir DIR
                           --library LIB --archive ARCHIVE HEADER...
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

EXPORT = "@EXPORT@"
CLASS_KEYS = ("class", "struct", "union")
SPECIAL = re.compile(
    r"^(vtable for |VTT for |typeinfo for |typeinfo name for |construction vtable for |"
    r"guard variable for |non-virtual thunk to |virtual thunk to |covariant return thunk to |"
    r"TLS init function for |TLS wrapper function for |reference temporary #\d+ for )")
OPERATOR = re.compile(
    r"\boperator(?:\(\)|\[\]|<=>|<<=|>>=|->\*|->|<<|>>|<=|>=|==|!=|&&|\|\||\+\+|--|"
    r"[-+*/%^&|~!=<>,]=?| new(?:\[\])?| delete(?:\[\])?)")
TOKEN = re.compile(
    r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|@EXPORT@|[A-Za-z_]\w*|\d[\w.]*|::|->|<<|>>|'
    r"==|!=|<=|>=|&&|\|\||\S")


def preprocessed_public_text(cxx, source_dir, headers):
    """The text of the public headers, macros expanded, without what they include from
    elsewhere."""
    with tempfile.TemporaryDirectory() as scratch:
        unit = os.path.join(scratch, "public.cpp")
        with open(unit, "w") as f:
            for header in headers:
                f.write('#include "%s"\n' % header)
        out = subprocess.run([cxx, "-std=c++20", "-E", "-I" + source_dir, unit],
                             check=True, capture_output=True, text=True).stdout
    wanted = {os.path.realpath(h) for h in headers}
    keep, text = False, []
    for line in out.splitlines():
        marker = re.match(r'^# \d+ "(.*)"', line)
        if marker:
            keep = os.path.realpath(marker.group(1)) in wanted
        elif keep:
            text.append(line)
    text = "\n".join(text)
    return re.sub(r'__attribute__\s*\(\(\s*visibility\s*\(\s*"default"\s*\)\s*\)\)', EXPORT,
                  text)


def strip_template_head(tokens):
    """The tokens after a leading template<...> (one or more)."""
    while tokens[:1] == ["template"] and tokens[1:2] == ["<"]:
        depth, i = 0, 1
        while i < len(tokens):
            depth += {"<": 1, ">": -1, ">>": -2}.get(tokens[i], 0)
            i += 1
            if depth <= 0:
                break
        tokens = tokens[i:]
    return tokens


def function_name(tokens):
    """The declared name of a function declaration's tokens, or None when it declares none."""
    depth = 0
    for i, token in enumerate(tokens):
        if token == "[":
            depth += 1
        elif token == "]":
            depth -= 1
        elif token == "=" and depth == 0:
            return None  # a variable with an initializer
        elif token == "(" and depth == 0 and i > 0:
            if tokens[i - 1] == "operator":  # operator()
                return "operator()"
            if i >= 2 and tokens[i - 2] == "operator":
                return "operator" + tokens[i - 1]
            return tokens[i - 1] if re.match(r"[A-Za-z_]\w*$", tokens[i - 1]) else None
    return None


class PublicApi:
    def __init__(self):
        self.classes = {}        # qualified name -> marked
        self.functions = {}      # qualified name -> marked
        self.instantiations = {}  # "Template<argument>" -> marked
        # Class templates: a program instantiates its own, unless the library instantiates one
        # explicitly; then the template carries the mark too.
        self.templates = {}      # qualified name -> marked
        # Classes declared, never defined, inside a public class: its hidden implementation.
        self.opaque = set()       # qualified name

    def read(self, text):
        # Scopes: ("namespace", name), ("linkage",), ("class", qualified name), ("block",).
        scopes, statement = [], []
        def namespaces():
            return [part for s in scopes if s[0] == "namespace" for part in s[1].split("::")]

        for token in TOKEN.findall(text):
            if token.startswith('"') or token.startswith("'"):
                token = '""'
            here = scopes[-1][0] if scopes else "namespace"
            if token == "{":
                head = strip_template_head(statement)
                scopes.append(self.open_scope(head, namespaces(), here, head != statement))
                statement = []
            elif token == "}":
                scopes.pop()
                statement = []
            elif token == ";":
                if here in ("namespace", "linkage"):
                    self.namespace_statement(strip_template_head(statement), namespaces())
                elif here == "class" and "friend" in statement:
                    self.declare_function(statement, namespaces())
                elif here == "class":
                    names = [t for t in statement if t != EXPORT]
                    while names[1:2] == [":"] and names[0] in ("public", "protected", "private"):
                        names = names[2:]
                    if (len(names) == 2 and names[0] in CLASS_KEYS and
                            re.match(r"[A-Za-z_]\w*$", names[1])):
                        self.opaque.add(scopes[-1][1] + "::" + names[1])
                statement = []
            else:
                statement.append(token)

    def open_scope(self, head, namespace, here, template):
        if here in ("namespace", "linkage"):
            if head[:1] == ["namespace"]:
                return ("namespace", "".join(head[1:]))
            if head[:1] == ["extern"] and head[1:2] == ['""']:
                return ("linkage",)
            keys = [t for t in head if t in CLASS_KEYS]
            if head and head[0] in CLASS_KEYS + (EXPORT,) and keys:
                names = [t for t in head[head.index(keys[0]) + 1:]
                         if re.match(r"[A-Za-z_]\w*$", t) and t != "final" and t != EXPORT]
                qualified = "::".join(namespace + names[:1])
                if namespace[:1] == ["corvane"]:
                    marked = EXPORT in head[:head.index(names[0])]
                    if template:
                        self.templates[qualified] = marked
                    else:
                        self.classes[qualified] = marked
                return ("class", qualified)
        return ("block",)

    def namespace_statement(self, statement, namespace):
        if not statement or statement[0] in ("using", "typedef", "static_assert", "namespace"):
            return
        if statement[:2] == ["extern", "template"]:
            rest = [t for t in statement[2:] if t not in CLASS_KEYS]
            marked = EXPORT in rest
            rest = [t for t in rest if t != EXPORT]
            self.instantiations["".join(rest)] = marked
            return
        if statement[0] in CLASS_KEYS or statement[0] == "enum":
            return  # a declaration ahead of the definition
        self.declare_function(statement, namespace)

    def declare_function(self, statement, namespace):
        name = function_name([t for t in statement if t != "friend"])
        if name is not None:
            self.functions["::".join(namespace + [name])] = EXPORT in statement


def owner(symbol):
    """The qualified name that a demangled symbol belongs to, as a list of its parts."""
    while True:
        special = SPECIAL.match(symbol)
        if not special:
            break
        symbol = symbol[special.end():]
    symbol = symbol.split("-in-")[0]
    # An operator's own brackets are not those of template arguments or parameters.
    hide = str.maketrans("<>()", "\x01\x02\x03\x04")
    symbol = OPERATOR.sub(lambda m: m.group(0).translate(hide), symbol)
    symbol = symbol.replace("[abi:cxx11]", "")
    # A return type written as decltype(...) precedes the name; it names nothing of its own.
    while "decltype" in symbol:
        start = symbol.index("decltype")
        end = symbol.index("(", start)
        depth = 0
        while end < len(symbol):
            depth += {"(": 1, ")": -1}.get(symbol[end], 0)
            end += 1
            if depth == 0:
                break
        symbol = symbol[:start] + symbol[end:]
    flat, depth = [], 0
    for c in symbol:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            flat.append(c)
    flat = "".join(flat).split("(")[0].strip()
    flat = flat.translate(str.maketrans("\x01\x02\x03\x04", "<>()"))
    return flat.split(" ")[-1].split("::")


def exported_names(nm, cxxfilt, path, dynamic):
    """(type letter, demangled name) of every defined global symbol of a library."""
    command = [nm, "--defined-only", "-g"] + (["-D"] if dynamic else []) + [path]
    rows = []
    for line in subprocess.run(command, check=True, capture_output=True, text=True).stdout.split(
            "\n"):
        fields = line.split(None, 2)
        if len(fields) == 3 and len(fields[1]) == 1:
            rows.append((fields[1], fields[2]))
    # The address sanitizer's indicator of a global names it: it belongs where the global does.
    names = [re.sub(r"^__odr_asan_gen_", "", name) for _, name in rows]
    demangled = subprocess.run([cxxfilt], input="\n".join(names), check=True,
                               capture_output=True, text=True).stdout.split("\n")
    return [(kind, name) for (kind, _), name in zip(rows, demangled)]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--nm", "--cxxfilt", "--cxx", "--source-dir", "--library", "--archive"):
        parser.add_argument(option, required=True)
    parser.add_argument("headers", nargs="+")
    args = parser.parse_args()

    api = PublicApi()
    api.read(preprocessed_public_text(args.cxx, args.source_dir, args.headers))
    problems = []
    for kind, table in (("class", api.classes), ("function", api.functions),
                        ("explicit instantiation", api.instantiations)):
        problems += ["the public %s %s lacks CORVANE_EXPORT" % (kind, name)
                     for name, marked in sorted(table.items()) if not marked]
    for instantiation in api.instantiations:
        template = instantiation.split("<")[0]
        for name, marked in api.templates.items():
            if name.split("::")[-1] == template:
                api.classes[name] = marked
                if not marked:
                    problems.append("the class template %s, instantiated by the library, lacks "
                                    "CORVANE_EXPORT" % name)
    classes = {tuple(name.split("::")) for name in api.classes}
    functions = {tuple(name.split("::")) for name in api.functions}
    opaque = {tuple(name.split("::")) for name in api.opaque}

    def public(parts):
        if any(tuple(parts[:n]) in opaque for n in range(1, len(parts) + 1)):
            return False
        return tuple(parts) in functions or any(
            tuple(parts[:n]) in classes for n in range(1, len(parts) + 1))

    exported = exported_names(args.nm, args.cxxfilt, args.library, dynamic=True)
    exported_set = {name for _, name in exported}
    for kind, name in exported:
        parts = owner(name)
        if public(parts):
            continue
        problems.append("exported but not public: %s %s" % (kind, name))

    defined = exported_names(args.nm, args.cxxfilt, args.archive, dynamic=False)
    # Strong definitions, and a class's vtable and typeinfo, which follow the class's visibility
    # even where they are emitted weak; other weak symbols are inline code, hidden on purpose.
    for kind, name in defined:
        class_data = re.match(r"(vtable|typeinfo|typeinfo name) for ", name)
        if ((kind in "TDBRGS" or class_data) and public(owner(name)) and
                name not in exported_set):
            problems.append("public but not exported: %s %s" % (kind, name))
    owners = {tuple(owner(name)) for name in exported_set}
    for name in sorted(api.functions):
        if tuple(name.split("::")) not in owners:
            problems.append("the public function %s is not exported" % name)
    for instantiation in sorted(api.instantiations):
        template, argument = re.match(r"(\w+)<(.*)>$", instantiation).groups()
        if not any(re.search(r"\b%s<(\w+::)*%s>" % (template, re.escape(argument)), name)
                   for name in exported_set):
            problems.append("the instantiation %s is not exported" % instantiation)

    print("%d exported dynamic symbols; %d public classes, %d public functions, "
          "%d explicit instantiations in %d headers" %
          (len(exported), len(api.classes), len(api.functions), len(api.instantiations),
           len(args.headers)))
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
