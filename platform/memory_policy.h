#pragma once

// The process's allocator policy, set once at start-up before any thread runs.
//
// Link values, histories and logged rows are large blocks that are freed and made again
// in batches. Left to its defaults, the allocator hands the freed top of the heap back to
// the kernel after each batch and faults it back in for the next, with page-table
// flushes on every core that runs the process. Keeping up to 16 MiB of freed memory
// avoids that round trip; the kernel still gets back anything beyond it.
void ApplyMemoryPolicy();
