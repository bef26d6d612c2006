#!/usr/bin/env python3
"""Checks that no two files of a target compiled in unity batches define the
same file-local name where a batch can join them.

A unity batch is one translation unit: two files that each define a helper
`Foo` in an anonymous namespace (or `static`, or a namespace-scope constant)
compile alone but fail together ("redefinition").  Overloads with other
parameter types, and one alias declared again as the same type, may stand
together and are not counted.  Which files share a batch depends on the
build: CMake compiles a file with compile options of its own alone, and a
file given options by one compiler only is batched under another, which
moves every later batch boundary of its target.  So two files clash when
some choice of those files in or out puts them in one batch; files compiled
alone in every build (cmake/TestUnits.cmake, C and generated files, options
written as generator expressions) never count.

Input: the folder of per-target lists that cmake/Corvane.cmake writes at
configure time (one file per target: "batch N", then "<kind> <path>" in the
target's order, kind B batched, O batched only where it has no options of
its own, A alone).

Usage: check-unity-clashes.py [--any-shift] LIST_FOLDER
       (--any-shift: also pairs that a file added or removed before them
       could join)
       check-unity-clashes.py --names FILE...   (prints a file's names)
Prints each clash and exits 1 if any.
"""
import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")
KEYWORDS_BEFORE_NAME = {"struct", "class", "union", "enum"}
SPECIFIERS = {"static", "inline", "constexpr", "const", "volatile", "thread_local", "extern", "mutable",
              "typename", "unsigned", "signed", "long", "short", "int", "char", "bool", "double",
              "float", "void", "auto", "wchar_t", "char16_t", "char32_t", "noexcept", "override",
              "final", "decltype", "sizeof", "alignas", "operator", "return", "new", "delete",
              "true", "false", "nullptr", "this", "template", "using", "namespace", "typedef"}


STRIPPED = re.compile(r"""
    (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s"]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<comment>//[^\n]*|/\*(?:.|\n)*?\*/)
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?<!\w)'(?:\\.|[^'\\\n])+')
  | (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
""", re.M | re.X)


def strip(text):
    """The text without comments, preprocessor lines, or string and character
    contents (a string becomes ""), so braces and semicolons are the code's."""
    def keep(m):
        if m.group("raw") or m.group("string"):
            return '""'
        if m.group("char"):
            return "0"
        return "\n" * m.group(0).count("\n") or " "
    return STRIPPED.sub(keep, text)


def skip_angles(tokens, i):
    """The index after the <...> that opens at tokens[i]."""
    depth = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t in ("(", ")", ";", "{", "}"):  # a comparison, not a template list
            return i + 1
        i += 1
    return i


BUILTIN = {"int", "char", "bool", "double", "float", "void", "long", "short", "unsigned", "signed",
           "wchar_t", "char16_t", "char32_t", "auto"}


def parameters(t, open_index):
    """The parameter types of the list opening at t[open_index], names and
    default values left out: overloads of one name are told apart by them."""
    params, current, depth = [], [], 0
    for tok in t[open_index + 1:]:
        if tok in ("(", "<", "[", "{"):
            depth += 1
        elif tok in (")", ">", "]", "}"):
            if depth == 0:
                break
            depth -= 1
        if tok == "," and depth == 0:
            params.append(current)
            current = []
        else:
            current.append(tok)
    params.append(current)
    out = []
    for p in params:
        if "=" in p:
            p = p[:p.index("=")]
        if "[" in p:
            p = p[:p.index("[")] + ["*"]
        if len(p) > 1 and re.match(r"[A-Za-z_]\w*$", p[-1]) and p[-1] not in BUILTIN and p[-2] != "::":
            p = p[:-1]
        out.append(" ".join(x for x in p if x not in ("const", "volatile", "struct", "class")))
    return "(" + ",".join(out) + ")"


