"""What the module's tests share: the program they are compared with, the
real files, and a way to read everything a reader says."""
import io
import os
import pathlib
import subprocess
import warnings

import pytest

import pirclean

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHARED = pathlib.Path(os.environ.get("PIRCLEAN_SHARED", ROOT.parent / "shared"))
REALDATA_FOLDERS = ["realdata", "realdata-fasta", "realdata-formats"]


def real_files():
    """Every real file, as (folder/name, path); none when they are absent."""
    found = []
    for folder in REALDATA_FOLDERS:
        where = SHARED / folder
        if where.is_dir():
            found += [(f"{folder}/{name}", where / name) for name in sorted(os.listdir(where)) if name != "SOURCES.md"]
    return found


@pytest.fixture(scope="session")
def program():
    """The pirclean program of the same build."""
    path = os.environ.get("PIRCLEAN_PROGRAM")
    if not path:
        pytest.skip("PIRCLEAN_PROGRAM is not set: the program is not known")
    return path


def run_program(program, args, data=None):
    """The program's standard output, its message lines and its status."""
    done = subprocess.run([program, *args], input=data, capture_output=True, check=False)
    return done.stdout, done.stderr.decode("utf-8", "surrogateescape").splitlines(), done.returncode


class Outcome:
    """What reading a source gave: the entries, the warnings, and the
    exception that ended it (or None)."""

    def __init__(self, entries, warned, error):
        self.entries = entries
        self.warned = warned
        self.error = error

    def texts(self):
        """Every message's text, as the program words it, warnings first."""
        said = [w.text for w in self.warned]
        if isinstance(self.error, pirclean.DataError):
            said += [text for _, _, text in self.error.messages]
        return said


def collect(source, **options):
    """Reads source to its end, keeping the entries, every DataWarning and
    the exception raised at the end."""
    entries = []
    error = None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            for entry in pirclean.read(source, **options):
                entries.append(entry)
        except Exception as raised:  # noqa: BLE001 - the test looks at what it was
            error = raised
    warned = [w.message for w in caught if issubclass(w.category, pirclean.DataWarning)]
    return Outcome(entries, warned, error)


def written(entries, **options):
    """The bytes write() gives for entries."""
    out = io.BytesIO()
    pirclean.write(entries, out, **options)
    return out.getvalue()
