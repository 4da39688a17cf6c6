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

    records = [r for r in report.values() if r.get("libraries")]
    if not records:
        print("the report has no record with libraries to break")
        return 1
    record_key = next(k for k, r in report.items() if r.get("libraries"))

    def broken(change):
        b = copy.deepcopy(report)
        change(b[record_key])
        return b

    cases = {
        "a record without its path": lambda r: r.pop("path"),
        "a key the report never writes": lambda r: r.update(unknownKey="x"),
        "one finding as a one-element array": lambda r: r.update(error=["only one"]),
        "a finding that is a number": lambda r: r.update(warning=3),
        "a header without its file type": lambda r: r["header"].pop("filetype"),
        "isExecutable as text": lambda r: r.update(isExecutable="true"),
        "a library without its version": lambda r: r["libraries"][0].pop("version"),
        "a library's load-command field as a number": lambda r: r["libraries"][0].update(cmdsize=56),
        "a date in local time": lambda r: r["attributes"].update(NSFileModificationDate="2021-03-04 14:06:07"),
        "permissions as octal text": lambda r: r["attributes"].update(NSFilePosixPermissions="0755"),
    }
    failed = 0
    for name, change in cases.items():
        if validator.is_valid(broken(change)):
            print(f"the schema lets through {name}")
            failed += 1

    # A universal file's slices, when the report has one.
    sliced = next((k for k, r in report.items() if r.get("slices")), None)
    if sliced is not None:
        slice_cases = {
            "a slice's minimum system as a number": lambda s: next(iter(s.values())).update(minos=11),
            "a key a slice never holds": lambda s: next(iter(s.values())).update(cputype="7"),
            "a slice's values as a list": lambda s: s.update({next(iter(s)): ["macos"]}),
        }
        for name, change in slice_cases.items():
            b = copy.deepcopy(report)
            change(b[sliced]["slices"])
            if validator.is_valid(b):
                print(f"the schema lets through {name}")
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
