"""The program's golden cases, read and written by the module: each case
whose options the module takes gives the program's expected output byte for
byte, the same messages, and a DataError where the program fails."""
import io
import pathlib
import re
import shlex

import pytest

import pirclean
from conftest import collect, written

GOLDEN = pathlib.Path(__file__).resolve().parents[1] / "golden"

# The program's options and the module's: (where, name, takes a value).
OPTIONS = {
    "--from": ("read", "format", str),
    "--keep-gaps": ("read", "keep_gaps", None),
    "--max-length": ("read", "max_length", int),
    "--max-title": ("read", "max_title", int),
    "--max-id": ("read", "max_id", int),
    "--strict": ("strict", None, None),
    "--to": ("write", "to", str),
    "-w": ("write", "width", int),
    "--width": ("write", "width", int),
    "--keep-type": ("write", "keep_type", None),
    "--type": ("write", "type", str),
    "--modeller": ("write", "modeller", None),
}


def module_options(args):
    """The read and write options of a case's arguments, whether it is
    strict, and the one golden file it names as its input (or None); None
    when an argument is not one the module takes."""
    read, write, strict, inputs = {}, {}, False, []
    words = list(args)
    while words:
        word = words.pop(0)
        if not word.startswith("-") and (GOLDEN / word).is_file():
            inputs.append(GOLDEN / word)
            continue
        if word not in OPTIONS:
            return None
        where, name, kind = OPTIONS[word]
        value = True
        if kind is not None:
            if not words:
                return None
            try:
                value = kind(words.pop(0))
            except ValueError:
                return None
        if where == "strict":
            strict = True
        else:
            (read if where == "read" else write)[name] = value
    if len(inputs) > 1:
        return None
    return read, write, strict, inputs[0] if inputs else None


def cases():
    found = []
    names = sorted({path.with_suffix("") for pattern in ("*.in", "*.args") for path in GOLDEN.glob(pattern)})
    for case in names:
        args_file = case.with_suffix(".args")
        args = shlex.split(args_file.read_text()) if args_file.exists() else []
        options = module_options(args)
        if options is None:
            continue
        *options, named = options
        source = named if named is not None else case.with_suffix(".in")
        status = int(case.with_suffix(".status").read_text())
        # Invalid values are the command line's business (status 2).
        if source.exists() and status != 2:
            found.append(pytest.param(case, source, tuple(options), status, id=case.name))
    return found


def program_messages(case):
    """The program's message lines about the data, as the module's text
    attributes word them."""
    lines = case.with_suffix(".err").read_text(encoding="utf-8", errors="surrogateescape").splitlines()
    said = []
    for line in lines:
        for prefix in ("pirclean: standard input: ", "Error reading input: "):
            if line.startswith(prefix):
                line = line[len(prefix):]
        # A message about lines names them after the input's name.
        line = re.sub(r"^pirclean: standard input:[0-9]+(-[0-9]+)?: ", "", line)
        said.append(line)
    return said


@pytest.mark.parametrize("case,source,options,status", cases())
def test_golden_case(case, source, options, status):
    read_options, write_options, strict = options
    data = source.read_bytes()
    outcome = collect(io.BytesIO(data), **read_options)
    assert outcome.error is None or isinstance(outcome.error, pirclean.DataError), outcome.error
    assert written(outcome.entries, **write_options) == case.with_suffix(".out").read_bytes()
    assert sorted(outcome.texts()) == sorted(program_messages(case))
    # The program fails on what the module raises at the end; with
    # --strict, on a warning too, which strict=True raises in its place.
    assert (outcome.error is not None or (strict and bool(outcome.warned))) == (status == 1)
    if strict:
        strictly = collect(io.BytesIO(data), strict=True, **read_options)
        assert (strictly.error is not None) == (status == 1)
        assert strictly.entries == outcome.entries[: len(strictly.entries)]


def test_golden_cases_are_found():
    # The table holds the cases of each kind of message and option: one
    # that came out without them would test nothing.
    names = {param.id for param in cases()}
    assert {"basic", "missing_star_ends_at_next_entry", "cli_strict_missing_star", "keep_gaps_alignment",
            "to_fasta_one_line", "title_cut_and_cut_off_by_end", "high_bytes_everywhere", "modeller_titles"} <= names
