#!/usr/bin/env python3
"""An independent monitor client for the tests: runs a plan of steps against a monitor and prints
every message it receives as one JSON line, in order of arrival."""
import argparse
import asyncio
import json
import sys

import websockets

DELIMITER = "@@@\n\r@@@"
WAIT = 20


def field(text, size):
    data = text.encode("utf-8") if isinstance(text, str) else text
    if len(data) > size:
        raise ValueError("field too long")
    return data + b"\0" * (size - len(data))


def frame(task, cmd, chunk, total, path, payload, payload_length=None):
    if payload_length is None:
        payload_length = len(payload)
    return (field(task, 40) + field(cmd, 10) + field(str(chunk), 10) + field(str(total), 10)
            + field(str(payload_length), 10) + field(path, 260) + payload)


def emit(**item):
    print(json.dumps(item, ensure_ascii=False), flush=True)


async def receive(ws):
    message = await asyncio.wait_for(ws.recv(), WAIT)
    if isinstance(message, bytes):
        message = message.decode("utf-8", "replace")
    emit(recv=message)
    return message


async def until(ws, prefix):
    while True:
        message = await receive(ws)
        if message.startswith(prefix):
            return message


async def run(args, plan):
    uri = f"ws://{args.host}:{args.port}/lua"
    headers = {}
    if args.key is not None:
        if args.header:
            headers["X-LuaMon-Key"] = args.key
        else:
            uri += "?key=" + args.key
    try:
        ws = await websockets.connect(uri, extra_headers=headers, max_size=None, open_timeout=WAIT)
    except websockets.exceptions.InvalidStatusCode as e:
        emit(refused=e.status_code)
        return
    emit(opened=True)
    try:
        for step in plan:
            op = step["op"]
            if op == "send":
                content = step.get("content", "").encode("utf-8")
                parts = max(1, step.get("frames", 1))
                pieces, start = [], 0
                for i in range(parts):
                    size = len(content) // parts + (1 if i < len(content) % parts else 0)
                    pieces.append(content[start:start + size])
                    start += size
                for number, piece in enumerate(pieces):
                    await ws.send(frame(step["task"], step["cmd"], number, len(content), step.get("path", ""), piece))
                    if step.get("await_next", True):
                        await until(ws, "90@")
            elif op == "frame":
                payload = step.get("payload", "").encode("utf-8")
                await ws.send(frame(step["task"], step["cmd"], step.get("chunk", 0), step["total"],
                                    step.get("path", ""), payload))
                if step.get("await_next", True):
                    await until(ws, "90@")
            elif op == "oversized":
                payload = b"x" * (1048576 - 340 + 1)
                await ws.send(frame(step.get("task", "big"), "sendFile", 0, len(payload), "big@test.lua", payload))
            elif op == "malformed":
                await ws.send(frame("bad", "sendFile", "x", 1, "bad@test.lua", b"1"))
            elif op == "expect":
                await until(ws, step["prefix"])
            elif op == "count":
                for _ in range(step["n"]):
                    await receive(ws)
            else:
                raise ValueError("unknown step " + op)
    finally:
        await ws.close()
    emit(done=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--key")
    parser.add_argument("--header", action="store_true", help="present the key in a header")
    parser.add_argument("plan", help="JSON list of steps")
    args = parser.parse_args()
    try:
        asyncio.run(run(args, json.loads(args.plan)))
    except Exception as e:  # reported to the test, which shows it
        emit(error=f"{type(e).__name__}: {e}")
        sys.exit(1)


if __name__ == "__main__":
    main()
