"""Writes the type stubs of the corvane package (__init__.pyi) from the member tables of the
library, as the built extension reports them.

    python3 generate_stubs.py OUTPUT.pyi      (with the built package on PYTHONPATH)
"""
import sys

import corvane
from corvane import _corvane

HEADER = '''"""Type stubs of the corvane package, written from the library's member tables."""
from typing import Any, Iterable, Iterator, Literal, overload

__version__: str

class Error(Exception):
    number: int
    source: str
    description: str
    def __init__(self, number: int, source: str, description: str) -> None: ...

class MemberError(Error, AttributeError):
    member: str | None
    class_name: str | None

class NothingType:
    def __bool__(self) -> Literal[False]: ...

Nothing: NothingType

class Object:
    @property
    def ClassName(self) -> str: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Method:
    def __call__(self, *args: Any) -> Any: ...
'''

FOOTER = '''
class Message:
    header: NS_MessageHeader
    questions: list[NS_Question]
    answer: list[NS_ResourceRecord]
    authority: list[NS_ResourceRecord]
    additional: list[NS_ResourceRecord]
    rcode: int
    status: str

@overload
def decode(data: bytes | bytearray | str, *, simple: Literal[False] = ...) -> Message: ...
@overload
def decode(data: bytes | bytearray | str, *, simple: Literal[True]) -> str: ...
@overload
def decode(data: bytes | bytearray | str, *, simple: bool) -> Message | str: ...

def record_text(record: NS_ResourceRecord) -> str: ...

class LookupResult:
    """One name's result from lookup_many."""
    name: str | bytes
    type: int
    status: str
    answers: list[Any]  # str in simple mode; NS_ResourceRecord when a type was given
    error: Error | None
    truncated: bool

class LookupIterator(Iterator[LookupResult]):
    def __iter__(self) -> LookupIterator: ...
    def __next__(self) -> LookupResult: ...

_Name = str | bytes
_Type = int | str
_Server = str | tuple[str, int]

def lookup_many(names: Iterable[_Name | tuple[_Name, _Type]], *, server: _Server | Iterable[_Server],
                port: int = ..., type: _Type | None = ..., parallel: int = ..., timeout: float = ...,
                tries: int = ..., ordered: bool = ...) -> LookupIterator:
    """Resolves many names at once: one LookupResult per name, in input order (as they finish
    with ordered=False). Without type, answers are texts (A for names, PTR for addresses); with
    one, NS_ResourceRecord objects."""
    ...

class Record:
    """One record with the wire's true values; its type's fields are attributes too."""
    @property
    def name(self) -> str: ...
    @property
    def ttl(self) -> int: ...
    @property
    def rdtype(self) -> int: ...
    @property
    def rdclass(self) -> int: ...
    @property
    def type(self) -> str: ...
    @property
    def cls(self) -> str: ...
    @property
    def data(self) -> bytes: ...
    @property
    def malformed(self) -> bool: ...
    @property
    def fields(self) -> dict[str, Any]: ...
    def to_text(self) -> str: ...
    def data_text(self) -> str: ...
    def __getattr__(self, name: str) -> Any: ...

class Answer:
    """The answer to one question; iterating gives the answer's records of the type asked."""
    @property
    def status(self) -> str: ...
    @property
    def rcode(self) -> int: ...
    @property
    def truncated(self) -> bool: ...
    @property
    def server(self) -> str: ...
    @property
    def port(self) -> int: ...
    @property
    def qname(self) -> str: ...
    @property
    def rdtype(self) -> int: ...
    @property
    def rdclass(self) -> int: ...
    @property
    def id(self) -> int: ...
    @property
    def flags(self) -> list[str]: ...
    @property
    def message(self) -> bytes: ...
    @property
    def answer(self) -> list[Record]: ...
    @property
    def authority(self) -> list[Record]: ...
    @property
    def additional(self) -> list[Record]: ...
    def __iter__(self) -> Iterator[Record]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> Record: ...
    def to_text(self) -> str: ...

class ResolveError(Error):
    answer: Answer | None
    name: str | None
    rdtype: int | None
    rdclass: int | None
    @property
    def rcode(self) -> int | None: ...

class NXDOMAIN(ResolveError, LookupError): ...
class NoAnswer(ResolveError, LookupError): ...
class NoNameservers(ResolveError, LookupError): ...
ServerFailure = NoNameservers
class Timeout(ResolveError, TimeoutError): ...

_Servers = _Server | list[_Server] | None

class Resolver:
    """Resolves names with today's defaults; usable from any thread."""
    def __init__(self, server: _Servers = ..., *, port: int = ..., timeout: float = ...,
                 tries: int = ..., tcp: bool = ..., edns: int | None = ..., dnssec: bool = ...,
                 raise_on_no_answer: bool = ..., tcp_fallback: bool = ...) -> None: ...
    def resolve(self, name: _Name, type: _Type = ..., cls: _Type = ...) -> Answer: ...
    async def resolve_async(self, name: _Name, type: _Type = ..., cls: _Type = ...) -> Answer: ...
    @property
    def servers(self) -> list[tuple[str, int]]: ...
    @property
    def timeout(self) -> float: ...
    @property
    def tries(self) -> int: ...
    @property
    def tcp(self) -> bool: ...
    @property
    def edns(self) -> int: ...
    @property
    def dnssec(self) -> bool: ...
    @property
    def raise_on_no_answer(self) -> bool: ...

def resolve(name: _Name, type: _Type = ..., cls: _Type = ..., *, server: _Servers = ...,
            port: int = ..., timeout: float = ..., tries: int = ..., tcp: bool = ...,
            edns: int | None = ..., dnssec: bool = ..., raise_on_no_answer: bool = ...) -> Answer:
    """Asks one question and returns its Answer; outcomes raise ResolveError's subclasses."""
    ...

def read_message(data: bytes) -> Answer:
    """A whole message read as an Answer: every record, the wire's true values."""
    ...

def _shared_resolver(settings: dict[str, Any]) -> Resolver: ...
'''


