// What the staff's desk reads from a caller's folder, on arbitrary bytes:
// an application's text, and a review file. Invariants: nothing crashes; a
// text taken as an application is exactly what its form writes for the
// answers read from it; every verdict read writes a line that reads back
// as the same verdict, and that line holds no control byte but its end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "applications/application_file.h"
#include "desk/application_text.h"
#include "inbox/review_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace appgen;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int k = 1; k <= applicationKindCount(); ++k) {
    auto kind = kindAt(k);
    std::array<std::string, kAnswerCount> answers;
    std::string problem;
    if (!readApplicationText(kind, text, answers, problem)) {
      if (problem.empty()) std::abort();  // every refusal says why
      continue;
    }
    ApplicationRecord record;
    record.answers = answers;
    if (applicationFileText(kind, record) != text) std::abort();
  }
  for (const Verdict& v : parseReviews(text)) {
    std::string line = verdictLine(v);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x20) std::abort();
    }
    std::vector<Verdict> again = parseReviews(line);
    if (again.size() != 1 || again[0].note != v.note || again[0].who != v.who ||
        again[0].state != v.state || !(again[0].version == v.version) || again[0].when != v.when) {
      std::abort();
    }
  }
  return 0;
}
