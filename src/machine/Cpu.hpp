#pragma once
// Which vector instructions the routines may use, decided in one place: every
// routine with a vector loop asks here and otherwise takes its plain loop,
// which gives the same results.

// True when the processor has AVX2 and the environment variable
// LINEFINDER_NO_AVX2 is unset or empty. The variable lets the tests (and a
// user chasing a suspected fault) run the plain loops on a machine that has
// AVX2. Decided on the first call, for the life of the process.
bool CpuHasAvx2();

// True when CpuHasAvx2() and the processor has AVX-512 (foundation), unless
// LINEFINDER_NO_AVX512 is set and not empty, which leaves the AVX2 loops.
bool CpuHasAvx512();
