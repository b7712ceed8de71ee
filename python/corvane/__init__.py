"""Corvane's DNS resolver (with an RFC 1035 message codec), WHOIS client and scripted
Telnet-style connection.

    import corvane
    ns = corvane.NSLookup()
    ns.Server, ns.ServerPort = "127.0.0.1", 5300
    ns.Query("www.example.test")
    print(ns.Result)

Every class has the properties and methods listed by help(): the names are those of the
library's automation interface, and also answer in any letter case. Text is str with one
character per byte (latin-1); binary members (Raw, Reference, AnswerDatagram) are bytes, and
bytes are accepted wherever text is written. The record-data fields of the types beyond the first
sixteen read as their natural Python values: numbers as int, addresses and names as str,
character-strings and other data as bytes (TXT's STRINGS a list of bytes, NAPTR's FLAGS,
SERVICES and REGEXP, CAA's TAG and VALUE, digests and keys as their raw bytes), type bitmaps as a
list of type numbers; corvane.record_text(record) gives any record's data as dig prints it.
Errors raise corvane.Error with the library's number, source and description; an unknown member
raises corvane.MemberError, an AttributeError too.

Objects belong to the thread that created them. Whatever can wait lets other Python threads run
meanwhile: Query, Connect, Wait, WaitForText, and the close of a Telnet, which waits for the
peer to take what was sent, also when the last reference goes. The object itself may only be
used from its own thread; another thread gets corvane.Error. NSLookup, WhoIs, Telnet and
NS_RDATA_HINFO are created by calling their class (or CreateObject); the other classes come from
the library (answers, decode) and cannot be made by Python (TypeError).

Many names at once: corvane.lookup_many(names, server=..., port=..., type=..., parallel=...,
timeout=..., tries=...) keeps a window of queries in flight and yields one corvane.LookupResult
per name (name, type, status, answers), in input order (as they finish with ordered=False),
pulling names from any iterable only as the window has room:

    with open("names.txt") as names:
        for r in corvane.lookup_many((line.strip() for line in names), server="127.0.0.1",
                                     port=5300):
            print(r.name, r.status, ",".join(r.answers))

It lets other Python threads run while it waits, and its iterator belongs to the thread that
first calls next() on it. For lists beyond one machine, docs/dask.md runs it over partitions
with Dask.
"""

import inspect as _inspect

from . import _corvane
from ._corvane import (
    Collection,
    CreateObject,
    Error,
    LookupIterator,
    LookupResult,
    MemberError,
    Message,
    Method,
    Nothing,
    NothingType,
    Object,
    Answer,
    NoAnswer,
    NoNameservers,
    NXDOMAIN,
    Record,
    ResolveError,
    Resolver,
    ServerFailure,
    Timeout,
    __version__,
    read_message,
    decode,
    lookup_many,
    record_text,
)

__all__ = ["Collection", "CreateObject", "Error", "LookupIterator", "LookupResult", "MemberError",
           "Message", "Method", "Nothing", "NothingType", "Object", "decode", "lookup_many",
           "record_text", "Answer", "NoAnswer", "NoNameservers", "NXDOMAIN", "Record",
           "ResolveError", "Resolver", "ServerFailure", "Timeout", "resolve", "read_message"]

# The resolvers corvane.resolve and corvane.aio.resolve share, one per set of settings, so that
# a program's questions keep their engines between calls. A Resolver serves any thread.
_RESOLVERS: dict = {}
_MOST_RESOLVERS = 16


def _resolver_for(key, settings):
    resolver = _RESOLVERS.get(key)
    if resolver is None:
        resolver = Resolver(**settings)
        if len(_RESOLVERS) >= _MOST_RESOLVERS:
            _RESOLVERS.pop(next(iter(_RESOLVERS)))
        _RESOLVERS[key] = resolver
    return resolver


def _shared_resolver(settings):
    key = tuple((k, tuple(v) if isinstance(v, list) else v) for k, v in settings.items())
    return _resolver_for(key, settings)


async def _resolve_async(self, name, type="A", cls="IN"):
    """resolve() awaited on the running asyncio loop, without blocking it (see corvane.aio)."""
    from .aio import _ask
    return await _ask(self, name, type, cls)


Resolver.resolve_async = _resolve_async


def resolve(name, type="A", cls="IN", *, server=None, port=53, timeout=2.0, tries=3, tcp=False,
            edns=1232, dnssec=False, raise_on_no_answer=True):
    """Asks one question and returns its corvane.Answer: status, rcode, truncated, server, the
    records of every section (answer, authority, additional) with the wire's true values, and
    iteration over the answer's records of the type asked.

    name: presentation text (dig's escapes, a final dot allowed), str or bytes. type and cls: a
    mnemonic ("MX", "TYPE65280", "IN", "CH") or a number. server: an address, a list of
    addresses and (address, port) pairs asked in turn when one fails, or None for every
    nameserver of /etc/resolv.conf (CORVANE_RESOLV_CONF names another file). timeout: seconds
    the first try waits; tries: sends per server; tcp: TCP from the start; edns: the UDP size
    advertised (None: no EDNS); a truncated answer is asked again over TCP.

    Raises NXDOMAIN, NoAnswer (unless raise_on_no_answer is False), NoNameservers (every server
    answered with an error status, rcode says which), Timeout (a TimeoutError too), all
    corvane.ResolveError and corvane.Error; ValueError for a name that is none, with the reason;
    TypeError for an argument of the wrong type."""
    key = (server if not isinstance(server, list) else tuple(server), port, timeout, tries, tcp,
           edns, dnssec, raise_on_no_answer)
    resolver = _RESOLVERS.get(key) or _resolver_for(key, dict(
        server=server, port=port, timeout=timeout, tries=tries, tcp=tcp, edns=edns, dnssec=dnssec,
        raise_on_no_answer=raise_on_no_answer))
    return resolver.resolve(name, type, cls)


