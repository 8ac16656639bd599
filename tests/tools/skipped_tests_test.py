#!/usr/bin/python3
"""skipped_tests_test.py SKIPPED_TESTS CTEST CMAKE: scripts/skipped-tests names every test that a
real ctest run skipped, with the reason the test printed, and nothing else.

A scratch ctest project (in a folder whose name has spaces, accents, CJK and emoji) holds tests
that skip as ours do: a script's exit 77 after "skipped: REASON", GoogleTest's skip text matched
by gtest_discover_tests' SKIP_REGULAR_EXPRESSION, a skip that gives no reason, a disabled test;
and tests that pass or fail while printing words like a skip's.
"""
import pathlib
import subprocess
import sys
import tempfile

# (test name, what it prints, exit status, ctest properties, the line expected or None)
CASES = [
    ("drop über 图 🙂", "ok: started\nskipped: the drag tool not found (é 🙂)\n", 77,
     "SKIP_RETURN_CODE 77", "skipped: drop über 图 🙂 - the drag tool not found (é 🙂)"),
    ("gtest.skip", "[ RUN      ] a.b\n/src/a b.cpp:12: Skipped\nno memory limit\nfor this process\n"
     "\n[  SKIPPED ] a.b (0 ms)\n", 0, "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]",
     "skipped: gtest.skip - no memory limit for this process"),
    ("silent", "", 77, "SKIP_RETURN_CODE 77", "skipped: silent - SKIP_RETURN_CODE=77"),
    ("switched off", "", 0, "DISABLED TRUE", "skipped: switched off - Disabled"),
    ("passes", "skipped: only a word here\n", 0, "", None),
    ("fails", "skipped: only a word here\n[  SKIPPED ] x\n", 1, "", None),
]


def cmake_quote(text):
    return "[==[" + text + "]==]"


def write_project(folder):
    lines = ["cmake_minimum_required(VERSION 3.21)", "project(skips NONE)", "enable_testing()"]
    for index, (name, output, status, properties, _) in enumerate(CASES):
        script = folder / f"case{index}.txt"
        script.write_text(output, encoding="utf-8")
        command = f"import sys; sys.stdout.write(open(sys.argv[1], encoding='utf-8').read()); sys.exit({status})"
        lines.append(f"add_test(NAME {cmake_quote(name)} COMMAND {sys.executable} -c "
                     f"{cmake_quote(command)} {cmake_quote(str(script))})")
        if properties:
            lines.append(f"set_tests_properties({cmake_quote(name)} PROPERTIES {properties})")
    (folder / "CMakeLists.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


def main():
    skipped_tests, ctest, cmake = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="skipped tests é 图 🙂 ") as scratch:
        folder = pathlib.Path(scratch)
        write_project(folder)
        build = folder / "build"
        subprocess.run([cmake, "-S", folder, "-B", build], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([ctest, "--test-dir", build, "--output-junit", "results.xml"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listed = subprocess.run([skipped_tests, build / "results.xml"], check=True,
                                capture_output=True, text=True, encoding="utf-8").stdout.splitlines()
    failed = False
    for name, _, _, _, expected in CASES:
        mine = [line for line in listed if line.startswith(f"skipped: {name} - ")]
        wanted = [expected] if expected else []
        if mine != wanted:
            print(f"FAILED: {name}: listed {mine}, expected {wanted}")
            failed = True
        else:
            print(f"ok: {name}")
    if len(listed) != sum(1 for case in CASES if case[4]):
        print(f"FAILED: other lines listed: {listed}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
