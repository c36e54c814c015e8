#include "records/record_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <new>
#include <string>
#include <utility>

#include "platform/core/error.h"
#include "platform/files/file_lock.h"
#include "platform/files/regular_file.h"
#include "platform/files/safe_file.h"
#include "platform/loop/close_request.h"
#include "records/game_folders.h"
#include "records/record_merge.h"
#include "records/record_reader.h"
#include "records/record_state.h"
#include "records/results_report.h"
#include "world/game_state.h"
#include "world/replay.h"

namespace records {

namespace {

[[noreturn]] void Fail(const std::string& doing, const std::string& path, const std::string& why) {
  throw platform::Exception("Cannot " + doing + " \"" + path + "\": " + why);
}

// Reads the whole file, which must be a regular file of at most 16 MiB:
// a pipe would hang the start and a device could fill the memory.
std::string ReadWholeFile(const std::string& path, const std::string& what) {
  platform::RegularFileRead file = platform::ReadRegularFile(path, kMaxRecordFileBytes);
  if (!file.read) Fail((file.opened ? "read the " : "open the ") + what, path, file.why);
  return std::move(file.bytes);
}

// How long a save waits for another copy's save, or another program, to
// give the record up: far longer than any save takes.
constexpr std::chrono::seconds kRecordLockWait{5};

// Takes the locks that keep two saves of the record apart (see
// platform::LockForSave): waits at most kRecordLockWait, and no longer than
// a close request, then fails naming the record.
platform::SaveLocks LockRecord(const std::string& path, const std::string& target) {
  const unsigned closes_before = platform::CloseRequestCount();
  platform::SaveLocks locks;
  const platform::LockOutcome outcome = platform::LockForSave(
      target, kRecordLockWait, [&] { return platform::CloseRequestCount() != closes_before; }, locks);
  if (outcome == platform::LockOutcome::HeldElsewhere) {
    Fail("write the record file", path,
         "another program holds it (another copy of the game, or a tool that has it locked), still after " +
             std::to_string(kRecordLockWait.count()) + " s");
  }
  if (outcome == platform::LockOutcome::GaveUp) {
    Fail("write the record file", path,
         "another program holds it (another copy of the game, or a tool that has it locked), and the game "
         "was asked to close while it waited");
  }
  return locks;
}

// From now on a save of `path` counts what `record` reaches from its
// values now.
void CountFrom(const std::string& path, const world::PlayerRecord& record) {
  RecordState& state = State();
  state.counted_path = path;
  state.counted = record;
}

// The claimed score of the replay at `path`; empty when there is none or it
// cannot be read (it is then replaced or removed like any other).
std::optional<int32_t> KeptReplayScore(const std::string& path) {
  const platform::RegularFileRead file = platform::ReadRegularFile(path, world::kMaxReplayBytes);
  if (!file.read) return std::nullopt;
  try {
    return world::DecodeReplay(file.bytes).claimed.score;
  } catch (const world::ReplayError&) {
    return std::nullopt;
  }
}

void KeepRounds(RoundsToKeep& rounds, int32_t hi_score) {
  if (rounds.last) {
    platform::SaveFileSafely(LastRoundReplayPath(), world::EncodeReplay(*rounds.last), "replay of the last round");
    rounds.last.reset();
  }
  const std::string best_path = BestRoundReplayPath();
  const std::optional<int32_t> kept = KeptReplayScore(best_path);
  if (rounds.best && rounds.best->claimed.score == hi_score && (!kept || *kept < hi_score)) {
    platform::SaveFileSafely(best_path, world::EncodeReplay(*rounds.best), "replay of the best round");
  } else if (kept && *kept != hi_score) {
    if (::unlink(best_path.c_str()) != 0 && errno != ENOENT) {
      Fail("remove the replay of an erased best round", best_path, std::strerror(errno));
    }
  }
  rounds.best.reset();
}

}  // namespace

void LoadRecord(world::PlayerRecord& record) {
  const std::string path = RecordFilePath();
  const std::string bytes = ReadWholeFile(path, "record file");
  try {
    ParseRecord(bytes, path, record);
  } catch (const std::bad_alloc&) {
    Fail("read the record file", path, "not enough memory");
  }
  world::ClearOwnBests(record);
  CountFrom(path, record);
}

void SaveRecord(world::PlayerRecord& record, RoundsToKeep* rounds) {
  const std::string path = RecordFilePath();
  const platform::SaveLocks locks = LockRecord(path, platform::FollowLinks(path, "write the record file"));

  // Another copy of the game may have saved since this one read the record.
  world::PlayerRecord merged = record;
  if (State().counted_path == path) {
    try {
      world::PlayerRecord on_disk;
      ParseRecord(ReadWholeFile(path, "record file"), path, on_disk);
      merged = MergeRecord(record, State().counted, on_disk);
    } catch (const std::exception&) {
      // Nothing readable on disk: this copy's record is all there is.
    }
  }
  std::string text = FormatRecord(merged);
  std::string report = ResultsReportText(merged);
  const platform::FileHandle saved = platform::SaveFileSafely(path, text, "record file");
  // What this copy reaches from now on is counted from here.
  world::ClearOwnBests(record);
  CountFrom(path, record);
  platform::SaveFileSafely(ReportFilePath(), report, "results report");
  if (rounds) KeepRounds(*rounds, merged.hi_score);
}

void CopyRecordFile(const std::string& from, const std::string& to) {
  platform::SaveFileSafely(to, ReadWholeFile(from, "shipped record file"), "record file");
}

}  // namespace records