def declared(stmt, opens_body):
    """The names a namespace-scope statement defines: (kind, name, local)
    where local tells it has internal linkage by its own words (static, or a
    constant).  `opens_body`: the statement ends at a "{"."""
    t = list(stmt)
    while t and t[0] == "template":
        t = t[skip_angles(t, 1):] if len(t) > 1 and t[1] == "<" else t[1:]
    while t and t[0] == "[":  # attributes
        close = t.index("]") if "]" in t else len(t) - 1
        t = t[close + 2:] if close + 1 < len(t) and t[close + 1] == "]" else t[close + 1:]
    if not t or t[0] in ("using", "static_assert", "friend", "extern", "namespace") and not (
            t[0] == "using" and len(t) > 2 and t[2] == "=" and t[1] != "namespace"):
        return []
    # An alias may be declared again as the same type.
    if t[0] == "using":
        return [("alias " + " ".join(t[3:]), t[1], False)]
    if t[0] == "typedef":
        names = [x for x in t if re.match(r"[A-Za-z_]\w*$", x) and x not in SPECIFIERS]
        rest = [x for x in t[1:] if x != names[-1]] if names else []
        return [("alias " + " ".join(rest), names[-1], False)] if names else []
    static = "static" in t[:t.index("(")] if "(" in t else "static" in t
    # A type: struct/class/union/enum [class] Name [final] [: bases] {
    k = 0
    while k < len(t) and t[k] in ("static", "inline", "constexpr", "const", "alignas"):
        k += 1
    if k < len(t) and t[k] in KEYWORDS_BEFORE_NAME:
        k += 1
        if k < len(t) and t[k] in ("class", "struct"):
            k += 1
        if k < len(t) and re.match(r"[A-Za-z_]\w*$", t[k]):
            name = t[k]
            after = t[k + 1] if k + 1 < len(t) else ""
            if opens_body and after not in ("<", "::"):
                return [("type", name, False)]
        return []
    # A function: the name before the first "(" outside angle brackets.
    depth = 0
    for idx, tok in enumerate(t):
        if tok == "<":
            depth += 1
        elif tok == ">":
            depth = max(0, depth - 1)
        elif tok in ("=", "{", "[") and depth == 0:
            break
        elif tok == "(" and depth == 0:
            if idx == 0:
                return []
            name = t[idx - 1]
            qualified = idx >= 2 and t[idx - 2] in ("::", "~")
            if not opens_body or qualified or name in SPECIFIERS or not re.match(r"[A-Za-z_]\w*$", name) \
                    or "operator" in t[max(0, idx - 3):idx]:
                # A declaration, a member's definition, an operator or a
                # variable initialised with parentheses (not told apart).
                if opens_body or qualified or name in SPECIFIERS:
                    return []
                if not re.match(r"[A-Za-z_]\w*$", name):
                    return []
                # name(...) ending in ";": a prototype or a variable; a
                # prototype defines nothing, so only constants count.
                if "const" in t[:idx] or "constexpr" in t[:idx]:
                    return [("variable", name, True)]
                return []
            if re.match(r"[A-Z][A-Z0-9_]*$", name):
                return []  # a macro's expansion (TEST, TEST_F)
            return [("function" + parameters(t, idx), name, static)]
    # A variable: the identifier before its initialiser or the end, and the
    # others of a declaration list.
    names = []
    depth = 0
    last = None
    for tok in t + [";"]:
        if tok in ("(", "[", "{", "<"):
            if depth == 0 and last and tok != "<":
                names.append(last)
            last = None
            depth += 1
        elif tok in (")", "]", "}", ">"):
            depth = max(0, depth - 1)
        elif depth == 0:
            if tok in ("=", ",", ";"):
                if last:
                    names.append(last)
                last = None
                if tok == "=":
                    depth = 1000  # skip the initialiser up to the next "," at top level
            elif re.match(r"[A-Za-z_]\w*$", tok) and tok not in SPECIFIERS:
                last = tok
            elif tok == "::":
                last = None
        elif depth >= 1000 and tok == ",":
            depth = 0
    if "::" in t[:t.index("=")] if "=" in t else False:
        return []  # a static member's definition
    pointer_after_const = False
    if "const" in t or "constexpr" in t:
        first = min(i for i, x in enumerate(t) if x in ("const", "constexpr"))
        pointer_after_const = "*" in t[first:] and "constexpr" not in t and t.count("const") == 1
    local = static or (("const" in t or "constexpr" in t) and not pointer_after_const and "inline" not in t)
    return [("variable", x, local) for x in dict.fromkeys(names)]


