#!/usr/bin/env python3
"""Checks the release zip of the 32-bit Windows tree.

    check_release_zip.py ZIP RELEASE_DOCS PACKAGING_DIR

The zip must hold the plug-in of every built-in filter (as the native
release_docs --plugin-files names them) and the README and INSTALL files in
Japanese and English, and nothing else. Each text file must be UTF-8 with a
byte-order mark and CR LF line ends, and equal to what the native
release_docs makes from the same template: the Windows build of the
generator, run under Wine, decodes the Shift_JIS labels with Windows' own
converter, the native one with iconv.
"""
import os
import subprocess
import sys
import tempfile
import zipfile

DOCUMENTS = ["README_ja.txt", "README_en.txt", "INSTALL_ja.txt", "INSTALL_en.txt"]


def main():
    zip_path, release_docs, packaging = sys.argv[1:4]
    failures = []
    plugins = subprocess.run([release_docs, "--plugin-files"], check=True, capture_output=True,
                             text=True).stdout.split()
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        expected = plugins + DOCUMENTS
        if sorted(names) != sorted(expected):
            failures.append(f"the zip holds {sorted(names)}, expected {sorted(expected)}")
        with tempfile.TemporaryDirectory() as scratch:
            for document in DOCUMENTS:
                if document not in names:
                    continue
                data = archive.read(document)
                if not data.startswith(b"\xef\xbb\xbf"):
                    failures.append(f"{document} has no UTF-8 byte-order mark")
                try:
                    data.decode("utf-8-sig")
                except UnicodeDecodeError as error:
                    failures.append(f"{document} is not UTF-8: {error}")
                if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
                    failures.append(f"{document} has line ends other than CR LF")
                native = os.path.join(scratch, document)
                subprocess.run([release_docs, os.path.join(packaging, document + ".in"), native], check=True)
                with open(native, "rb") as made:
                    if made.read() != data:
                        failures.append(f"{document} differs from what the native release_docs makes")
    for failure in failures:
        print("check_release_zip:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
