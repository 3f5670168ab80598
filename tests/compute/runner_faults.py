#!/usr/bin/env python3
"""The same fault through `compute` and `compute --section` gives the same
message and the same exit status, and leaves no output half-written.

    python3 runner_faults.py PROGRAM
"""
import array
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import termios
import time

PROGRAM = os.path.abspath(sys.argv[1])
DEADLINE = 120  # seconds any one wait may take on a loaded machine
failures = []

PROFILES = "profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,,,,0.6,0.8\nP1,,,,1.1,0.9\n"
SECTIONS = "section,station,H,Y,V\nS1,0,0,,\nS1,1,1.2,0.1,0.5\nS1,1,1.2,0.6,0.8\nS1,2,0,,\n"
MODES = {"profiles": ([], PROFILES), "sections": (["--section"], SECTIONS)}


def check(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


def staged_leftovers(folder):
    return [name for name in os.listdir(folder) if name.startswith(".")]


def run(arguments, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd=None):
    done = subprocess.run([PROGRAM, "compute", *arguments], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=DEADLINE)
    return done.returncode, done.stderr.decode()


def wait_until(condition, what):
    end = time.monotonic() + DEADLINE
    while not condition():
        if time.monotonic() > end:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.02)


def faults_of_inputs(scratch):
    """Inputs that cannot be read: (case, arguments, stdout, status, message pattern)."""
    folder = os.path.join(scratch, "folder")
    os.mkdir(folder)
    return [
        ("a directory", [folder], None, 1, rf"^velocity_profile: {re.escape(folder)}: is a directory\n$"),
        ("a missing file", [os.path.join(scratch, "missing.csv")], None, 1,
         r"^.*missing\.csv: cannot open \(No such file or directory\)\n$"),
        ("a path through a file", ["{input}/inside.csv"], None, 1, r"^.*inside\.csv: cannot open \(Not a directory\)\n$"),
        ("a full disk", ["{input}"], "/dev/full", 1, r"^velocity_profile: write error: No space left on device\n$"),
        ("the report on standard output", ["--report", "/dev/stdout", "{input}"], "{scratch}/table.out", 2,
         r"^velocity_profile: the report '/dev/stdout' is standard output, where the table goes; "
         r"two outputs never share a place\n"),
        ("the report among the plots", ["--plot", "{scratch}/plots", "--report", "{scratch}/plots/P1.svg", "{input}"],
         None, 2, r"is in the plot folder '.*plots' under a plot's name; two outputs never share a place\n"),
        ("the table appended to its input", ["{input}"], "{input}+", 1,
         r"^velocity_profile: .*input\.csv: input file is output file\n$"),
    ]


def same_faults_in_both_runs():
    for case, arguments, stdout, status, pattern in faults_of_inputs(tempfile.mkdtemp()):
        seen = {}
        for mode, (options, text) in MODES.items():
            with tempfile.TemporaryDirectory() as scratch:
                data = os.path.join(scratch, "input.csv")
                with open(data, "w") as file:
                    file.write(text)
                before = open(data, "rb").read()
                filled = [a.format(input=data, scratch=scratch) for a in arguments]
                target = stdout.format(input=data, scratch=scratch) if stdout else None
                if target and target.endswith("+"):
                    with open(target[:-1], "ab") as out:
                        code, errors = run(options + filled, stdout=out)
                elif target:
                    with open(target, "wb") as out:
                        code, errors = run(options + filled, stdout=out)
                else:
                    code, errors = run(options + filled)
                check(f"{case} ({mode}): status", code == status, f"{code}, said {errors!r}")
                check(f"{case} ({mode}): message", re.search(pattern, errors), repr(errors))
                check(f"{case} ({mode}): the input is kept", open(data, "rb").read() == before)
                seen[mode] = (code, errors.replace(scratch, "SCRATCH"))
        check(f"{case}: the same in both runs", seen["profiles"] == seen["sections"], repr(seen))


