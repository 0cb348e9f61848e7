#!/usr/bin/env python3
"""A second loopback HTTP/1.1 server, independent of marketplace-sim: one asyncio loop answers
every request on a kept-alive connection with a small fixed body, a fixed delay after the request
arrived. e2e_bench measures the floor against it too, to tell what the machine costs from what the
simulator costs.

usage: plain_server.py LATENCY_MS    (prints "port N" once it listens on 127.0.0.1)
"""
import asyncio
import sys

BODY = b"\xff\xd8\xff\xe0" + b"x" * 296
ANSWER = (b"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n" % len(BODY)) + BODY


async def serve(reader, writer, delay):
    loop = asyncio.get_running_loop()
    try:
        while True:
            await reader.readuntil(b"\r\n\r\n")
            due = loop.time() + delay
            await asyncio.sleep(max(0.0, due - loop.time()))
            writer.write(ANSWER)
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main():
    delay = int(sys.argv[1]) / 1000.0
    server = await asyncio.start_server(lambda r, w: serve(r, w, delay), "127.0.0.1", 0)
    print("port", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
