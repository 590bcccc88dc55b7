"""What a running program costs, read from /proc: for the benchmarks that measure the
program from outside (idle_menu_cpu.py, serve_idle.py, endpoint_flood.py)."""
import os


def cpu_and_wakes(pid):
    """(CPU nanoseconds, voluntary context switches) summed over every thread of pid."""
    cpu = wakes = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        wakes += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return cpu, wakes
