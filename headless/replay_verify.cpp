/*
 * Turns a replay file into one JSON verdict line and an exit status. The file has to be read,
 * decoded and found to be of the current rules, in that order, and a failure at any of these steps
 * ends in Unreadable. Only then is the round played again, and an empty or filled problem list
 * decides between verified and differs.
 */
#include "headless/replay_verify.h"

#include <ostream>
#include <string>
#include <vector>

#include "headless/json_line.h"
#include "platform/files/regular_file.h"
#include "world/replay.h"
#include "world/replay_player.h"

namespace headless {

namespace {

std::string ProblemsJson(const std::vector<std::string>& problems) {
  std::string out = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, problems[i]);
  }
  return out + "]";
}

// A negative rules_version means the version is not known and leaves that field out; callers pass
// -1 until the replay has been decoded.
int Unreadable(const std::string& path, const std::string& why, int64_t rules_version, std::ostream& out,
               std::ostream& err) {
  JsonLine j;
  j.Field("file", path);
  // The std::string is needed: a bare literal would convert to bool, pick that overload of Field
  // and come out as true.
  j.Field("verdict", std::string("unreadable"));
  if (rules_version >= 0) j.Field("rules_version", rules_version);
  j.Raw("problems", ProblemsJson({why}));
  out << j.Finish() << '\n';
  err << "piyorakku-sim: cannot verify the replay \"" << path << "\": " << why << '\n';
  return kReplayUnreadable;
}

}  // namespace

int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
  const platform::RegularFileRead file = platform::ReadRegularFile(path, world::kMaxReplayBytes);
  if (!file.read) return Unreadable(path, file.why, -1, out, err);
  world::Replay replay;
  try {
    replay = world::DecodeReplay(file.bytes);
  } catch (const world::ReplayError& e) {
    return Unreadable(path, e.what(), -1, out, err);
  }
  // Compared before the round is played, so a replay of other rules is reported as unreadable,
  // with its own version, and not as differing.
  if (replay.rules_version != world::kRulesVersion) {
    return Unreadable(path, world::OtherRulesMessage(replay.rules_version), replay.rules_version, out, err);
  }

  const world::ReplayVerdict verdict = world::VerifyReplay(replay);
  const world::RoundResults& found = verdict.found;
  JsonLine j;
  j.Field("file", path);
  j.Field("verdict", std::string(verdict.problems.empty() ? "verified" : "differs"));
  j.Field("rules_version", int64_t{replay.rules_version});
  j.Field("score", int64_t{found.score});
  j.Field("best_combo", int64_t{found.best_combo});
  j.Field("chains", int64_t{found.chains});
  j.Field("frames", int64_t{found.frames});
  j.Field("seconds", int64_t{found.seconds});
  j.Field("end", std::string(world::RoundEndName(found.end)));
  j.Raw("problems", ProblemsJson(verdict.problems));
  out << j.Finish() << '\n';
  if (verdict.problems.empty()) return kReplayVerified;
  err << "piyorakku-sim: the replay \"" << path << "\" does not verify:";
  // Problems a and b end the message with " a; b;".
  for (const std::string& problem : verdict.problems) err << ' ' << problem << ';';
  err << '\n';
  return kReplayDiffers;
}

}  // namespace headless