def file_local_names(path):
    """(scope, name) -> its kinds (a function's with its parameter types)
    for every file-local name defined at namespace scope: in an anonymous
    namespace (with the enumerators of its unscoped enumerations), static,
    or a namespace-scope constant.  Macros are not read."""
    with open(path, encoding="utf-8", errors="replace") as f:
        tokens = TOKEN.findall(strip(f.read()))
    found = {}
    # Each open brace: ("ns", name) for each name of a named namespace then
    # ("group", how many), ("anon", None), ("extern", None), or ("other",
    # info) for bodies that are not namespaces.
    stack = []
    stmt = []
    i = 0

    def at_namespace_scope():
        return all(kind != "other" for kind, _ in stack)

    def scope_name():
        return "::".join(name for kind, name in stack if kind == "ns")

    def in_anon():
        return any(kind == "anon" for kind, _ in stack)

    def record(kind, name, local):
        if in_anon() or local:
            found.setdefault((scope_name(), name), set()).add(kind)

    while i < len(tokens):
        tok = tokens[i]
        if not at_namespace_scope():
            if tok == "{":
                stack.append(("other", None))
            elif tok == "}":
                kind, info = stack.pop()
                # After a class or initialiser body the statement goes on to
                # its ";"; after a function body a new one starts.
                if at_namespace_scope() and info and info.get("function"):
                    stmt = []
            elif len(stack) >= 1 and stack[-1][1] and stack[-1][1].get("enum") and len(
                    [s for s in stack if s[0] == "other"]) == 1:
                # An enumerator of an unscoped enumeration at namespace scope.
                prev = tokens[i - 1]
                if re.match(r"[A-Za-z_]\w*$", tok) and prev in ("{", ",") and tokens[i + 1] in (",", "=", "}"):
                    info = stack[-1][1]
                    if info["anon"]:
                        found.setdefault((info["scope"], tok), set()).add("enumerator")
            i += 1
            continue
        if tok == "namespace":
            j = i + 1
            names = []
            while j < len(tokens) and tokens[j] not in ("{", ";", "="):
                if tokens[j] != "::" and tokens[j] != "inline":
                    names.append(tokens[j])
                j += 1
            if j < len(tokens) and tokens[j] == "{":
                if names:
                    stack.extend(("ns", n) for n in names)
                    stack.append(("group", len(names)))
                else:
                    stack.append(("anon", None))
                i = j + 1
                stmt = []
                continue
            # An alias: namespace X = Y;
            while j < len(tokens) and tokens[j] != ";":
                j += 1
            i = j + 1
            stmt = []
            continue
        if tok == "extern" and i + 2 < len(tokens) and tokens[i + 1] == '""' and tokens[i + 2] == "{":
            stack.append(("extern", None))
            i += 3
            stmt = []
            continue
        if tok == "}":
            if stack:
                kind, info = stack.pop()
                if kind == "group":
                    del stack[len(stack) - info:]
            stmt = []
            i += 1
            continue
        if tok == ";":
            for kind, name, local in declared(stmt, False):
                record(kind, name, local)
            stmt = []
            i += 1
            continue
        if tok == "{":
            names = declared(stmt, True)
            is_function = any(k == "function" for k, _, _ in names)
            for kind, name, local in names:
                record(kind, name, local)
            # Values of the statement's variables are not bodies to read;
            # an unscoped enumeration's names are the namespace's.
            info = {"function": is_function}
            head = [x for x in stmt if x not in ("static", "inline", "constexpr", "const")]
            if head and head[0] == "enum" and (len(head) < 2 or head[1] not in ("class", "struct")):
                info.update(enum=True, anon=in_anon(), scope=scope_name())
            if is_function or (names and names[0][0] == "type"):
                stmt = [] if is_function else stmt
            stack.append(("other", info))
            i += 1
            continue
        stmt.append(tok)
        i += 1
    return found


