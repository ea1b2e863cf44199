#pragma once
// The main() of the benchmarks that need a QApplication (offscreen unless the
// environment chooses a platform). What a benchmark must free while the
// application still exists it registers here.
#include <functional>

namespace notilo::bench {

// Runs after the benchmarks, before the application goes.
void AtQtBenchmarkEnd(std::function<void()> cleanup);

}  // namespace notilo::bench
