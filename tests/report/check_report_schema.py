"""Validates a report written by obrelle-report --json against docs/report-schema.json.

The report must pass; a few copies of it, each broken the way a change to the report could
break it, must not, so a schema that lets anything through fails here too.
Usage: python3 check_report_schema.py SCHEMA REPORT
"""
import copy
import json
import sys

import jsonschema


def main(schema_path, report_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    errors = sorted(validator.iter_errors(report), key=lambda e: list(e.absolute_path))
    for error in errors:
        print(f"report at /{'/'.join(map(str, error.absolute_path))}: {error.message}")
    if errors:
        return 1

    located = [(i, k) for i, program in enumerate(report["programs"])
               for k, r in program["files"].items() if r.get("libraries")]
    if not located:
        print("the report has no record with libraries to break")
        return 1
    program_index, record_key = located[0]

    def broken_report(change):
        b = copy.deepcopy(report)
        change(b)
        return b

    def broken(change):
        return broken_report(lambda b: change(b["programs"][program_index]["files"][record_key]))

    def program(change):
        return broken_report(lambda b: change(b["programs"][program_index]))

    cases = {
        "a record without its path": broken(lambda r: r.pop("path")),
        "a key the report never writes": broken(lambda r: r.update(unknownKey="x")),
        "one finding as a one-element array": broken(lambda r: r.update(error=["only one"])),
        "a finding that is a number": broken(lambda r: r.update(warning=3)),
        "a header without its file type": broken(lambda r: r["header"].pop("filetype")),
        "isExecutable as text": broken(lambda r: r.update(isExecutable="true")),
        "a library without its version": broken(lambda r: r["libraries"][0].pop("version")),
        "a library's load-command field as a number": broken(lambda r: r["libraries"][0].update(cmdsize=56)),
        "a date in local time": broken(lambda r: r["attributes"].update(NSFileModificationDate="2021-03-04 14:06:07")),
        "permissions as octal text": broken(lambda r: r["attributes"].update(NSFilePosixPermissions="0755")),
        "another schema version": broken_report(lambda b: b.update(schemaVersion=1)),
        "no totals": broken_report(lambda b: b.pop("counts")),
        "a count as text": broken_report(lambda b: b["counts"].update(errors="1")),
        "a program without its main executable": program(lambda p: p.pop("mainExecutable")),
        "a program without counts": program(lambda p: p.pop("counts")),
        "a program with no paths": program(lambda p: p.update(paths=[])),
        "an ignored finding without its code": broken(
            lambda r: r.update(ignored=[{"severity": "error", "text": "x"}])),
        "an ignored finding of no severity": broken(
            lambda r: r.update(ignored=[{"severity": "note", "code": "identity", "text": "x"}])),
        "counts without the ignored ones": broken_report(lambda b: b["counts"].pop("ignored")),
        "the records at the top, as one program's files were once": broken_report(
            lambda b: b.update(b["programs"][program_index]["files"])),
    }
    failed = 0
    for name, broken_copy in cases.items():
        if validator.is_valid(broken_copy):
            print(f"the schema lets through {name}")
            failed += 1

    # A universal file's slices, when the report has one.
    sliced = next(((i, k) for i, program in enumerate(report["programs"])
                   for k, r in program["files"].items() if r.get("slices")), None)
    if sliced is not None:
        slice_cases = {
            "a slice's minimum system as a number": lambda s: next(iter(s.values())).update(minos=11),
            "a key a slice never holds": lambda s: next(iter(s.values())).update(cputype="7"),
            "a slice's values as a list": lambda s: s.update({next(iter(s)): ["macos"]}),
        }
        for name, change in slice_cases.items():
            b = copy.deepcopy(report)
            change(b["programs"][sliced[0]]["files"][sliced[1]]["slices"])
            if validator.is_valid(b):
                print(f"the schema lets through {name}")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
