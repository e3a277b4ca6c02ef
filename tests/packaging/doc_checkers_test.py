#!/usr/bin/env python3
"""The documents' checkers on small trees of their own, each planted with
the faults the checker is there to see: doc_block.py, check_doc_commands.py,
check_doc_paths.py and check_markdown_links.py.

Usage: doc_checkers_test.py [unittest options]"""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import check_doc_commands  # noqa: E402
import check_doc_paths  # noqa: E402
import check_markdown_links  # noqa: E402
import doc_block  # noqa: E402


def write(root, files):
    """Writes {relative path: text} under root, the text dedented."""
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip("\n"), encoding="utf-8")


def run(script, *arguments):
    return subprocess.run([sys.executable, str(HERE / script), *map(str, arguments)],
                          capture_output=True, text=True, check=False)


class TreeTest(unittest.TestCase):
    def setUp(self):
        self._directory = tempfile.TemporaryDirectory()
        self.root = Path(self._directory.name)

    def tearDown(self):
        self._directory.cleanup()


class DocBlockTest(TreeTest):
    DOCUMENT = """
        ```sh build
        cmake --build b
        echo done
        ```

        ```sh
        echo no label
        ```

        ```sh two words
        echo two labels
        ```

        ```bat build
        echo not shell
        ```

        ```sh twice
        echo first
        ```

        ```sh twice
        echo second
        ```
        """

    def test_only_blocks_of_sh_and_one_label_are_labelled(self):
        lines = textwrap.dedent(self.DOCUMENT).splitlines(keepends=True)
        self.assertEqual(list(doc_block.labelled_blocks(lines)), [
            ("build", "cmake --build b\necho done\n"),
            ("twice", "echo first\n"),
            ("twice", "echo second\n"),
        ])

    def test_prints_the_one_block_of_the_label_and_refuses_none_or_two(self):
        write(self.root, {"guide.md": self.DOCUMENT})
        document = self.root / "guide.md"
        # label, status, standard output, the end of the error
        cases = [
            ("build", 0, "cmake --build b\necho done\n", ""),
            ("missing", 1, "", "0 blocks labelled 'sh missing', expected one\n"),
            ("twice", 1, "", "2 blocks labelled 'sh twice', expected one\n"),
            ("two", 1, "", "0 blocks labelled 'sh two', expected one\n"),
        ]
        for label, status, output, error in cases:
            with self.subTest(label=label):
                result = run("doc_block.py", document, label)
                self.assertEqual((result.returncode, result.stdout), (status, output))
                self.assertTrue(result.stderr.endswith(error), result.stderr)


