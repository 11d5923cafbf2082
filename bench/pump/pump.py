#!/usr/bin/env python3
"""Runs the headless program against the simulated network side by side with a bare Qt pump
and prints what each costs and how well it keeps time.

The program loads the measuring stack library (KORVELCOM_LIBRARY), which forwards to the
simulated network and notes every runner step, periodical weight and weight confirmation; the
bare pump notes its own steps. Both run at the same time, so the machine's other load falls on
both alike: compare the ratios more than the absolute figures.

  bench/pump/pump.py [--bin build/bin] [--seconds 60] [--runs 5] [--scenario all]
                     [--markdown docs/performance.md] [--benchmarks]
"""
import argparse
import datetime
import json
import os
import platform
import resource
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SCENARIOS = {
    "default": ROOT / "sim/korvelcom/scenarios/default.json",
    "10ms": HERE / "scenarios/periodical-10ms.json",
    "1ms": HERE / "scenarios/periodical-1ms.json",
}
TARGETS = {
    "steps_per_s": 990.0,     # at least
    "drift_ms": 1.0,          # at most, either way
    "cpu_ratio": 1.3,         # program/bare, at most
    "line_ms": 2.0,           # confirmation to printed line, at most
}


def cpu_seconds(pid):
    """User and system time of a running process so far, or None once it has gone."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_one(binary_dir, scenario, seconds):
    """Runs the program and the bare pump together; returns both reports."""
    work = Path(tempfile.mkdtemp(prefix="pump-"))
    program_report = work / "program.json"
    bare_report = work / "bare.json"
    base = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    program_env = dict(base,
                       KORVELCOM_LIBRARY=str(binary_dir / "libpump_stack.so"),
                       PUMP_FORWARD_LIBRARY=str(binary_dir / "libkorvelCom.so"),
                       KORVELCOM_SCENARIO=str(scenario),
                       PUMP_REPORT=str(program_report))
    bare_env = dict(base, PUMP_REPORT=str(bare_report))

    lines = []
    stderr_path = work / "program.stderr"
    start = time.monotonic_ns()
    with open(stderr_path, "wb") as stderr:
        program = subprocess.Popen(
            [str(binary_dir / "qs540-calibration"), "--headless", "--seconds", str(seconds)],
            env=program_env, stdout=subprocess.PIPE, stderr=stderr, cwd=work)
        bare = subprocess.Popen([str(binary_dir / "bare_pump"), str(seconds)], env=bare_env,
                                stdout=subprocess.DEVNULL, cwd=work)

        def read_lines():
            for _ in program.stdout:
                lines.append(time.monotonic_ns())  # the same clock as the reports

        reader = threading.Thread(target=read_lines)
        reader.start()
        # CPU after start-up: sampled once both have settled and again shortly before the end.
        samples = {"program": [], "bare": []}

        def sample_cpu():
            warm_up = min(5.0, seconds / 4)
            for at in (warm_up, seconds - 0.5):
                time.sleep(max(0.0, start / 1e9 + at - time.monotonic()))
                for name, proc in (("program", program), ("bare", bare)):
                    samples[name].append((time.monotonic(), cpu_seconds(proc.pid)))

        sampler = threading.Thread(target=sample_cpu)
        sampler.start()
        results = {}
        for name, proc in (("program", program), ("bare", bare)):
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            results[name] = {
                "exit": proc.returncode,
                "wall_s": (time.monotonic_ns() - start) / 1e9,
                "cpu_s": usage.ru_utime + usage.ru_stime,
                "rss_mb": usage.ru_maxrss / 1024.0,
            }
        reader.join()
        sampler.join()
    for name in ("program", "bare"):
        (t0, c0), (t1, c1) = samples[name]
        results[name]["steady_cpu_share"] = (c1 - c0) / (t1 - t0) if None not in (c0, c1) else 0.0

    for name, path in (("program", program_report), ("bare", bare_report)):
        if results[name]["exit"] != 0 or not path.exists():
            sys.exit(f"{name} failed (exit {results[name]['exit']}); see {work}")
        results[name].update(json.loads(path.read_text()))
        if results[name]["steps"] < 2:
            sys.exit(f"{name} made no runner steps; see {work}")
    results["program"]["line_ns"] = lines
    results["program"]["stderr"] = stderr_path.read_text(errors="replace")
    return results


def figures(report, seconds):
    span_ns = report["last_ns"] - report["first_ns"]
    f = {
        "steps_per_s": (report["steps"] - 1) / (span_ns / 1e9),
        "gap_p99_ms": report["gap_p99_ns"] / 1e6,
        "gap_max_ms": report["gap_max_ns"] / 1e6,
        "drift_ms": report["handed_ms"] - span_ns / 1e6,
        "cpu_share": report["cpu_s"] / report["wall_s"],
        "steady_cpu_share": report["steady_cpu_share"],
        "rss_mb": report["rss_mb"],
    }
    if "confirmations" in report:
        confirmations = report["confirmations"]
        lines = report["line_ns"]
        paired = list(zip(confirmations, lines))
        f["weights_per_s"] = len(lines) / seconds
        f["periodical_sent"] = report["periodical_sent"]
        f["periodical_delivered"] = report["periodical_accepted"] / max(1, report["periodical_sent"])
        f["dispatch_max_ms"] = max(((r - e) / 1e6 for (e, r), _ in paired), default=float("nan"))
        f["line_max_ms"] = max(((l - e) / 1e6 for (e, _), l in paired), default=float("nan"))
        f["unpaired"] = abs(len(confirmations) - len(lines))
    return f


def verdicts(program, bare):
    return {
        "steps": program["steps_per_s"] >= TARGETS["steps_per_s"],
        "drift": abs(program["drift_ms"]) <= TARGETS["drift_ms"],
        "cpu": program["cpu_share"] <= TARGETS["cpu_ratio"] * bare["cpu_share"],
        "cpu after start-up": (program["steady_cpu_share"]
                               <= TARGETS["cpu_ratio"] * bare["steady_cpu_share"]),
        "line": program["line_max_ms"] <= TARGETS["line_ms"],
        "periodical": program["periodical_delivered"] == 1.0,
    }


ROWS = [
    ("runner steps per second", "steps_per_s", "{:.1f}", True),
    ("gap between steps, 99th percentile (ms)", "gap_p99_ms", "{:.3f}", True),
    ("gap between steps, largest (ms)", "gap_max_ms", "{:.3f}", True),
    ("ms handed over minus time passed (ms)", "drift_ms", "{:+.3f}", False),
    ("CPU time, share of one core, whole run", "cpu_share", "{:.4f}", True),
    ("CPU time, share of one core, after start-up", "steady_cpu_share", "{:.4f}", True),
    ("peak resident memory (MB)", "rss_mb", "{:.1f}", True),
    ("weights shown per second", "weights_per_s", "{:.2f}", False),
    ("periodical weights sent", "periodical_sent", "{:d}", False),
    ("periodical weights delivered per weight sent", "periodical_delivered", "{:.4f}", False),
    ("read confirmation to line printed, largest (ms; dispatch return)", "dispatch_max_ms",
     "{:.3f}", False),
    ("read confirmation to line read by this script, largest (ms)", "line_max_ms", "{:.3f}",
     False),
]


def table(program, bare):
    out = ["| figure | program | bare pump | program/bare |", "|---|---:|---:|---:|"]
    for caption, key, fmt, ratio in ROWS:
        p = fmt.format(program[key]) if key in program else "-"
        b = fmt.format(bare[key]) if key in bare else "-"
        r = f"{program[key] / bare[key]:.3f}" if ratio and bare.get(key) else "-"
        out.append(f"| {caption} | {p} | {b} | {r} |")
    return "\n".join(out)


def load_average():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", type=Path, default=ROOT / "build/bin",
                        help="folder of the built program, libraries and bare_pump")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--scenario", choices=[*SCENARIOS, "all"], default="all")
    parser.add_argument("--markdown", type=Path, help="also write the results to this file")
    parser.add_argument("--benchmarks", action="store_true",
                        help="also run klxwin_bench and include its figures")
    args = parser.parse_args()
    binary_dir = args.bin.resolve()
    names = list(SCENARIOS) if args.scenario == "all" else [args.scenario]

    command = "bench/pump/pump.py " + " ".join(sys.argv[1:])
    doc = [
        "# Performance",
        "",
        "Generated by `bench/pump/pump.py` from a real run; only a closing \"Notes\" section, if any,",
        "is written by hand after the run.",
        "",
        f"- command: `{command}`",
        f"- started: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
        f"{os.cpu_count()} cores, {platform.platform()}",
        f"- load average (1, 5, 15 min) at the start: {load_average()}",
        "",
        "The program (`qs540-calibration --headless`, runner and stack library as shipped) and a",
        "bare Qt pump (the same thread, 1 ms grid and hand-off, an empty step) run at the same",
        "time for the same seconds. The program loads a measuring stack library that forwards to",
        "the simulated network, so the program itself carries no measuring code. This machine is",
        "shared with other builds: absolute figures move with their load, the ratios measured side",
        "by side much less.",
        "",
    ]
    all_met = {}
    for run in range(1, args.runs + 1):
        for name in names:
            results = run_one(binary_dir, SCENARIOS[name], args.seconds)
            program = figures(results["program"], args.seconds)
            bare = figures(results["bare"], args.seconds)
            met = verdicts(program, bare)
            for key, ok in met.items():
                all_met.setdefault((name, key), []).append(ok)
            heading = f"## Scenario {name}, run {run} of {args.runs}, {args.seconds} s"
            body = table(program, bare)
            missing = ", ".join(k for k, ok in met.items() if not ok) or "none"
            note = f"Targets not met in this run: {missing}. Load average after: {load_average()}."
            if program.get("unpaired"):
                note += f" {program['unpaired']} confirmations and lines could not be paired."
            print(heading, body, note, "", sep="\n", flush=True)
            doc += [heading, "", body, "", note, ""]

    summary = ["## Targets over all runs", "", "| scenario | target | runs met |", "|---|---|---:|"]
    for (name, key), oks in all_met.items():
        summary.append(f"| {name} | {key} | {sum(oks)} of {len(oks)} |")
    print("\n".join(summary))
    doc += summary + [""]

    if args.benchmarks:
        bench = subprocess.run([str(binary_dir / "klxwin_bench")], capture_output=True,
                               text=True, check=True).stdout
        doc += ["## Micro benchmarks (`build/bin/klxwin_bench`)", "", "```", bench.rstrip(),
                "```", ""]
    if args.markdown:
        args.markdown.write_text("\n".join(doc))
    return 0


if __name__ == "__main__":
    sys.exit(main())