def read_lists(folder):
    targets = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        batch = int(lines[0].split()[1]) if lines and lines[0].startswith("batch ") else 8
        files = [(line[0], line[2:]) for line in lines[1:] if len(line) > 2]
        targets[os.path.splitext(name)[0]] = (batch, files)
    return targets


def batched_positions(files):
    """For each file that may be batched: its kind and how many files before
    it are batched in every build (B) and only in some (O)."""
    out = []
    sure = maybe = 0
    for kind, path in files:
        if kind == "A":
            continue
        out.append((kind, path, sure, maybe))
        if kind == "B":
            sure += 1
        else:
            maybe += 1
    return out


def may_meet(batch, first, second):
    """Whether some build puts the two files in one batch: each file batched
    only in some builds may be in or out, which moves the later boundaries."""
    _, _, sure_a, maybe_a = first
    kind_b, _, sure_b, maybe_b = second
    for x in range(maybe_a + 1):  # the O files before the first that are batched
        for y in range(maybe_b - maybe_a + 1):  # ... and between the two (the first among them)
            if first[0] == "O" and y == 0:
                continue  # the first is batched, so it counts among those before the second
            pos_a = sure_a + x
            pos_b = sure_b + x + y
            if pos_a // batch == pos_b // batch:
                return True
    return False


def clashing(first, second):
    """The names two files both define in one scope: every kind of name but
    overloads of a function with other parameter types and one alias of the
    same type, which may stand together."""
    out = []
    for key in sorted(set(first) & set(second)):
        kinds_a, kinds_b = first[key], second[key]
        functions_only = all(k.startswith("function") for k in kinds_a | kinds_b)
        same_alias = all(k.startswith("alias ") for k in kinds_a | kinds_b) and len(kinds_a | kinds_b) == 1
        if not same_alias and (not functions_only or kinds_a & kinds_b):
            out.append(key)
    return out


def clashes(batch, files, names_of, any_shift=False):
    """Pairs of files of one target that some build compiles in one batch
    (with any_shift: that lie close enough for a shift of the batch
    boundaries to join them) and that define one file-local name:
    (first, second, [names])."""
    out = []
    entries = batched_positions(files)
    for a in range(len(entries)):
        for b in range(a + 1, len(entries)):
            if entries[b][2] - entries[a][2] - (entries[a][0] == "B") > batch - 2:
                break  # too far apart for any build
            if any_shift or may_meet(batch, entries[a], entries[b]):
                common = clashing(names_of(entries[a][1]), names_of(entries[b][1]))
                if common:
                    out.append((entries[a][1], entries[b][1], common))
    return out


def main(argv):
    if len(argv) >= 2 and argv[1] == "--names":
        for path in argv[2:]:
            for (scope, name), kinds in sorted(file_local_names(path).items()):
                for kind in sorted(kinds):
                    print(f"{path}: {kind} {scope + '::' if scope else ''}{name}")
        return 0
    any_shift = "--any-shift" in argv
    argv = [a for a in argv if a != "--any-shift"]
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__[__doc__.index("Usage:"):].strip(), file=sys.stderr)
        return 2
    cache = {}

    def names_of(path):
        if path not in cache:
            cache[path] = file_local_names(path) if os.path.exists(path) else {}
        return cache[path]

    faults = 0
    for target, (batch, files) in read_lists(argv[1]).items():
        for first, second, common in clashes(batch, files, names_of, any_shift):
            shown = ", ".join((s + "::" if s else "") + n for s, n in common)
            print(f"{target}: {first} and {second} may share a unity batch and both define {shown}: "
                  f"rename one, or list one in cmake/TestUnits.cmake")
            faults += 1
    if faults:
        print(f"{faults} clash(es)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
