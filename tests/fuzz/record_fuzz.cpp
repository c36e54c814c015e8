// Feeds arbitrary bytes to the record reader. Besides crashes it checks that
// whatever the reader accepts is written back in a form that reads the same
// and writes the same again, and that the report can always be made of it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "shell/record_reader.h"
#include "shell/results_report.h"

namespace {

bool SameFields(const tmy& a, const tmy& b) {
  return a.extra_text0 == b.extra_text0 && a.extra_int1 == b.extra_int1 && a.extra_int2 == b.extra_int2 &&
         a.extra_int3 == b.extra_int3 && a.extra_int4 == b.extra_int4 && a.extra_text1 == b.extra_text1 &&
         a.extra_text2 == b.extra_text2 && a.extra_text3 == b.extra_text3 && a.extra_bytes == b.extra_bytes &&
         a.hi_score == b.hi_score && a.play_count == b.play_count && a.max_combo == b.max_combo &&
         a.max_chain == b.max_chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tmy first;
  try {
    ParseRecord(bytes, "input", first);
  } catch (const platform::Exception&) {
    return 0;
  }
  std::string written = FormatRecord(first);
  tmy second;
  ParseRecord(written, "written", second);  // the writer's own form must always read
  if (!SameFields(first, second) || FormatRecord(second) != written) std::abort();
  std::string report = ResultsReportText(first);
  if (report.size() < 6 * 2) std::abort();
  return 0;
}