class DocCommandsTest(TreeTest):
    maxDiff = None
    # Test scripts: which calls make a block count as run.
    TESTS = {
        "packaging/runs.sh": r"""
            source run_doc_block.sh
            run_doc_block "$kit/README.md" build-sample "$author" >"$work/log" 2>&1
            if run_doc_block "$kit/docs/guide.md" in-an-if RUNTIME="$x"; then :; fi
            (cd x && run_doc_block "$kit/docs/guide.md" after-cd) || fail
            run_doc_block "$kit/docs/guide.md" \
              continued "$work"
            run_doc_block "$kit/docs/guide.md" "gcc-$platform" "$work"
            run_doc_block "$doc" named-by-a-variable
            # run_doc_block "$kit/docs/guide.md" in-a-comment
            echo "run_doc_block $kit/docs/guide.md in-a-string"
            cat <<'TEXT'
            the reader's run_doc_block "$kit/docs/guide.md" in-a-here-document
            TEXT
            python3 - "$zip" <<EOF
            run_doc_block "$kit/docs/guide.md" in-a-plain-here-document
            EOF
            cat <<-"INDENTED" >notes.txt; run_doc_block "$kit/docs/guide.md" beside-a-here-document
            	run_doc_block "$kit/docs/guide.md" in-an-indented-here-document
            	INDENTED
            run_doc_block "$kit/docs/guide.md" after-a-here-document
            """,
        # A test that names labels but runs no block: its words count for
        # nothing, not even beside doc_block.py.
        "packaging/words.sh": """
            python3 doc_block.py README.md build-other
            fail() { echo "FAIL: $*"; exit 1; }
            zip -r out.zip .
            """,
        "packaging/other.py": """
            subprocess.run(["run_doc_block", "docs/guide.md", "from-python"])
            """,
    }

    def test_a_block_counts_as_run_only_where_a_script_passes_it_to_run_doc_block(self):
        write(self.root, self.TESTS)
        self.assertEqual(check_doc_commands.blocks_run_by_tests(self.root), {
            ("README.md", "build-sample"),
            ("guide.md", "in-an-if"),
            ("guide.md", "after-cd"),
            ("guide.md", "continued"),
            ("guide.md", "beside-a-here-document"),
            ("guide.md", "after-a-here-document"),
        })

    def test_names_each_block_that_breaks_the_rule_and_no_other(self):
        tests = self.root / "tests"
        write(tests, self.TESTS)
        kit = self.root / "kit"
        write(kit, {
            "README.md": """
                ```sh build-sample
                cmake --build my_service/build
                ```

                ```text
                a listing
                ```

                ```c
                int x;
                ```

                Windows only, where its compiler runs:

                ```bat
                cl /LD x.c
                ```

                For Windows only (no PowerShell here):

                ```powershell
                Get-Item x
                ```

                ```
                an unmarked block
                ```

                ```sh
                echo an unlabelled shell block
                ```

                ```sh fail
                echo a label whose word a test holds but passes to no run
                ```

                ```sh zip
                echo another
                ```

                ```sh gcc-win32
                echo a label the tests build from a variable
                ```

                ```bat
                echo a Windows block without the reason
                ```

                ```python
                print("a kind of block there is no rule for")
                ```
                """,
            # The label of README.md's run block, in a document of another
            # name: a block of its own that nothing runs.
            "docs/other.md": """
                ```sh build-sample
                cmake --build my_service/build
                ```
                """,
        })
        run_blocks = check_doc_commands.blocks_run_by_tests(tests)
        found = [problem for document in sorted(kit.rglob("*.md"))
                 for problem in check_doc_commands.problems(document, run_blocks)]
        readme, other = kit / "README.md", kit / "docs/other.md"
        self.assertEqual(found, [
            f"{readme}:25: the block says not what it holds (```); use sh <label>, bat, powershell, c, cmake, cpp, rust, text, toml",
            f"{readme}:29: a shell block needs a label (```sh <label>) that a test runs",
            f"{readme}:33: no test runs the block labelled 'fail' (run_doc_block README.md fail)",
            f"{readme}:37: no test runs the block labelled 'zip' (run_doc_block README.md zip)",
            f"{readme}:41: no test runs the block labelled 'gcc-win32' (run_doc_block README.md gcc-win32)",
            f"{readme}:45: a bat block must follow text saying it is for Windows only, and why",
            f"{readme}:49: the block says not what it holds (```python); use sh <label>, bat, powershell, c, cmake, cpp, rust, text, toml",
            f"{other}:1: no test runs the block labelled 'build-sample' (run_doc_block other.md build-sample)",
        ])

    def test_exits_with_failure_exactly_when_it_names_a_block(self):
        tests = self.root / "tests"
        write(tests, self.TESTS)
        write(self.root / "good", {"README.md": "```sh build-sample\nmake\n```\n"})
        write(self.root / "bad", {"README.md": "```sh build-other\nmake\n```\n"})
        good = run("check_doc_commands.py", tests, self.root / "good")
        self.assertEqual((good.returncode, good.stdout), (0, ""))
        bad = run("check_doc_commands.py", tests, self.root / "good", self.root / "bad")
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stdout.splitlines(), [
            f"{self.root / 'bad/README.md'}:1: no test runs the block labelled 'build-other' "
            "(run_doc_block README.md build-other)"])


