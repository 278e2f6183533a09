// Times a benchmark keeps per repetition, and their summaries, for the ratios it prints after the
// runs. Google Benchmark may call a benchmark function several times before the run it reports
// (to find how many iterations fill the minimum time), so the times are taken from the reports.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace benchstats {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A console reporter that also keeps, for every reported repetition, under "function/args"
// (e.g. "BM_Repaint/0"), the value of the counter `counter` where the run has one, else its CPU
// time per iteration in the run's time unit.
class Recorder : public benchmark::ConsoleReporter {
 public:
  explicit Recorder(std::string counter = {})
      : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular), counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const auto c = counter_.empty() ? r.counters.end() : r.counters.find(counter_);
      times_[r.run_name.function_name + "/" + r.run_name.args].push_back(
          c != r.counters.end() ? static_cast<double>(c->second) : r.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The kept values of one run, empty where it did not run (filtered out on the command line).
  const std::vector<double>& times(const std::string& key) const {
    static const std::vector<double> none;
    const auto it = times_.find(key);
    return it == times_.end() ? none : it->second;
  }

 private:
  std::string counter_;
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace benchstats
