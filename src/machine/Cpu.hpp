#pragma once
// Which vector instructions the routines may use, decided in one place: every
// routine with a vector loop asks here and otherwise takes its plain loop,
// which gives the same results. All of them choose the same way: the vector
// loop (named for its instructions, FooAvx2 or FooAvx512) does the whole
// blocks it can and returns where it stopped, and the plain loop does the
// rest,
//
//   std::size_t x = CpuHasAvx2() ? FooAvx2(row, w) : 0;
//   for (; x < w; ++x) ...
//
// so the plain loop runs on every machine, for the last pixels of a row, and
// for all of them when the tests rerun with LINEFINDER_NO_AVX2 set. A loop
// that does all of its work itself (the voting's cells, which run over
// padding) is chosen in the same one line, the widest first:
//
//   const auto cells = CpuHasAvx512() ? CellsAvx512 : CpuHasAvx2() ? CellsAvx2 : CellsPlain;

// True when the processor has AVX2 and the environment variable
// LINEFINDER_NO_AVX2 is unset or empty. The variable lets the tests (and a
// user chasing a suspected fault) run the plain loops on a machine that has
// AVX2. Decided on the first call, for the life of the process.
bool CpuHasAvx2();

// True when CpuHasAvx2() and the processor has AVX-512 (foundation), unless
// LINEFINDER_NO_AVX512 is set and not empty, which leaves the AVX2 loops.
bool CpuHasAvx512();
