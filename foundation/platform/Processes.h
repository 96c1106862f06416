#pragma once
// Process start and the process list: posix_spawn with an argument vector (never a shell) and /proc.
#include <string>
#include <vector>

// Starts Arguments[0] (searched on PATH when it holds no "/") with the given arguments; the child inherits
// only the standard input, output and error. Returns the process id, or -1 when it cannot be started.
int SpawnProcess(const std::vector<std::string>& Arguments);

// Waits for a started process: its exit status, 128 + the signal number when a signal ended it, -1 on error.
int WaitForProcess(int ProcessId);

// Starts and waits; -1 when the program cannot be started.
int SpawnAndWait(const std::vector<std::string>& Arguments);

// Starts without waiting (the child is reaped in the background). False when it cannot be started.
bool SpawnDetached(const std::vector<std::string>& Arguments);

// The processors this process may run on (its CPU affinity, which a container or taskset narrows), at least 1.
unsigned UsableProcessorCount();

// The executable file name (without folder) of every process of the machine that /proc lets us see.
std::vector<std::string> ListProcessNames();
