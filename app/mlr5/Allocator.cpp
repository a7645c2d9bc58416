// The allocator's settings, linked into the program and into the benchmarks that measure
// its builds in process; jemalloc reads them before its first block.
//
// A build of a large project touches a few hundred MB once; on 4 KB pages each first touch
// was a page fault, a sixth of a web build of 10,000 topics. Transparent huge pages (where
// the system offers them on request) take that to a few thousand faults. Freed pages are
// kept for the next blocks rather than handed back and asked for again, and go back to the
// system after a minute of quiet.
extern "C" const char* malloc_conf = "thp:always,metadata_thp:auto,dirty_decay_ms:60000,muzzy_decay_ms:0";
