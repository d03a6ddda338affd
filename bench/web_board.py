"""Shared by the web benchmarks: a full board folder and velmir-web on it."""
import os
import re
import subprocess


def full_board(folder, people=100):
    """A board folder of `people` people, half In, half Out with notes."""
    os.makedirs(folder, exist_ok=True)
    lines = ["|1|219901230|31|4%d|5 |6 |7 |8 |9" % people]
    for n in range(1, people + 1):
        status, note = ("IN", " ") if n % 2 else ("OUT", "Client visit Back by 3:15")
        lines.append("|1 Person Number %03d|2 %d|3%s|4%s|532|6 |7 |8 |9" % (n, 200 + n, note, status))
    with open(os.path.join(folder, "staffx.dat"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))


class WebServer:
    """velmir-web on a free loopback port."""

    def __init__(self, program, folder, *options):
        self.proc = subprocess.Popen(
            [program, "serve", folder, "--listen", "127.0.0.1:0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.proc.kill()
            raise SystemExit("velmir-web did not start: " + line)
        self.port = int(found.group(1))
        self.pid = self.proc.pid

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_memory_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
