#!/usr/bin/env python3
"""pondara.simulate against the C++ benchmark of the same run (BM_OneYearRun).

The design, record and soils table are those of bench/model_bench.cpp's typical design:
one year of Columbus 1993, storage layer, underdrain, half the catchment impervious, an
80 m2 facility. The soils table is read once, as the C++ benchmark does.

  PYTHONPATH=build/test/python python3 bench/python_bench.py [repeats]
  build/test/bench/pondara_bench --benchmark_filter='BM_OneYearRun$' --benchmark_repetitions=5
"""
import pathlib
import statistics
import sys
import time

import pondara

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    record = pondara.read_rainfall(EXAMPLES / "rain_columbus_1993.txt", rundays=365)
    soils = pondara.read_soils(EXAMPLES / "soilsQAV.txt")
    design = pondara.Design(rundays=365, avet=0.3, dmin=15, Srz=60, St=30, Nsoil=6, Kcz=0.15,
                            Urate=2.5, CN=80, EIA=50, TribA=1000, Arg=80)
    pondara.simulate(design, record, soils=soils)  # warm caches, as the benchmark's first run
    # Wall and CPU time, as the benchmark library reports "Time" and "CPU".
    wall, cpu = [], []
    for _ in range(repeats):
        calls = 0
        start, start_cpu = time.perf_counter(), time.process_time()
        while calls < 5 or time.perf_counter() - start < 1.0:
            pondara.simulate(design, record, soils=soils)
            calls += 1
        wall.append((time.perf_counter() - start) / calls * 1e3)
        cpu.append((time.process_time() - start_cpu) / calls * 1e3)
    print(f"pondara.simulate, one-year run, per call ({repeats} repeats of >= 1 s):")
    print(f"  wall: min {min(wall):.2f} ms, median {statistics.median(wall):.2f} ms")
    print(f"  CPU:  min {min(cpu):.2f} ms, median {statistics.median(cpu):.2f} ms")


if __name__ == "__main__":
    main()
