// The mixer against a reference model: plays, replaces, at-once plays, clears
// and releases on up to eight channels, heard through the virtual device. The
// model knows only what the requests mean: which bytes of which wave sound at
// which stream position. The device's stream must equal the model's byte for
// byte, and every play that was not removed must report its end exactly once,
// after its last byte has been played.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "support/error_message.h"
#include "support/mixer_fixture.h"

namespace mixer {

namespace {

constexpr int64_t kForever = INT64_MAX;
constexpr const char* kWriteFailed = "Failed to write block to device";
constexpr const char* kNoError = "no error";

// The model names channels as the mixer's requests do, by signed numbers;
// one becomes an index once it is known to be a channel.
std::size_t Slot(int channel) { return static_cast<std::size_t>(channel); }

// The model draws a play's options as bits, so that one draw picks them all.
constexpr uint32_t kReplace = 1;
constexpr uint32_t kAnyChannel = 2;
constexpr uint32_t kAtOnce = 4;
constexpr uint32_t kHold = 8;

PlayOptions Options(uint32_t flags, uint16_t loops, platform::Address<PlayEnded> notify) {
  PlayOptions options;
  options.replace = (flags & kReplace) != 0;
  options.any_channel = (flags & kAnyChannel) != 0;
  options.at_once = (flags & kAtOnce) != 0;
  options.hold = (flags & kHold) != 0;
  options.loops = loops;
  options.notify = notify;
  return options;
}

struct ModelPlay {
  std::unique_ptr<TestWave> wave;
  int channel = 0;
  uint32_t flags = 0;
  uint16_t loops = 0;
  int64_t start = 0;  // stream positions, as the request means them
  int64_t end = 0;
  int64_t heard_from = 0;  // the play position when it started: nothing before it can sound
  int64_t cut = kForever;  // removed: it sounds only before this position
  bool removed = false;
  int64_t origin_index = 0;  // where its stream stands in the device's played bytes
  int64_t origin_position = 0;
  int messages = 0;
};

// The model beside the session it drives. Two positions are read from the
// mixer, where the requests are defined by them: the mix position (the end of
// what has been handed to the device) and the play position by the session's
// source. Everything else the model works out itself.
class StreamModel {
 public:
  StreamModel(SoundMixer& mix, platform::VirtualAudioOutput& device, platform::VirtualClock& clock, uint32_t seed)
      : mix_(mix), session_(&mix.Internals()), device_(device), clock_(clock), random_(seed), queues_(kChannelCount) {}

  std::mt19937& random() { return random_; }

  // The stream position the device has played up to.
  int64_t Heard() const { return origin_position_ + Played() - origin_index_; }

  // Moves the stream to `position`, as after a long run, with a silent
  // endless play on the last channel that keeps it from falling silent.
  void StartNear(int64_t position) {
    keeper_ = ConstantWave(777, 128);
    mix_.Play(Channel{kChannelCount - 1}, keeper_->sound, {.loops = kLoopForever});
    mix_.Deactivate();
    session_->mix_position = position;
    mix_.Activate();
    origin_index_ = Played();
    origin_position_ = position;
  }

