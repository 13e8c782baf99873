#!/usr/bin/python3
"""One whole cycle as a process, against the shell pipeline a Linux user would write for the same
job, at a day's size (about 2,000 lines a file) and at 50 MB a file.

Kursofon runs as `kursofon --send-test` in a folder with a data.dat: it fetches today's two files
through http_proxy from a local HTTP server standing in for the newspaper's, builds the report and
sends it with AUTH LOGIN to Debian's aiosmtpd. The pipeline does the same with curl (both files,
through the same proxy), grep and tail (the last line of each symbol), cut (the first five fields),
sed (",1," and the date taken out) and curl's SMTP client. Each run is timed from starting the
process to its end; the two alternate, so that drift of the machine hits both alike. A first run of
each, not timed, checks that both exit with 0 and send the same report lines. Prints, per size,
both medians and Kursofon's time as a multiple of the pipeline's.

Usage: cycle_bench.py KURSOFON [--runs N] [--large-runs N]
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from stand_ins import DayServer, MailServer  # noqa: E402

USER = "jan.kowalski"
PASSWORD = "bench-pass"
SENDER = "jan.kowalski@example.pl"
PHONE = "+48601234567"
RECIPIENT = PHONE + "@text.plusgsm.pl"
TICKERS = ["FW20", "KGHM", "PKNORLEN", "PKOBP", "PZU", "WIG20"]
DATA_PATH = "http://www.parkiet.com/dane/intra/txt/"

# Symbols drawn with Zipf weights; the watched ones are among the busiest, so that each has a line
# near the close, as on a real day.
CONTRACTS = ["FW20H26", "FW20M26", "FW20U26", "FKGHMH26", "FPKOBPH26", "FPZUH26", "FPKNORLENH26",
             "FW40H26", "FUSDPLNH26", "FEURPLNH26"]
SHARES = ["WIG20", "KGHM", "PKOBP", "PZU", "PKNORLEN", "CDPROJEKT", "ALLEGRO", "PEKAO", "LPP",
          "DINOPL", "ORANGEPL", "CYFRPLSAT", "JSW", "MBANK", "SANPL", "ALIOR", "KRUK", "TAURONPE",
          "PGE", "ENEA", "BOGDANKA", "CCC", "KETY", "ASSECOPOL", "BUDIMEX"]


def trading_day(symbols, target_bytes, stamp, seed):
    """Lines "KGHM,1,<stamp>,093015,123.45,1000" ended by CR LF, in time order from 09:00 to 17:00,
    until the text reaches target_bytes."""
    rng = random.Random(seed)
    weights = [1 / rank for rank in range(1, len(symbols) + 1)]
    expected = max(1, target_bytes // (len(stamp) + 30))
    session = 8 * 3600
    lines = []
    size = 0
    while size < target_bytes:
        chunk = rng.choices(symbols, weights, k=4096)
        for symbol in chunk:
            second = 9 * 3600 + min(session, len(lines) * session // expected)
            clock = f"{second // 3600:02d}{second // 60 % 60:02d}{second % 60:02d}"
            line = (f"{symbol},1,{stamp},{clock},"
                    f"{rng.randint(1, 9999)}.{rng.randint(0, 99):02d},{rng.randint(1, 5000)}\r\n")
            lines.append(line)
            size += len(line)
            if size >= target_bytes:
                break
    return "".join(lines).encode()


def report_lines(message):
    """The body's lines of a stored message, without the empty ones curl's end of data may add."""
    text = message["content"].replace(b"\r\n", b"\n")
    lines = text.split(b"\n\n", 1)[1].decode().splitlines()
    while lines and not lines[-1]:
        lines.pop()
    return lines


PIPELINE = r"""
export LC_ALL=C
d=$(date +%Y%m%d)
curl -sSf -o k.txt "{data}KONTRAKTY_$d.TXT" -o a.txt "{data}AKCJE_$d.TXT" || exit 1
for s in {tickers}; do grep -hF "$s" k.txt a.txt | tail -n 1; done |
    cut -d, -f1-5 | sed "s/,1,$d//g" > report
{{ printf 'From: {sender}\r\nTo: {recipient}\r\nSubject: DIV20IR\r\nDate: %s\r\n\r\n' "$(date -R)"
   cat report; }} > message
