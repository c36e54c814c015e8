// Feeds arbitrary bytes to the record reader. Besides crashes it checks that
// whatever the reader accepts is written back in a form that reads the same
// and writes the same again, and that the report can always be made of it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "records/record_reader.h"
#include "records/results_report.h"

namespace {

bool SameFields(const world::PlayerRecord& a, const world::PlayerRecord& b) {
  return a.carried_text0 == b.carried_text0 && a.carried_int1 == b.carried_int1 &&
         a.carried_int2 == b.carried_int2 && a.carried_int3 == b.carried_int3 && a.carried_int4 == b.carried_int4 &&
         a.carried_text1 == b.carried_text1 && a.carried_text2 == b.carried_text2 &&
         a.carried_text3 == b.carried_text3 && a.carried_bytes == b.carried_bytes && a.hi_score == b.hi_score &&
         a.rounds_played == b.rounds_played && a.best_combo == b.best_combo && a.best_chain == b.best_chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  world::PlayerRecord first;
  try {
    records::ParseRecord(bytes, "input", first);
  } catch (const platform::Exception&) {
    return 0;
  }
  std::string written = records::FormatRecord(first);
  world::PlayerRecord second;
  records::ParseRecord(written, "written", second);  // the writer's own form must always read
  if (!SameFields(first, second) || records::FormatRecord(second) != written) std::abort();
  std::string report = records::ResultsReportText(first);
  if (report.size() < 6 * 2) std::abort();
  return 0;
}
