#!/usr/bin/python3
"""Checks JSON documents against a JSON Schema with Debian's python3-jsonschema.

Usage: check_json_schema.py SCHEMA DOCUMENT...

Checks the schema itself first (against its draft's meta-schema), then every document. A
schema may refer to the other *.schema.json files of its folder by file name.
Prints one line per violation, "DOCUMENT: $.json.path: message", and exits 1 if there is
any; 2 when a file cannot be read or is not JSON.
"""
import json
import pathlib
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def sibling_resolver(path, schema):
    """Resolves a reference to "other.schema.json#..." to that file of the same folder."""
    folder = pathlib.Path(path).resolve().parent
    store = {p.as_uri(): load(p) for p in folder.glob("*.schema.json")}
    base = (folder / pathlib.Path(path).name).as_uri()
    return jsonschema.RefResolver(base, schema, store=store)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        schema = load(argv[1])
        documents = [(path, load(path)) for path in argv[2:]]
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    checker = jsonschema.validators.validator_for(schema)
    try:
        checker.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"{argv[1]}: {error.json_path}: {error.message}")
        return 1
    validator = checker(schema, resolver=sibling_resolver(argv[1], schema))
    failed = False
    for path, document in documents:
        for error in sorted(validator.iter_errors(document), key=lambda e: e.json_path):
            print(f"{path}: {error.json_path}: {error.message}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
