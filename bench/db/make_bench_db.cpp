// make-bench-db OUT.db: writes the synthetic ten-year garmin.db used by the benchmarks.
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "synthetic_db.hpp"

// Exit status 2 means wrong usage, 1 a failed generation and 0 a finished file.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-bench-db OUT.db\n");
        return 2;
    }
    // A file that already exists is refused by the generator, so it is left unchanged and the
    // program ends with status 1.
    auto stats = kestova::bench::generate_ten_year_db(argv[1]);
    if (!stats) {
        std::fprintf(stderr, "make-bench-db: %s\n", stats.error().message().c_str());
        return 1;
    }
    using seconds = std::chrono::duration<double>;
    // Seconds as a double keep the fraction: 1,500 ms becomes 1.5.
    const double day_s = seconds(stats->day_time).count();
    const double activity_s = seconds(stats->activity_time).count();
    fmt::print("{} day rows in {:.3f} s ({:.0f} rows/s), {} activity and lap rows in {:.3f} s ({:.0f} rows/s)\n",
               stats->day_rows, day_s, stats->day_rows / day_s, stats->activity_rows, activity_s,
               stats->activity_rows / activity_s);
    return 0;
}
