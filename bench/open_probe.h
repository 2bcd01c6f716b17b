// The child half of the open benchmark (open_bench.cpp): zorvik-bench --open-probe DIR
// BOOK NOW MODE opens the store in DIR, computes the summary and the first journal page,
// prints the seconds it took and exits.
#pragma once

namespace zorvik::bench {

int runOpenProbe(int argc, char** argv);

}  // namespace zorvik::bench
