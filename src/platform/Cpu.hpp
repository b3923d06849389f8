#pragma once
// Which vector instructions the routines may use, decided in one place: every
// routine with an AVX2 loop asks CpuHasAvx2() and otherwise takes its plain
// loop, which gives the same results.

// True when the processor has AVX2 and the environment variable
// LINEFINDER_NO_AVX2 is unset or empty. The variable lets the tests (and a
// user chasing a suspected fault) run the plain loops on a machine that has
// AVX2. Decided on the first call, for the life of the process.
bool CpuHasAvx2();