def docstring(text, indent):
    if not text:
        return ""
    text = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    return f'\n{indent}    """{text}"""'


def class_stub(table):
    name = table["name"]
    lines = [f"class {name}(Object):"]
    if name == "Collection":
        lines += ["    def __len__(self) -> int: ...",
                  "    def __getitem__(self, index: int) -> Any: ...",
                  "    def __iter__(self) -> Iterator[Any]: ..."]
    if table["creatable"]:
        lines.append("    def __init__(self) -> None: ...")
    reads = {r["name"]: r for r in table["members"] if r["kind"] == "get"}
    writes = {r["name"]: r for r in table["members"] if r["kind"] == "put"}
    done = set()
    for row in table["members"]:
        member = row["name"]
        if row["kind"] == "method":
            parameters = ["self"]
            for i, (p, t) in enumerate(row["parameters"]):
                parameters.append(f"{p}: {t}" if i < row["required"] else f"{p}: {t} | None = ...")
            lines.append(f"    def {member}({', '.join(parameters)}) -> {row['type']}:"
                         + (docstring(row["doc"], "    ") + "\n        ..." if row["doc"] else " ..."))
            continue
        if member in done:
            continue
        done.add(member)
        rows = [r for r in (reads.get(member), writes.get(member)) if r is not None]
        # One type both ways: a checker takes the read's type for a write too.
        python_type = next((r["type"] for r in rows if r["type"]), "Any")
        doc = next((r["doc"] for r in rows if r["doc"]), "")
        lines.append("    @property")
        lines.append(f"    def {member}(self) -> {python_type}:"
                     + (docstring(doc, "    ") + "\n        ..." if doc else " ..."))
        if member in writes:
            lines.append(f"    @{member}.setter")
            lines.append(f"    def {member}(self, value: {python_type}) -> None: ...")
    return "\n".join(lines) + "\n"


def create_object_stub(tables):
    """CreateObject by each registered name gives its class; by another spelling, an Object."""
    lines = ["\n"]
    for table in tables:
        if table["creatable"]:
            lines += ["@overload",
                      f'def CreateObject(name: Literal["Corvane.{table["name"]}"]) -> '
                      f'{table["name"]}: ...']
    lines += ["@overload", "def CreateObject(name: str) -> Object: ..."]
    return "\n".join(lines) + "\n"


def main(path):
    tables = _corvane._tables()
    parts = [HEADER]
    for table in tables:
        parts.append("\n" + class_stub(table))
    parts.append(create_object_stub(tables))
    parts.append(FOOTER)
    text = "".join(parts)
    # Every class the package defines has its stub, and nothing else is claimed.
    missing = [n for n in corvane.__all__ if f"class {n}" not in text and f"def {n}" not in text
               and f"\n{n}:" not in text and f"\n{n} = " not in text]
    if missing:
        sys.exit(f"generate_stubs: no stub for {', '.join(missing)}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
