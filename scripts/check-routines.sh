#!/usr/bin/env bash
# Fails when a routine's body does not start with SKYDIVE_ROUTINE: every function whose
# body holds co_yield or co_return (the only coroutines of this code are routines) must
# name itself first, or it has no key and stops the program at its first step. The
# check runs before the tests, so a routine that only a rare path reaches is found too.
#   scripts/check-routines.sh [ROOT]   (default: this repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
git ls-files -z -- '*.cpp' '*.hpp' | python3 -c '
import re, sys
bad = 0
for path in sys.stdin.read().split("\0"):
    # The one routine left unnamed on purpose is the test that it stops the program.
    if not path or path in ("platform/routines/routine.hpp", "tests/unnamed_routine/routine_without_name.cpp"):
        continue
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        continue
    # Comments and string literals cannot hold a routine body.
    code = re.sub(r"//[^\n]*|/\*.*?\*/|\"(\\.|[^\"\\\n])*\"", lambda m: re.sub(r"[^\n]", " ", m.group(0)),
                  text, flags=re.S)
    # For each co_yield / co_return, the innermost function body around it: the nearest
    # "{" at depth 0 of the enclosing braces that follows a ")" (a parameter list,
    # possibly with const, &, noexcept or a trailing return type).
    for use in re.finditer(r"\bco_(yield|return)\b", code):
        depth = 0
        i = use.start()
        while i > 0:
            i -= 1
            ch = code[i]
            if ch == "}":
                depth += 1
            elif ch == "{":
                if depth > 0:
                    depth -= 1
                    continue
                head = code[max(0, i - 600):i].rstrip()
                tail = re.search(r"\)\s*(const\s*)?(&\s*)?(noexcept\s*)?(mutable\s*)?(->\s*[\w:<>]+\s*)?$", head)
                if tail is None:
                    continue  # a class, namespace or initializer brace: look further out
                # The parameter list or condition that ends there, and the word before it.
                close = tail.start()
                level = 0
                open_at = close
                while open_at > 0:
                    if head[open_at] == ")":
                        level += 1
                    elif head[open_at] == "(":
                        level -= 1
                        if level == 0:
                            break
                    open_at -= 1
                word = re.search(r"(\w+)\s*$", head[:open_at])
                if word and word.group(1) in ("if", "for", "while", "switch", "catch"):
                    continue
                if not code[i + 1:].lstrip().startswith("SKYDIVE_ROUTINE"):
                    line = code.count("\n", 0, use.start()) + 1
                    print(f"{path}:{line}: a routine body must start with SKYDIVE_ROUTINE;")
                    bad += 1
                break
sys.exit(1 if bad else 0)
'
