#!/usr/bin/env python3
"""velmir-web under load, scripted clients on the loopback only.

1. 200 event streams (spread over loopback addresses 127.0.0.2.., at most 10
   per address, within the server's limit per address), 500 idle
   connections and 20 clients sending their header one byte a second; then
   another client's GET /api/board, 20 times: the slowest and the median.
2. With the 200 streams held and nothing else: the server's processor time
   over 30 s, as a share of one core.
3. The server's peak memory (VmHWM).

    bench/web_load.py build-release/velmir-web
"""
import asyncio
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_board import WebServer, full_board  # noqa: E402

STREAMS, IDLE, SLOW = 200, 500, 20
REQUEST = b"GET /api/board HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


async def open_stream(port, source, events):
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
    writer.write(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    head = await reader.readuntil(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200"), head

    async def drain():
        while True:
            chunk = await reader.read(65536)
            if not chunk:
                return
            events[0] += chunk.count(b"\n\nevent:") + chunk.startswith(b"event:")
    return writer, asyncio.ensure_future(drain())


async def slow_header(port, stop):
    while not stop.is_set():
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        try:
            for byte in REQUEST[:-2]:
                if stop.is_set():
                    break
                writer.write(bytes([byte]))
                await writer.drain()
                await asyncio.sleep(1.0)
        except (ConnectionError, OSError):
            pass
        writer.close()


async def get_board(port):
    start = time.perf_counter()
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.write(REQUEST)
    head = await reader.readuntil(b"\r\n\r\n")
    length = int([h for h in head.split(b"\r\n") if h.lower().startswith(b"content-length")][0].split(b":")[1])
    await reader.readexactly(length)
    elapsed = time.perf_counter() - start
    writer.close()
    assert head.startswith(b"HTTP/1.1 200"), head
    return elapsed


async def main(program):
    folder = tempfile.mkdtemp(prefix="velmir-web-load-")
    full_board(folder)
    server = WebServer(program, folder, "--public-read", "notes")
    try:
        port = server.port
        events = [0]
        streams = []
        for i in range(STREAMS):
            streams.append(await open_stream(port, "127.0.0.%d" % (2 + i // 10), events))
        idle = [await asyncio.open_connection("127.0.0.1", port) for _ in range(IDLE)]
        stop = asyncio.Event()
        slow = [asyncio.ensure_future(slow_header(port, stop)) for _ in range(SLOW)]
        await asyncio.sleep(2.0)
        times = []
        for _ in range(20):
            times.append(await get_board(port))
            await asyncio.sleep(0.1)
        print("held: %d streams, %d idle connections, %d slow-header clients" % (STREAMS, IDLE, SLOW))
        print("GET /api/board meanwhile: median %.2f ms, slowest %.2f ms (20 requests)"
              % (statistics.median(times) * 1000, max(times) * 1000))
        stop.set()
        for _, writer in idle:
            writer.close()
        await asyncio.gather(*slow, return_exceptions=True)
        await asyncio.sleep(2.0)

        seconds = 30.0
        before, start = server.cpu_seconds(), time.perf_counter()
        await asyncio.sleep(seconds)
        used = server.cpu_seconds() - before
        wall = time.perf_counter() - start
        print("idle with %d streams: %.3f%% of one core (%.0f ms of processor time in %.0f s)"
              % (STREAMS, 100 * used / wall, used * 1000, wall))
        print("events received by the streams: %d" % events[0])
        print("peak memory (VmHWM): %.1f MB" % (server.peak_memory_kb() / 1024))
        for writer, task in streams:
            writer.close()
            task.cancel()
    finally:
        server.stop()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    asyncio.run(main(sys.argv[1]))
