# Questions of the headless program on a terminal: with standard input a
# pseudo-terminal, a warning that asks "Continue?" waits for the answer typed
# there; "y" lets the command go on, "n" stops it, and the end of the input
# answers no. Run as: questions_on_terminal.py <path of xol>
import os
import pty
import sys

xol = sys.argv[1]
# A taxon name longer than the names kept asks whether to go on.
long_name = "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
commands = ",warn=;xread 2 4 %s 00 B 11 C 01 D 10;;quote the data are read;" % long_name


def run(typed):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(xol, [xol, commands])
    seen = b""
    sent = False
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if not sent and b"Answer (" in seen:
            sent = True
            os.write(fd, typed)
    os.waitpid(pid, 0)
    return seen.decode("utf-8", "replace").replace("\r", "")


failed = False
for typed, goes_on in ((b"y\n", True), (b"n\n", False), (b"\x04", False)):
    out = run(typed)
    asked = "Continue?" in out and "Answer (y = yes, n = no)" in out
    went_on = "the data are read" in out
    ok = asked and went_on == goes_on
    print(repr(typed), "asked" if asked else "NOT ASKED", "went on" if went_on else "stopped", "ok" if ok else "WRONG")
    if not ok:
        print(out)
        failed = True
sys.exit(1 if failed else 0)
