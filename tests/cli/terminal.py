#!/usr/bin/python3
"""Runs a command on a pseudo-terminal, as its controlling terminal, and plays a user's steps.

Usage: terminal.py STEP... -- COMMAND [ARGUMENT...]

Steps, in order:
  send:TEXT       type TEXT ("\\n", "\\x03" and other escapes are decoded)
  expect:TEXT     wait until the screen shows TEXT
  sleep:SECONDS   wait
  interrupt:SECS  press Ctrl-C every SECS seconds until the command ends
  hangup          close the terminal, as closing its window does
Afterwards the command is waited for. Prints JSON: the screen, the exit status (128 plus the
signal number when a signal ended it) and the step that timed out, if any.
"""
import json
import os
import pty
import select
import sys
import time

DEADLINE = 90


def main():
    split = sys.argv.index("--")
    steps, command = sys.argv[1:split], sys.argv[split + 1:]
    pid, master = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    screen = bytearray()
    state = {"master": master, "status": None}

    def read_for(seconds):
        end = time.monotonic() + seconds
        while state["master"] is not None:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([state["master"]], [], [], left)
            if ready:
                try:
                    data = os.read(state["master"], 4096)
                except OSError:
                    data = b""
                if not data:
                    return
                screen.extend(data)

    def ended():
        if state["status"] is None:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                state["status"] = os.waitstatus_to_exitcode(status)
        return state["status"] is not None

    timed_out = None
    for step in steps:
        kind, _, argument = step.partition(":")
        if kind == "send":
            os.write(master, argument.encode().decode("unicode_escape").encode("latin-1"))
        elif kind == "expect":
            end = time.monotonic() + DEADLINE
            while argument.encode() not in screen and time.monotonic() < end and not ended():
                read_for(0.05)
            read_for(0.05)
            if argument.encode() not in screen:
                timed_out = step
                break
        elif kind == "sleep":
            read_for(float(argument))
        elif kind == "interrupt":
            end = time.monotonic() + DEADLINE
            while not ended() and time.monotonic() < end:
                os.write(master, b"\x03")
                read_for(float(argument))
        elif kind == "hangup":
            os.close(master)
            state["master"] = None

    end = time.monotonic() + DEADLINE
    while not ended() and time.monotonic() < end:
        read_for(0.05)
        if state["master"] is None:
            time.sleep(0.05)
    if not ended():
        timed_out = timed_out or "exit"
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    status = state["status"]
    result = {
        "screen": screen.decode("utf-8", "replace"),
        "status": 128 - status if status is not None and status < 0 else status,
        "timedOut": timed_out,
    }
    print(json.dumps(result))


main()