  // A play of a new wave of `length` bytes (random when 0); returns the
  // mixer's error, or "no error".
  std::string Play(int channel, uint32_t flags, uint16_t loops, size_t length = 0) {
    Note("play " + std::to_string(channel) + " flags " + std::to_string(flags) + " loops " + std::to_string(loops));
    TakeMessages();
    auto play = std::make_unique<ModelPlay>();
    std::vector<uint8_t> bytes(length != 0 ? length : 1 + random_() % 6000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_());
    play->wave = MakeWave(std::move(bytes));
    play->flags = flags;
    play->loops = loops;

    const bool device_idle = device_.QueuedBlocks() == 0;
    bool all_idle = true;
    for (std::size_t c = 0; c < kChannelCount; ++c) all_idle = all_idle && session_->channel_head[c] == nullptr;
    int64_t mix = session_->mix_position;
    // An at-once play starts no earlier than the byte the device plays next.
    int64_t now = GetPlayPosition(*session_, session_->position_source);
    if (session_->position_source != kPositionFromDevice) {
      now = std::max(now, GetPlayPosition(*session_, kPositionFromDevice));
    }

    Channel used{channel};  // a failed write leaves the play queued where it was asked for
    const std::string error = support::MessageOf<Error>(
        [&] { used = mix_.Play(Channel{channel}, play->wave->sound, Options(flags, loops, inbox_.handle)); });
    // Only a failed write comes after the play has been queued.
    if (error != kNoError && error != kWriteFailed) return error;
    play->channel = used.number;
    by_wave_[play->wave->sound.Id()] = play.get();
    pending_.push_back(play.get());
    plays_.push_back(std::move(play));
    if ((flags & kHold) != 0) return error;

    if (device_idle && all_idle) {  // the stream starts again at 0
      origin_index_ = Played();
      origin_position_ = 0;
      mix = 0;
      now = 0;
    }
    const int64_t heard = Heard();
    bool remix = false;
    for (ModelPlay* p : pending_) {
      auto& queue = queues_[Slot(p->channel)];
      const bool at_once = (p->flags & kAtOnce) != 0;
      if ((p->flags & kReplace) != 0) {
        Remove(queue, heard);
        p->start = at_once ? now : mix;
        remix = remix || !device_idle;
      } else if (!queue.empty()) {
        p->start = at_once ? std::max(queue.back()->end, now) : std::max(mix, queue.back()->end);
      } else {
        p->start = at_once ? now : mix;
      }
      remix = remix || p->start < mix;
      queue.push_back(p);
      const int64_t wave_length = p->wave->sound.Length();
      p->end = p->loops == kLoopForever || p->start == kForever ? kForever : p->start + (p->loops + 1) * wave_length;
      p->heard_from = heard;
      p->origin_index = origin_index_;
      p->origin_position = origin_position_;
    }
    pending_.clear();
    if (remix) CutAt(heard);
    return error;
  }

  // Clears one channel, or all of them with `channel` < 0.
  std::string Clear(int channel, bool remix) {
    Note("clear " + std::to_string(channel) + (remix ? "" : " without remix"));
    TakeMessages();
    bool dropped = false;
    for (int c = 0; c < kChannelCount; ++c) {
      if (channel < 0 || c == channel) dropped = dropped || session_->channel_head[Slot(c)] != nullptr;
    }
    const int64_t heard = Heard();
    const int64_t mix = session_->mix_position;
    const HandedBlocks blocks = remix ? HandedBlocks::Remix : HandedBlocks::Keep;
    const std::string error = support::MessageOf<Error>([&] {
      if (channel < 0) {
        mix_.ClearAllChannels(blocks);
      } else {
        mix_.ClearChannel(Channel{channel}, blocks);
      }
    });
    for (int c = 0; c < kChannelCount; ++c) {
      if (channel < 0 || c == channel) Remove(queues_[Slot(c)], remix ? heard : mix);
    }
    if (remix && dropped) CutAt(heard);
    return error;
  }

  // Closes a channel and opens it again: what was handed to the device keeps it.
  void Release(int channel) {
    Note("release " + std::to_string(channel));
    TakeMessages();
    const int64_t mix = session_->mix_position;
    mix_.ReleaseChannel(Channel{channel});
    mix_.ClaimChannel(Channel{channel});
    Remove(queues_[Slot(channel)], mix);
  }

  // Lets the device play `bytes`, the loop's pump running in between; the
  // millisecond clock keeps pace when `clock_follows`.
  void Hear(int64_t bytes, bool clock_follows = false) {
    Note("hear " + std::to_string(bytes));
    support::PlayPace pace;
    if (clock_follows) {
      pace.on_played = [&](uint32_t played) { clock_.Advance(played * 1000 / session_->format.avg_bytes_per_sec); };
    }
    pace.on_handled = [&] { TakeMessages(); };
    support::LetPlay(device_, static_cast<uint64_t>(bytes), pace);
  }

  // Lets everything play out (endless plays are cleared first) and compares
  // the device's stream and the end reports with the model's.
  void ExpectHeardAsModelled() {
    if (!pending_.empty()) Play(0, 0, 0);
    for (int c = 0; c < kChannelCount; ++c) {
      const bool endless = std::any_of(queues_[Slot(c)].begin(), queues_[Slot(c)].end(),
                                       [](const ModelPlay* p) { return p->end == kForever; });
      if (endless || (c == kChannelCount - 1 && keeper_ != nullptr)) Clear(c, true);
    }
    Hear(kForever);

    const std::vector<uint8_t> expected = Expected();
    const std::vector<uint8_t>& played = device_.Played();
    ASSERT_EQ(played.size(), expected.size());
    const auto mismatch = std::mismatch(played.begin(), played.end(), expected.begin());
    if (mismatch.first != played.end()) {
      const int64_t at = mismatch.first - played.begin();
      std::ostringstream requests;
      for (const auto& [reached, line] : log_) {
        if (reached + 8192 >= at && reached <= at) requests << "  at " << reached << ": " << line << "\n";
      }
      ADD_FAILURE() << "the stream differs from byte " << at << " of " << played.size() << ": heard "
                    << int{*mismatch.first} << ", expected " << int{*mismatch.second} << "; the requests before it:\n"
                    << requests.str();
    }
    for (const auto& p : plays_) {
      if (!p->removed) {
        EXPECT_EQ(p->messages, 1) << "channel " << p->channel << ", from " << p->start << " to " << p->end;
      }
    }
  }

