#pragma once
// The state of the processor's vector registers around the fitting computations.
//
// The GUI libraries run AVX code of their own (Qt's string searches, among others) and may leave the upper halves of
// the vector registers in use. The fitting code is built for plain x86-64 (SSE), and while those halves are in use
// every SSE instruction there waits on them: measured on the GUI thread, a fluorescein picture computed right after
// a lens frame had looked up its editors by name took 2.5 times as long. Clearing them costs one instruction.

// Marks the upper halves of the vector registers unused (VZEROUPPER) where the processor has AVX; elsewhere, and on
// other architectures, nothing. Call it on entering work that runs many SSE instructions after foreign code.
void ClearVectorUpperState() noexcept;

// Whether the upper halves of the vector registers are in use now; false where the processor cannot tell
// (no XGETBV with ECX=1). For the tests.
bool VectorUpperStateInUse() noexcept;