curl -sS smtp://127.0.0.1:{port} --mail-from {sender} --mail-rcpt {recipient} \
    --user '{user}:{password}' --login-options AUTH=LOGIN -T message
"""


def data_dat(port):
    lines = ["Kursofon settings for the cycle benchmark.", "", "", PHONE, "", "", "600000", "", "",
             SENDER, "", "", f"127.0.0.1:{port}", "", "", USER, "", "", PASSWORD, "", ""] + TICKERS
    return "\r\n".join(lines) + "\r\n"


def timed(command, folder, env):
    started = time.monotonic()
    result = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=600)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        sys.exit(f"{command[0]} exited with {result.returncode}: {result.stderr.decode()[-2000:]}")
    return elapsed


def bench_size(label, target_bytes, runs, kursofon, folder, mail, base_env):
    stamp = time.strftime("%Y%m%d")
    files = {
        f"KONTRAKTY_{stamp}.TXT": trading_day(CONTRACTS, target_bytes, stamp, 1),
        f"AKCJE_{stamp}.TXT": trading_day(SHARES, target_bytes, stamp, 2),
    }
    lines = [data.count(b"\n") for data in files.values()]
    data = DayServer(files)
    try:
        env = dict(base_env, http_proxy=data.url)
        script = PIPELINE.format(data=DATA_PATH, tickers=" ".join(TICKERS), sender=SENDER,
                                 recipient=RECIPIENT, port=mail.port, user=USER, password=PASSWORD)
        commands = {"kursofon --send-test": [kursofon, "--send-test"],
                    "shell pipeline": ["/bin/sh", "-c", script]}

        # One run of each first: both must send, and send the same report.
        bodies = []
        for command in commands.values():
            before = len(mail.messages())
            timed(command, folder, env)
            after = mail.messages()
            if len(after) != before + 1:
                sys.exit(f"{command[0]}: no message arrived")
            bodies.append(report_lines(after[-1]))
        if bodies[0] != bodies[1] or len(bodies[0]) != len(TICKERS):
            sys.exit(f"the reports differ:\n{bodies[0]}\n{bodies[1]}")

        times = {name: [] for name in commands}
        for _ in range(runs):
            for name, command in commands.items():
                times[name].append(timed(command, folder, env))
    finally:
        data.stop()

    medians = {name: statistics.median(values) for name, values in times.items()}
    size = sum(len(d) for d in files.values()) / len(files) / 1e6
    print(f"{label}: two files of {lines[0]} and {lines[1]} lines, {size:.2f} MB each,"
          f" {runs} runs each")
    for name, median in medians.items():
        print(f"  {name:22} median {median * 1000:8.1f} ms")
    ratio = medians["kursofon --send-test"] / medians["shell pipeline"]
    print(f"  kursofon / pipeline    {ratio:8.2f}", flush=True)


def main():
    args = sys.argv[1:]
    runs, large_runs = 7, 3
    for option in ("--runs", "--large-runs"):
        if option in args:
            at = args.index(option)
            value = int(args[at + 1])
            del args[at:at + 2]
            if option == "--runs":
                runs = value
            else:
                large_runs = value
    if len(args) != 1:
        sys.exit(__doc__)
    kursofon = os.path.abspath(args[0])

    folder = tempfile.mkdtemp(prefix="kursofon-cycle-")
    mail = MailServer(USER, PASSWORD)
    try:
        with open(os.path.join(folder, "data.dat"), "w", newline="") as out:
            out.write(data_dat(mail.port))
        os.chmod(os.path.join(folder, "data.dat"), 0o600)
        env = {key: value for key, value in os.environ.items()
               if key.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        bench_size("A day's size", 80_000, runs, kursofon, folder, mail, env)
        bench_size("50 MB a file", 50_000_000, large_runs, kursofon, folder, mail, env)
    finally:
        mail.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
