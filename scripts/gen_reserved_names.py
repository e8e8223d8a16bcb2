#!/usr/bin/env python3
"""Writes engine/cli/cmd_new_reserved.hpp: the names `new` refuses because the standard headers
declare or define them in the global namespace, where a game's namespace of that name does not
compile.

    scripts/gen_reserved_names.py [--check] [--compiler CXX:STD ...]

For each compiler (by default g++ with -std=c++23 and clang++-16 with -std=c++2b, the two the
README builds with) it includes every standard header the compiler has, takes each word of the
game name's shape (a-z first, then a-z, 0-9 and _) that the preprocessed headers contain, and
keeps those where `namespace N {}` after the headers fails but compiles without them; every
macro of that shape counts as well, since a function-like one is not expanded there and still
takes the name. The table is the union over the compilers, sorted. With --check it writes
nothing and fails when the file in the tree differs from what it would write.
"""

import argparse
import pathlib
import re
import subprocess
import sys

OUT = pathlib.Path(__file__).resolve().parent.parent / "engine/cli/cmd_new_reserved.hpp"
COMPILERS = ["g++:c++23", "clang++-16:c++2b"]

# The C++ headers, and the C headers C++ keeps (the <name.h> forms and <stdatomic.h>). A header a
# compiler's library lacks (g++ 12 has no <format>) is left out for that compiler.
CPP_HEADERS = """
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem format forward_list
    fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
    limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
    random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
    spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view strstream
    syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
    utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split()
C_HEADERS = [
    name + ".h"
    for name in """
    assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign
    stdarg stdatomic stdbool stddef stdint stdio stdlib string tgmath time uchar wchar wctype
""".split()
]

# The keywords and alternative tokens: `namespace N {}` fails for them without any header, and a
# keyword in the candidates would throw the parser off the lines after it.
KEYWORDS = set("""
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast requires return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
    xor xor_eq
""".split())

SHAPE = re.compile(r"[a-z][a-z0-9_]*")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
DEFINE = re.compile(r"#define ([A-Za-z_][A-Za-z0-9_]*)")


class Compiler:
    def __init__(self, spec):
        self.cxx, _, std = spec.partition(":")
        self.flags = ["-std=" + (std or "c++23"), "-x", "c++", "-"]
        # clang's driver takes -ferror-limit; g++ -fmax-errors.
        limit = "-ferror-limit=0" if pathlib.Path(self.cxx).name.startswith("clang") else "-fmax-errors=0"
        self.check_flags = ["-fsyntax-only", limit]

    def run(self, source, *flags):
        return subprocess.run([self.cxx, *self.flags, *flags], input=source, capture_output=True, text=True)

    def output(self, source, *flags):
        r = self.run(source, *flags)
        if r.returncode != 0:
            sys.exit("%s failed on the standard headers:\n%s" % (self.cxx, r.stderr))
        return r.stdout

    def failing_namespaces(self, prefix, names):
        """The names whose `namespace N {}` line after `prefix` has an error."""
        first = prefix.count("\n") + 1
        body = "".join("namespace %s {}\n" % n for n in names)
        r = self.run(prefix + body, *self.check_flags)
        failed = set()
        for m in re.finditer(r"^<stdin>:(\d+):\d+: error", r.stderr, re.M):
            line = int(m.group(1)) - first
            if 0 <= line < len(names):
                failed.add(names[line])
        return failed


def includes(headers):
    return "".join("#include <%s>\n" % h for h in headers)


def reserved(compiler):
    headers = [h for h in CPP_HEADERS + C_HEADERS if compiler.run(includes([h]), "-fsyntax-only").returncode == 0]
    prefix = includes(headers)
    macros = {m.group(1) for m in DEFINE.finditer(compiler.output(prefix, "-E", "-dM"))}
    words = set(WORD.findall(compiler.output(prefix, "-E", "-P")))
    shaped = lambda names: {n for n in names if SHAPE.fullmatch(n)}
    candidates = sorted(shaped(words) - macros - KEYWORDS)
    taken = compiler.failing_namespaces(prefix, candidates) - compiler.failing_namespaces("", candidates)
    # Every other candidate must compile after the headers, or an error was put on the wrong line.
    rest = [c for c in candidates if c not in taken]
    stray = compiler.failing_namespaces(prefix, rest)
    if stray:
        sys.exit("%s: namespaces still fail after the taken names are out: %s" % (compiler.cxx, sorted(stray)))
    return taken | shaped(macros)


def table(names):
    lines = [
        "#pragma once",
        "// The names the standard headers declare or define in the global namespace, where a game's",
        "// namespace of the same name does not compile. Made by scripts/gen_reserved_names.py; not",
        "// edited by hand.",
        "",
        "#include <algorithm>",
        "#include <array>",
        "#include <string_view>",
        "",
        "namespace engine_cli::cmd_new {",
        "",
        "// Each N where `namespace N {}` failed after all standard headers (g++ 12, clang 16), or a macro.",
        "inline constexpr std::array<std::string_view, %d> IMPLEMENTATION_NAMES = {" % len(names),
    ]
    lines += ['    "%s",' % n for n in names]
    lines += [
        "};",
        'static_assert(std::ranges::is_sorted(IMPLEMENTATION_NAMES), "binary_search needs the names sorted");',
        "",
        "}  // namespace engine_cli::cmd_new",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="compare with the file in the tree, write nothing")
    parser.add_argument("--compiler", action="append", metavar="CXX:STD", help="a compiler and its -std value")
    args = parser.parse_args()
    names = set()
    for spec in args.compiler or COMPILERS:
        names |= reserved(Compiler(spec))
    text = table(sorted(names))
    if args.check:
        if OUT.read_text() != text:
            old = set(re.findall(r'^    "([a-z0-9_]+)",$', OUT.read_text(), re.M))
            print("gen_reserved_names: %s differs from what the compilers give (%d names there, %d now; "
                  "only there: %s; only now: %s); run scripts/gen_reserved_names.py to write it"
                  % (OUT.relative_to(OUT.parents[2]), len(old), len(names), sorted(old - names)[:20],
                     sorted(names - old)[:20]), file=sys.stderr)
            return 1
        print("gen_reserved_names: %s holds the %d names the compilers give" % (OUT.name, len(names)))
        return 0
    OUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
