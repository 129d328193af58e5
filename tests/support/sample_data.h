// Test data that the tests, the benchmarks and the picture tool share: the
// title's version line and a whole set of answers. Golden files and the
// package check keep their own copies.
#pragma once

#include <array>

namespace appgen::testing {

inline constexpr char kVersionLine[] = "Application Generator Version 1.2 By Zorvek";

inline constexpr std::size_t kSampleAnswerCount = 11;
using SampleAnswers = std::array<const char*, kSampleAnswerCount>;

// The answers of tests/fixtures/writer.app, in the order they are asked.
inline constexpr SampleAnswers kSampleAnswers = {"Nightowl", "Ann Example", "01/02/75",  "F",
                                                 "555-0100", "Duluth MN",   "486DX2/66", "USR 14.4",
                                                 "24",       "Block ANSI",  "none"};

// The same, but the town has a comma and so is typed in the double quotes
// it needs: the filled-in form of the golden screens and the pictures.
inline constexpr SampleAnswers kSampleAnswersWithComma = [] {
  SampleAnswers answers = kSampleAnswers;
  answers[5] = "\"Duluth, MN\"";
  return answers;
}();

}  // namespace appgen::testing
