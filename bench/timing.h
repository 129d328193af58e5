// The benchmarks' clock and the figures they make of many measurements:
// times are measured here, never asserted.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace appgen::bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

inline double msSince(Clock::time_point from) {
  return msBetween(from, Clock::now());
}

// The value at `p` (0 to 1) of the sorted measurements; -1 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[at];
}

// The middle one (the upper of two); -1 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double mean(const std::vector<double>& v) {
  if (v.empty()) return -1;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// The median and the spread of the measurements; all -1 for none.
struct Stats {
  double median, low, high;
};
inline Stats stats(std::vector<double> v) {
  if (v.empty()) return {-1, -1, -1};  // not measured
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace appgen::bench