def signal_while_waiting_for_input():
    """SIGTERM while a run waits on a pipe, with a report on its way."""
    for mode, (options, text) in MODES.items():
        with tempfile.TemporaryDirectory() as scratch:
            report = os.path.join(scratch, "report.pdf")
            process = subprocess.Popen([PROGRAM, "compute", *options, "--report", report, "--plot",
                                        os.path.join(scratch, "plots")],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            process.stdin.write(text.encode())
            process.stdin.flush()
            # The run has read what was sent once the pipe holds nothing more.
            wait_until(lambda: pipe_drained(process), "the run to read its input")
            process.send_signal(signal.SIGTERM)
            errors = process.communicate(timeout=DEADLINE)[1].decode()
            check(f"SIGTERM ({mode}): status", process.returncode == 143, f"{process.returncode}: {errors!r}")
            check(f"SIGTERM ({mode}): message",
                  errors.endswith("velocity_profile: interrupted by SIGTERM; the outputs not finished were removed\n"),
                  repr(errors))
            check(f"SIGTERM ({mode}): no report", not os.path.exists(report))
            check(f"SIGTERM ({mode}): nothing staged", not staged_leftovers(scratch), staged_leftovers(scratch))


def pipe_drained(process):
    """True when the run has read everything written to its standard input."""
    # The run's end of the pipe, seen through /proc: FIONREAD on a new
    # descriptor for the same pipe tells what is still unread.
    with open(f"/proc/{process.pid}/fd/0", "rb", buffering=0) as pipe:
        waiting = array.array("i", [0])
        fcntl.ioctl(pipe.fileno(), termios.FIONREAD, waiting)
        return waiting[0] == 0


def closed_pipe():
    """Standard output whose reader has gone: status 141, nothing said, the
    report not left behind."""
    for mode, (options, text) in MODES.items():
        with tempfile.TemporaryDirectory() as scratch:
            data = os.path.join(scratch, "input.csv")
            with open(data, "w") as file:
                file.write(text)
            report = os.path.join(scratch, "report.pdf")
            read_end, write_end = os.pipe()
            os.close(read_end)  # nobody will read the table
            try:
                code, errors = run(options + ["--report", report, data], stdout=write_end)
            finally:
                os.close(write_end)
            check(f"closed pipe ({mode}): status", code == 141, f"{code}: {errors!r}")
            check(f"closed pipe ({mode}): nothing said", errors == "", repr(errors))
            check(f"closed pipe ({mode}): no report", not os.path.exists(report))
            check(f"closed pipe ({mode}): nothing staged", not staged_leftovers(scratch), staged_leftovers(scratch))


def report_into_a_pipe():
    """--report >(command): a path the system leads to a pipe is written directly."""
    for mode, (options, text) in MODES.items():
        with tempfile.TemporaryDirectory() as scratch:
            data = os.path.join(scratch, "input.csv")
            with open(data, "w") as file:
                file.write(text)
            shell = f'"{PROGRAM}" compute {" ".join(options)} --report >(wc -c > "{scratch}/size") "{data}" >/dev/null'
            done = subprocess.run(["bash", "-c", shell + "; status=$?; wait; exit $status"], stderr=subprocess.PIPE,
                                  timeout=DEADLINE)
            check(f"report into a pipe ({mode}): status", done.returncode == 0, done.stderr.decode())
            wait_until(lambda: os.path.exists(f"{scratch}/size") and open(f"{scratch}/size").read().strip(),
                       "the pipe's reader")
            size = int(open(f"{scratch}/size").read())
            check(f"report into a pipe ({mode}): a PDF went through", size > 1000, str(size))


def planted_links():
    """A link another user planted in a shared sticky folder (as /tmp) is
    not followed, whatever the system's own protection; one of the user
    running is. Planting as another user needs root: skipped otherwise."""
    if os.geteuid() != 0:
        print("planted links: skipped (not root)")
        return
    for mode, (options, text) in MODES.items():
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)
            data = os.path.join(scratch, "input.csv")
            with open(data, "w") as file:
                file.write(text)
            shared = os.path.join(scratch, "shared")
            os.mkdir(shared)
            os.chmod(shared, 0o1777)
            victim = os.path.join(scratch, "victim.txt")
            with open(victim, "w") as file:
                file.write("keep me\n")
            plot = "P1.svg" if mode == "profiles" else "S1.svg"
            for name, arguments in (("report.pdf", ["--report", os.path.join(shared, "report.pdf")]),
                                    (plot, ["--plot", shared])):
                link = os.path.join(shared, name)
                os.symlink(victim, link)
                os.lchown(link, 65534, 65534)  # nobody's
                code, errors = run(options + arguments + [data])
                os.unlink(link)
                check(f"planted {name} ({mode}): status", code == 1, f"{code}: {errors!r}")
                check(f"planted {name} ({mode}): message", "is a link in a shared folder that another user made; "
                      "it is not followed" in errors, repr(errors))
                check(f"planted {name} ({mode}): the victim is kept", open(victim, "rb").read() == b"keep me\n")
            # The user's own link there is followed, as before.
            own = os.path.join(shared, "own.pdf")
            target = os.path.join(scratch, "own-target.pdf")
            os.symlink(target, own)
            code, errors = run(options + ["--report", own, data])
            check(f"own link ({mode})", code == 0 and os.path.getsize(target) > 1000, f"{code}: {errors!r}")


def rows_as_profiles_come():
    """A pipe is read as its bytes come: a profile's row goes out once the
    next profile starts, before the input ends."""
    process = subprocess.Popen([PROGRAM, "compute", "--format", "csv"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdin.write(b"profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,,,,1.1,0.9\nP2,1.2,3,1.5,0.1,0.5\n")
    process.stdin.flush()
    seen = b""
    os.set_blocking(process.stdout.fileno(), False)
    end = time.monotonic() + DEADLINE
    while b"\nP1," not in seen and time.monotonic() < end:
        try:
            seen += os.read(process.stdout.fileno(), 4096)
        except BlockingIOError:
            time.sleep(0.02)
    check("a profile's row before the input ends", b"\nP1,2," in seen, repr(seen))
    process.stdin.write(b"P2,,,,1.1,0.9\n")
    process.stdin.close()
    os.set_blocking(process.stdout.fileno(), True)
    rest = process.stdout.read()
    errors = process.stderr.read()
    process.wait(timeout=DEADLINE)
    check("the last profile at the end", b"\nP2,2," in seen + rest and process.returncode == 0, repr(errors))


same_faults_in_both_runs()
rows_as_profiles_come()
planted_links()
signal_while_waiting_for_input()
closed_pipe()
report_into_a_pipe()
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