 private:
  int64_t Played() const { return static_cast<int64_t>(device_.Played().size()); }
  void Note(const std::string& line) { log_.emplace_back(Played(), line); }

  // The bytes the device must have played, from the model alone.
  std::vector<uint8_t> Expected() const {
    std::vector<int32_t> sum(device_.Played().size(), 0);
    for (const auto& p : plays_) {
      const int64_t length = p->wave->sound.Length();
      const int64_t to = std::min(p->end, p->cut);
      for (int64_t x = std::max(p->start, p->heard_from); x < to; ++x) {
        const int64_t index = p->origin_index + (x - p->origin_position);
        if (index >= Played()) break;
        // Both offsets are past the play's start and the stream's origin.
        const auto sample = static_cast<std::size_t>((x - p->start) % length);
        sum[static_cast<std::size_t>(index)] += p->wave->bytes[sample] - 128;
      }
    }
    std::vector<uint8_t> bytes(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) bytes[i] = static_cast<uint8_t>(std::clamp(128 + sum[i], 0, 255));
    return bytes;
  }

  // Takes a queue's plays out: what has not reported its end never will, and
  // sounds only before `cut`.
  void Remove(std::vector<ModelPlay*>& queue, int64_t cut) {
    for (ModelPlay* p : queue) {
      if (p->messages > 0) continue;
      p->removed = true;
      p->cut = std::min(p->cut, cut);
    }
    queue.clear();
  }

  // A remix mixes the blocks again from `heard` on as the queues now stand:
  // removed plays lose what they still had there.
  void CutAt(int64_t heard) {
    for (const auto& p : plays_) {
      if (p->removed && p->origin_index == origin_index_) p->cut = std::min(p->cut, std::max(heard, p->heard_from));
    }
  }

  // Takes the end reports the pump has posted, and forgets the plays of
  // channels the mixer holds nothing for: each must have reported its end.
  void TakeMessages() {
    for (; taken_ < inbox_.messages.size(); ++taken_) {
      const PlayEnded& m = inbox_.messages[taken_];
      auto it = by_wave_.find(m.sound);
      ASSERT_NE(it, by_wave_.end());
      ModelPlay* p = it->second;
      EXPECT_FALSE(p->removed) << "a removed play reported its end";
      EXPECT_EQ(p->messages, 0) << "a play reported its end twice";
      EXPECT_EQ(m.channel, Channel{p->channel});
      EXPECT_LE(p->end, Heard()) << "an end reported before it was heard";
      ++p->messages;
    }
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      if (session_->channel_head[c] != nullptr) continue;
      for (ModelPlay* p : queues_[c]) EXPECT_EQ(p->messages, 1) << "a play retired without its end reported";
      queues_[c].clear();
    }
  }

