"""Corvane's resolver on asyncio: questions awaited on the running loop, without a thread.

    import asyncio, corvane.aio

    async def main():
        answer = await corvane.aio.resolve("example.test", "MX", server="127.0.0.1")
        for record in answer:
            print(record.preference, record.exchange)

The library's engine runs on the loop's own thread: the loop watches the descriptor of that
thread's event pump (loop.add_reader) and lets the engine's events run when it is readable, so
sends, answers, retries and timeouts never block the loop, and many questions in flight share
one engine. Outcomes are the exceptions of corvane.resolve (NXDOMAIN, NoAnswer, NoNameservers,
Timeout). A cancelled await (task.cancel(), asyncio.timeout) returns at once; the question's
own tries then end in the engine, and what comes for it is dropped.
"""

from __future__ import annotations

import asyncio
import weakref
from typing import Any, AsyncIterator, Iterable, Optional, Union

from . import _corvane  # type: ignore[attr-defined]  # the compiled part has no stub

__all__ = ["Resolver", "resolve", "lookup_many"]

_Name = Union[str, bytes]
_Type = Union[str, int]


class _Driver:
    """One loop's watch of its thread's pump: one reader for every resolver with questions in
    flight on that loop (asyncio takes one reader per descriptor)."""

    def __init__(self, loop: asyncio.AbstractEventLoop) -> None:
        self.loop = loop
        self.fd = _corvane._pump_descriptor()
        self.active: set[Any] = set()
        self.watching = False
        self.scheduled = False

    def add(self, resolver: Any) -> None:
        self.active.add(resolver)
        if not self.watching and self.fd >= 0:
            self.loop.add_reader(self.fd, self.run)
            self.watching = True
        # New sockets join the pump's watch at its next pass: one pass soon, for every question
        # started until then.
        if not self.scheduled:
            self.scheduled = True
            self.loop.call_soon(self.run)

    def run(self) -> None:
        self.scheduled = False
        _corvane._pump_once()
        for resolver in list(self.active):
            resolver._deliver()
            if resolver._pending() == 0:
                self.active.discard(resolver)
        if not self.active and self.watching:
            self.loop.remove_reader(self.fd)
            self.watching = False


_drivers: "weakref.WeakKeyDictionary[asyncio.AbstractEventLoop, _Driver]" = (
    weakref.WeakKeyDictionary())


def _driver(loop: asyncio.AbstractEventLoop) -> _Driver:
    driver = _drivers.get(loop)
    if driver is None:
        driver = _drivers[loop] = _Driver(loop)
    return driver


async def _ask(resolver: Any, name: _Name, type: _Type, cls: _Type) -> Any:
    loop = asyncio.get_running_loop()
    future = loop.create_future()

    def done(answer: Any, error: Optional[BaseException]) -> None:
        if future.done() or loop.is_closed():
            return  # cancelled meanwhile, or its loop has ended
        if error is not None:
            future.set_exception(error)
        else:
            future.set_result(answer)

    resolver._resolve_async(name, type, cls, done)
    _driver(loop).add(resolver)
    return await future


class Resolver:
    """corvane.Resolver's settings and servers, its questions awaited: `await
    resolver.resolve(name, type, cls)`. Made with the same arguments as corvane.Resolver (or
    around one: Resolver(resolver=corvane.Resolver(...)))."""

    def __init__(self, server: Any = None, *, resolver: Any = None, **settings: Any) -> None:
        self._resolver = resolver if resolver is not None else _corvane.Resolver(server,
                                                                                 **settings)

    @property
    def sync(self) -> Any:
        """The corvane.Resolver underneath, for blocking calls (from any thread)."""
        return self._resolver

    async def resolve(self, name: _Name, type: _Type = "A", cls: _Type = "IN") -> Any:
        return await _ask(self._resolver, name, type, cls)


async def resolve(name: _Name, type: _Type = "A", cls: _Type = "IN", **settings: Any) -> Any:
    """corvane.resolve awaited on the running loop; the same arguments."""
    from . import _shared_resolver
    return await _ask(_shared_resolver(settings), name, type, cls)


async def lookup_many(names: Iterable[_Name], type: _Type = "A", cls: _Type = "IN", *,
                      parallel: int = 100, **settings: Any) -> AsyncIterator[tuple[Any, Any]]:
    """Resolves many names on the running loop, at most `parallel` at once: yields (name,
    outcome) pairs as they finish, the outcome an Answer or the exception its question ended
    with (NXDOMAIN, NoAnswer, NoNameservers, Timeout)."""
    from . import _shared_resolver
    if isinstance(names, (str, bytes)):
        raise TypeError("lookup_many takes an iterable of names, not one name: put it in a list")
    resolver = _shared_resolver(settings)

    async def one(name: _Name) -> tuple[Any, Any]:
        try:
            return name, await _ask(resolver, name, type, cls)
        except _corvane.ResolveError as error:
            return name, error

    source = iter(names)
    running: set[asyncio.Task[tuple[Any, Any]]] = set()
    try:
        while True:
            while len(running) < parallel:
                name = next(source, None)
                if name is None:
                    break
                running.add(asyncio.ensure_future(one(name)))
            if not running:
                return
            finished, running = await asyncio.wait(running, return_when=asyncio.FIRST_COMPLETED)
            for task in finished:
                yield task.result()
    finally:
        for task in running:
            task.cancel()
