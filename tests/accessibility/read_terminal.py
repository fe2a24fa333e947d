#!/usr/bin/env python3
# Reads a running client from outside over AT-SPI, as a screen reader does.
# Finds the object with the terminal role in the application of process PID,
# waits until its text holds EXPECTED, then presses KEY in the window with
# xdotool (a letter is typed; a longer KEY is a key's name, such as Down) and
# waits for a text-changed insert that holds WANTED (KEY itself when not
# given), the host's echo or reply. Prints what it found as JSON on one line,
# with the caret and its line as they are then, the character count, and,
# when WORD is given, the word read at the offset where Python finds WORD in
# the text (Python counts characters as AT-SPI does); every wait is bounded.
#
#   read_terminal.py PID EXPECTED KEY [WANTED [WORD]]
import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT_S = 30


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find_terminal(node, depth=0):
    if node is None or depth > 12:
        return None
    try:
        if node.getRole() == pyatspi.ROLE_TERMINAL:
            return node
        for child in node:
            found = find_terminal(child, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def whole_text(terminal):
    text = terminal.queryText()
    return text.getText(0, -1), text.caretOffset


def wait_until(predicate, what):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise TimeoutError("timed out: " + what)


def main():
    pid, expected, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    wanted = sys.argv[4] if len(sys.argv) > 4 else key
    word = sys.argv[5] if len(sys.argv) > 5 else None
    result = {}
    try:
        app = wait_until(lambda: find_application(pid), "the application on the accessibility bus")
        terminal = wait_until(lambda: find_terminal(app), "an object with the terminal role")
        result["name"] = terminal.name
        result["states"] = [str(s) for s in terminal.getState().getStates()]
        wait_until(lambda: expected in whole_text(terminal)[0], "the expected text in the terminal")
        result["text"], result["caret"] = whole_text(terminal)
        result["count"] = terminal.queryText().characterCount
        if word is not None:
            at = result["text"].index(word)
            piece, start, end = terminal.queryText().getTextAtOffset(at, pyatspi.TEXT_BOUNDARY_WORD_START)
            result["word"] = {"offset": at, "text": piece, "start": start, "end": end,
                              "range": terminal.queryText().getText(at, at + len(word))}

        inserted = []
        loop = GLib.MainLoop()

        def on_insert(event):
            if event.source is not None and event.source.getRole() == pyatspi.ROLE_TERMINAL:
                inserted.append({"offset": event.detail1, "length": event.detail2, "text": event.any_data})
                if wanted in str(event.any_data):
                    loop.quit()

        def type_key():
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                                    capture_output=True, text=True, timeout=WAIT_S).stdout.split()
            if window:
                subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], timeout=WAIT_S)
            subprocess.run(["xdotool", "type" if len(key) == 1 else "key", key], timeout=WAIT_S)
            return False

        pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
        GLib.timeout_add(300, type_key)
        GLib.timeout_add_seconds(WAIT_S, loop.quit)
        loop.run()
        pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
        result["inserted"] = inserted
        text = terminal.queryText()
        result["caret_after"] = text.caretOffset
        result["caret_line"] = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
    except Exception as error:  # reported to the test, which names what failed
        result["error"] = str(error)
    print(json.dumps(result, ensure_ascii=False), flush=True)


if __name__ == "__main__":
    main()
