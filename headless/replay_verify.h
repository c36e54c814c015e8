#pragma once
// Verifying a replay file with no window: the round is played from the
// file's start and inputs alone and compared with what the file claims.
#include <iosfwd>
#include <string>

namespace headless {

// What VerifyReplayFile returns, and piyorakku-sim --verify exits with.
enum VerifyStatus : int {
  kReplayVerified = 0,
  kReplayDiffers = 1,    // the round is not what the file claims (a tampered file)
  kReplayUnreadable = 2, // no replay, a broken one, or one of other rules
};

// Reads and verifies the replay at `path`; writes one JSON line to `out`
// (its file, verdict, rules version, the round's results and the problems
// found) and, when it does not verify, what is wrong to `err`, naming the
// file.
int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace headless