  SoundMixer& mix_;
  Session* session_;
  platform::VirtualAudioOutput& device_;
  platform::VirtualClock& clock_;
  std::mt19937 random_;
  Inbox inbox_;
  size_t taken_ = 0;
  std::vector<std::unique_ptr<ModelPlay>> plays_;
  std::vector<ModelPlay*> pending_;
  std::vector<std::vector<ModelPlay*>> queues_;
  std::map<SoundId, ModelPlay*> by_wave_;
  std::unique_ptr<TestWave> keeper_;
  int64_t origin_index_ = 0;  // the device's played bytes when the stream stood at origin_position_
  int64_t origin_position_ = 0;
  std::vector<std::pair<int64_t, std::string>> log_;  // each request, with the bytes played before it
};

using StreamModelTest = MixerFixture;

TEST_F(StreamModelTest, RandomRequestsSoundAsTheModelSays) {
  struct Case {
    const char* what;
    const char* settings;
    uint32_t channels;     // channels the requests name
    int64_t stream_start;  // -1: from 0, starting again whenever it falls silent
  } cases[] = {
      {"device position", "[default]\nGoodWavePos=1\n", 8, -1},
      {"clock position", "[default]\nGoodWavePos=0\n", 8, -1},
      {"two blocks of 512", "[default]\nGoodWavePos=1\nWaveBlocks=2\nWaveBlockLen=512\n", 3, -1},
      {"across 2^31", "[default]\nGoodWavePos=1\n", 7, (int64_t{1} << 31) - 100'000},
  };
  constexpr uint32_t kFlags[] = {0, 0, 0, kReplace, kAtOnce, kAtOnce, kReplace | kAtOnce, kHold, kAnyChannel};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
      WriteSettings(c.settings);
      Start();
      StreamModel model(*mix, device, clock, seed);
      if (c.stream_start >= 0) model.StartNear(c.stream_start);
      const bool clock_follows = session->position_source != kPositionFromDevice;
      std::mt19937& random = model.random();
      for (int step = 0; step < 400; ++step) {
        const int channel = static_cast<int>(random() % c.channels);
        const auto roll = random() % 100;
        if (roll < 40) {
          model.Hear(static_cast<int64_t>(random() % 3000), clock_follows);
        } else if (roll < 85) {
          uint32_t flags = kFlags[random() % std::size(kFlags)];
          if (c.channels < kChannelCount && (flags & kAnyChannel) != 0) flags = 0;  // it might pick another
          const auto kind = random() % 20;
          const uint16_t loops = kind < 15 ? 0 : kind < 19 ? static_cast<uint16_t>(kind - 14) : kLoopForever;
          const std::string error = model.Play(channel, flags, loops);
          if (error != kNoError) {
            ASSERT_EQ(error, "Not enough memory");  // 99 plays at once at most
          }
        } else if (roll < 95) {
          const bool all = random() % 4 == 0 && c.stream_start < 0;
          ASSERT_EQ(model.Clear(all ? -1 : channel, random() % 3 != 0), kNoError);
        } else {
          model.Release(channel);
        }
      }
      model.ExpectHeardAsModelled();
      if (c.stream_start < 0) {
        EXPECT_EQ(FreeNodes(), kNodeCount);
      }
      End();
      if (HasFailure()) return;
    }
  }
}

// After a refused write the mixer's queue lists exactly the blocks the device
// holds, and the stream goes on where the device stops: with the device's next
// block-done message, or with the next play when the device holds nothing.
TEST_F(StreamModelTest, AFailedWriteLosesNothingAndThePumpGoesOn) {
  enum class Trigger { FirstPlay, Replace, AtOnce, Clear };
  struct Case {
    const char* what;
    Trigger trigger;
    int queues_before_failure;
  } cases[] = {
      {"a play's first block", Trigger::FirstPlay, 0},
      {"a play's second block", Trigger::FirstPlay, 1},
      {"a replace's remix, first block", Trigger::Replace, 0},
      {"a replace's remix, second block", Trigger::Replace, 1},
      {"an at-once play's remix, third block", Trigger::AtOnce, 2},
      {"a clear's remix, second block", Trigger::Clear, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    StreamModel model(*mix, device, clock, 7);
    if (c.trigger == Trigger::FirstPlay) device.queues_before_failure = c.queues_before_failure;
    EXPECT_EQ(model.Play(0, 0, 0, 20000), c.trigger == Trigger::FirstPlay ? kWriteFailed : kNoError);
    if (c.trigger != Trigger::FirstPlay) {
      model.Play(1, 0, 0, 3000);
      model.Hear(700);
      device.queues_before_failure = c.queues_before_failure;
      const std::string error = c.trigger == Trigger::Replace  ? model.Play(2, kReplace, 0, 500)
                                : c.trigger == Trigger::AtOnce ? model.Play(2, kAtOnce, 0, 500)
                                                               : model.Clear(1, true);
      EXPECT_EQ(error, kWriteFailed);
    }
    int queued = 0;
    for (OutputBlock* b = session->queue_head; b != nullptr; b = b->next) ++queued;
    EXPECT_EQ(queued, device.QueuedBlocks());
    int free_blocks = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(session->block_count); ++i) {
      free_blocks += session->blocks[i]->free;
    }
    EXPECT_EQ(free_blocks + queued, session->block_count);

    model.Hear(1000);
    model.Play(3, 0, 0, 1000);
    model.ExpectHeardAsModelled();
    End();
  }
}

}  // namespace

}  // namespace mixer
