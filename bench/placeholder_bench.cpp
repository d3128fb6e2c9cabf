// Benchmarks live beside this file, one program each (name_bench.cpp).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
