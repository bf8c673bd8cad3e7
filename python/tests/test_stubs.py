"""The type stubs and docstrings cover the whole public interface, field by field."""

import ast
import enum
import inspect
import pathlib

import quarn_package as qp

STUB = pathlib.Path(qp.__file__).with_name("__init__.pyi")


def stub_classes():
    tree = ast.parse(STUB.read_text())
    names, classes = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        if isinstance(node, ast.ClassDef):
            members = []
            for item in node.body:
                if isinstance(item, ast.AnnAssign):
                    members.append(item.target.id)
                elif isinstance(item, ast.FunctionDef) and item.name not in members:
                    members.append(item.name)
                elif isinstance(item, ast.Assign):
                    members.extend(t.id for t in item.targets)
            classes[node.name] = members
    return names, classes


def public_members(cls):
    return [name for name in vars(cls) if not name.startswith("_")]


def test_the_stub_names_every_public_name_and_member():
    names, classes = stub_classes()
    assert names == set(qp.__all__)
    for name in qp.__all__:
        obj = getattr(qp, name)
        if not inspect.isclass(obj) or issubclass(obj, BaseException):
            continue
        members = [m for m in classes[name] if not m.startswith("_")]
        if hasattr(obj, "_fields"):
            # The fields in declaration order: a field added to a record shows here.
            assert [m for m in members if m in obj._fields] == list(obj._fields), name
        if issubclass(obj, enum.Enum):
            assert members == [m.name for m in obj], name
        else:
            assert set(members) == set(public_members(obj)), name


def test_every_public_name_has_a_docstring():
    for name in qp.__all__:
        obj = getattr(qp, name)
        assert (obj.__doc__ or "").strip(), name
        if inspect.isclass(obj) and not issubclass(obj, (BaseException, enum.Enum)):
            for member in public_members(obj):
                assert (getattr(obj, member).__doc__ or "").strip(), f"{name}.{member}"