_LEFT_OUT = object()  # an optional argument that a call by keyword skipped


def _arguments(name, names, required, args, kwargs):
    """The positional arguments of a call that names some of them: skipped optional ones as None,
    which the library takes as left out."""
    values = list(args)
    if len(values) > len(names):
        raise TypeError(f"{name}() takes at most {len(names)} arguments ({len(values)} given)")
    for key, value in kwargs.items():
        if key not in names:
            raise TypeError(f"{name}() got an unexpected keyword argument '{key}'")
        i = names.index(key)
        if i < len(args):
            raise TypeError(f"{name}() got multiple values for argument '{key}'")
        values.extend([_LEFT_OUT] * (i + 1 - len(values)))
        values[i] = value
    for i in range(required):
        if i >= len(values) or values[i] is _LEFT_OUT:
            raise TypeError(f"{name}() missing required argument '{names[i]}'")
    return [None if v is _LEFT_OUT else v for v in values]


def _property(name, read, write):
    """The property of one name, from its read row, its write row or both."""
    rows = [r for r in (read, write) if r is not None]
    python_type = next((r["type"] for r in rows if r["type"]), "Any")
    doc = next((r["doc"] for r in rows if r["doc"]), "")
    notes = ["read only"] if write is None else ["write only"] if read is None else []
    if rows[0]["extension"]:
        notes.append("Corvane extension")
    summary = python_type + (f" ({', '.join(notes)})" if notes else "") + (f": {doc}" if doc else "")

    def fget(self):
        return _corvane._get(self, name)

    def fset(self, value):
        _corvane._set(self, name, value)

    fget.__name__ = fset.__name__ = name
    return property(fget, fset if write is not None else None, None, summary)


def _method(row):
    name, required = row["name"], row["required"]
    names = [p for p, _ in row["parameters"]]
    parameters = [_inspect.Parameter("self", _inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for i, (p, annotation) in enumerate(row["parameters"]):
        default = _inspect.Parameter.empty if i < required else None
        parameters.append(_inspect.Parameter(p, _inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                             default=default, annotation=annotation))

    def method(self, *args, **kwargs):
        if kwargs:
            args = _arguments(name, names, required, args, kwargs)
        return _corvane._call(self, name, args)

    method.__name__ = method.__qualname__ = name
    method.__signature__ = _inspect.Signature(parameters, return_annotation=row["type"])
    method.__doc__ = row["doc"] + (" (Corvane extension)" if row["extension"] else "")
    return method


def _members(table):
    """The properties and methods of a class, in table order."""
    reads, writes, order, members = {}, {}, [], {}
    for row in table["members"]:
        if row["kind"] == "method":
            members[row["name"]] = _method(row)
            continue
        (reads if row["kind"] == "get" else writes)[row["name"]] = row
        if row["name"] not in order:
            order.append(row["name"])
    for name in order:
        members[name] = _property(name, reads.get(name), writes.get(name))
    return members


def _refuse(name, why):
    def __new__(cls, *args, **kwargs):
        raise TypeError(f"corvane.{name} {why}")
    return __new__


def _make_class(table):
    name = table["name"]
    namespace = {"__module__": __name__, "__slots__": (), **_members(table)}
    if table["creatable"]:
        prog_id = "Corvane." + name

        def __new__(cls):
            return CreateObject(prog_id)

        def __init__(self):
            pass

        namespace["__new__"], namespace["__init__"] = __new__, __init__
        namespace["__doc__"] = f"A Corvane {name}; corvane.{name}() creates one."
    else:
        namespace["__new__"] = _refuse(name, "cannot be created by Python: its objects come "
                                             "from the library (answers, corvane.decode)")
        namespace["__doc__"] = f"A Corvane {name}, made by the library."
    return type(name, (Object,), namespace)


for _table in _corvane._tables():
    if _table["name"] == "Collection":
        for _name, _member in _members(_table).items():
            setattr(Collection, _name, _member)
        continue
    _class = _make_class(_table)
    _corvane._classes[_table["name"]] = _class
    globals()[_table["name"]] = _class
    __all__.append(_table["name"])


def _no_subclass(cls, **kwargs):
    raise TypeError(f"corvane classes cannot be subclassed ({cls.__name__})")


Object.__init_subclass__ = classmethod(_no_subclass)
for _class in (Object, Collection, Method):
    _class.__module__ = __name__
del _table, _name, _member, _class