class DocPathsTest(TreeTest):
    # One code span per line, and what the checker must make of it: a path
    # into the kit (or the SDK) that is missing, one that is there, or the
    # reader's own, which it leaves alone.
    CASES = """
        `cmake/i686-w64-mingw32.cmake` missing
        `scripts/package.sh` missing
        `build/windows/tovel_mira.exe` missing
        `tests/packaging/check_package.sh` missing
        `examples\\sample_service\\CMakeLists.txt` missing
        `sample/other.dll` missing
        `"$SDK/share/tovel_mira/toolchains/arm64.cmake"` missing-in-sdk
        `-I"$SDK/include/tovel"` missing-in-sdk
        `%SDK%\\lib\\cmake\\other` missing-in-sdk
        `<sdk>/share/tovel_mira/sample` missing-in-sdk
        `"$SDK/share/tovel_mira/sample/$TARGET.cmake"` missing-in-sdk
        `building.md` missing
        `"$SDK/share/tovel_mira/toolchains/$TARGET.cmake"` there
        `%SDK%\\share\\tovel_mira\\sample_service\\sample_service.c` there
        `${SDK}/include/tovel_mira/service.h` there
        `-I"$SDK/include"` there
        `sample/tovel_mira.dll` there
        `docs/cases.md#where` there
        `cases.md` there
        `my_service/build/tovel_mira.dll` the reader's
        `tovel_mira-0.1.0-win32/tovel_mira.exe` the reader's
        `C:\\data\\build\\x` the reader's
        `%LOCALAPPDATA%\\CrashDumps` the reader's
        `/usr/i686-w64-mingw32/lib` the reader's
        `~/build/tovel_mira.dll` the reader's
        `https://example.org/scripts/x.sh` the reader's
        """

    def setUp(self):
        super().setUp()
        self.kit = self.root / "kit"
        self.sdk = self.root / "sdk"
        write(self.kit, {"docs/cases.md": self.CASES, "sample/tovel_mira.dll": ""})
        write(self.sdk, {
            "include/tovel_mira/service.h": "",
            "share/tovel_mira/toolchains/x86_64-w64-mingw32.cmake": "",
            "share/tovel_mira/sample_service/sample_service.c": "",
        })

    def test_names_exactly_the_missing_paths_and_where_they_are_missing(self):
        found = list(check_doc_paths.problems(self.kit.resolve(), self.sdk.resolve()))
        expected = []
        for number, line in enumerate(textwrap.dedent(self.CASES).lstrip("\n").splitlines(), 1):
            span, verdict = line.split(" ", 1)
            if verdict.startswith("missing"):
                where = "the SDK" if verdict == "missing-in-sdk" else "the kit"
                expected.append(f"docs/cases.md:{number}: {span.strip('`')}: not in {where}")
        self.assertEqual(found, expected)

    def test_a_path_in_a_command_block_counts_as_one_in_prose(self):
        write(self.kit, {"docs/cases.md": """
            Build it:

            ```sh gcc-win32
            i686-w64-mingw32-gcc -shared -I"$SDK/inc" -o tovel_mira.dll examples/calling_program/start_launcher.c
            ```
            """})
        self.assertEqual(list(check_doc_paths.problems(self.kit.resolve(), self.sdk.resolve())), [
            'docs/cases.md:4: -I"$SDK/inc": not in the SDK',
            "docs/cases.md:4: examples/calling_program/start_launcher.c: not in the kit",
        ])

    def test_exits_with_failure_exactly_when_a_path_is_missing(self):
        missing = run("check_doc_paths.py", self.kit, "--sdk", self.sdk)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("missing path: docs/cases.md:1: cmake/i686-w64-mingw32.cmake: not in the kit\n", missing.stdout)
        write(self.kit, {"docs/cases.md": "`sample/tovel_mira.dll` and `-I\"$SDK/include\"`\n"})
        there = run("check_doc_paths.py", self.kit, "--sdk", self.sdk)
        self.assertEqual((there.returncode, there.stdout),
                         (0, "ok: every path named in 1 Markdown files is in the kit\n"))


class MarkdownLinksTest(TreeTest):
    def test_names_each_broken_link_and_no_other(self):
        write(self.root, {
            "README.md": """
                # The kit

                [usage](docs/usage.md), [its section](docs/usage.md#where-the-dll-must-be-placed),
                [the second of two headings](docs/usage.md#notes-1), [here](#the-kit),
                [a site](https://example.org/x.md), [mail](mailto:a@example.org),
                [the folder](docs), ![a picture](docs/picture.png)
                [missing](docs/usage-missing.md)
                [no such heading](docs/usage.md#where-the-dll-is)
                [out of the tree](../outside.md)
                [a fragment on a picture](docs/picture.png#top)
                `[in a code span](nowhere.md)`

                ```text
                [in a block](nowhere.md)
                ```

                [reference]: docs/gone.md
                [good reference]: docs/usage.md "title"
                """,
            "docs/usage.md": """
                # Usage
                ## Where the DLL must be placed
                ## Notes
                ## Notes
                """,
            "docs/picture.png": "",
        })
        self.assertEqual(list(check_markdown_links.problems(self.root)), [
            "README.md:7: docs/usage-missing.md: no such file",
            "README.md:8: docs/usage.md#where-the-dll-is: no heading with the anchor #where-the-dll-is",
            "README.md:9: ../outside.md: leads out of the tree",
            "README.md:10: docs/picture.png#top: a fragment on a file that is not Markdown",
            "README.md:17: docs/gone.md: no such file",
        ])

    def test_anchors_are_made_as_a_renderer_makes_them(self):
        cases = [
            ("Where the DLL must be placed", "where-the-dll-must-be-placed"),
            ("`run_doc_block` and C++", "run_doc_block-and-c"),
            ("Exit statuses: 0, 1, 2", "exit-statuses-0-1-2"),
            ("The [kit](docs/kit.md) itself", "the-kit-itself"),
            ("What's in the zip?", "whats-in-the-zip"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_markdown_links.slug(heading), anchor)

    def test_exits_with_failure_exactly_when_a_link_is_broken(self):
        write(self.root, {"README.md": "[usage](usage.md)\n", "usage.md": "# Usage\n"})
        good = run("check_markdown_links.py", self.root)
        self.assertEqual((good.returncode, good.stdout),
                         (0, "ok: every relative link in 2 Markdown files resolves\n"))
        write(self.root, {"README.md": "[usage](usage.md#nothing)\n"})
        bad = run("check_markdown_links.py", self.root)
        self.assertEqual((bad.returncode, bad.stdout),
                         (1, "broken link: README.md:1: usage.md#nothing: no heading with the anchor #nothing\n"))


if __name__ == "__main__":
    unittest.main()
