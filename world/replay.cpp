/*
 * Turns a Replay into bytes and back, and hashes a world's state. EncodeReplay writes a header
 * through Writer and then the packed inputs; DecodeReplay reads the same fields in the same order
 * through Reader, so a change to one side needs the same change to the other. Numbers are stored
 * low byte first on every machine. StateHash stands apart from the layout: it condenses a world
 * into one number by which two plays can be compared.
 */
#include "world/replay.h"

#include <cstring>

namespace world {

namespace {

constexpr char kMagic[8] = {'P', 'I', 'Y', 'O', 'R', 'P', 'L', 'Y'};

// Input bytes: the kind in the two high bits, a run length in the low six.
constexpr uint8_t kKindMask = 0xC0;
constexpr uint8_t kRunMask = 0x3F;
constexpr uint8_t kFramesByte = 0x00;
constexpr uint8_t kSecondByte = 0x40;
constexpr uint8_t kJumpByte = 0x80;
constexpr uint8_t kBombByte = 0xC0;
// The low six bits hold the run less one, so a byte covers 1 to 64 frames and no value is spent on
// an empty run.
constexpr std::size_t kLongestRun = kRunMask + 1;

class Writer {
 public:
  void Bytes(const void* data, std::size_t n) { out_.append(static_cast<const char*>(data), n); }
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  void I32(int32_t v) { Little(static_cast<uint32_t>(v), 4); }
  void U64(uint64_t v) { Little(v, 8); }
  std::string Take() { return std::move(out_); }

 private:
  // Works by shifts rather than by copying memory: 0x1234 over two bytes gives 0x34, then 0x12,
  // whatever the machine's byte order.
  void Little(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Little(8); }
  std::string_view Rest() const { return bytes_.substr(at_); }

 private:
  uint64_t Little(int n) {
    // at_ moves only after this test has passed, so it never exceeds the size and the unsigned
    // subtraction cannot wrap.
    if (bytes_.size() - at_ < static_cast<std::size_t>(n)) throw ReplayError("it ends inside its header");
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{static_cast<uint8_t>(bytes_[at_ + static_cast<std::size_t>(i)])} << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return v;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Only frames are packed into runs; any other input takes a byte of its own and ends the run,
// which keeps the order. A hundred frames in a row become 0x3F (64 frames) and 0x23 (36 frames).
void EncodeInputs(Writer& out, const std::vector<RoundInput>& inputs) {
  std::size_t i = 0;
  while (i < inputs.size()) {
    switch (inputs[i]) {
      case RoundInput::Frame: {
        std::size_t run = 1;
        while (run < kLongestRun && i + run < inputs.size() && inputs[i + run] == RoundInput::Frame) ++run;
        out.U8(static_cast<uint8_t>(kFramesByte | (run - 1)));
        i += run;
        continue;
      }
      case RoundInput::Second: out.U8(kSecondByte); break;
      case RoundInput::JumpPress: out.U8(kJumpByte); break;
      case RoundInput::BombPress: out.U8(kBombByte); break;
    }
    ++i;
  }
}

// Encodes into a throwaway Writer, so the count cannot drift from what EncodeInputs really writes.
std::size_t EncodedInputBytes(const std::vector<RoundInput>& inputs) {
  Writer counter;
  EncodeInputs(counter, inputs);
  return counter.Take().size();
}

std::vector<RoundInput> DecodeInputs(std::string_view bytes) {
  std::vector<RoundInput> inputs;
  inputs.reserve(bytes.size() * 2);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    const uint8_t kind = byte & kKindMask;
    if (kind == kFramesByte) {
      inputs.insert(inputs.end(), (byte & kRunMask) + 1u, RoundInput::Frame);
      continue;
    }
    // Seconds and presses carry no run, so their low six bits must be 0; a byte such as 0x41 is
    // refused rather than read as a second.
    if ((byte & kRunMask) != 0) {
      throw ReplayError("input " + std::to_string(at + 1) + " is malformed (byte " + std::to_string(byte) + ")");
    }
    inputs.push_back(kind == kSecondByte ? RoundInput::Second
                                         : kind == kJumpByte ? RoundInput::JumpPress : RoundInput::BombPress);
  }
  return inputs;
}

// 64-bit FNV-1a over each value's four bytes, lowest first. The multiplication after each xor
// makes the order of the values count, not just the values.
class Hasher {
 public:
  void Add(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
      hash_ ^= (u >> (8 * i)) & 0xFFu;
      hash_ *= 0x100000001b3ull;
    }
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::string EncodeReplay(const Replay& replay) {
  Writer out;
  out.Bytes(kMagic, sizeof kMagic);
  out.U16(kReplayFormatVersion);
  out.U16(replay.rules_version);
  const RoundStart& start = replay.start;
  out.U32(start.random_state);
  out.U16(static_cast<uint16_t>(start.tick));
  out.U8(static_cast<uint8_t>(start.spawn_cursor));
  out.U8(static_cast<uint8_t>(start.effect_cursor));
  out.I32(start.chain_count);
  out.I32(start.hi_score);
  for (int32_t x : start.trail_x) out.I32(x);
  for (int32_t y : start.trail_y) out.I32(y);
  const RoundResults& claimed = replay.claimed;
  out.I32(claimed.score);
  out.I32(claimed.best_combo);
  out.I32(claimed.chains);
  out.U32(claimed.frames);
  out.U32(claimed.seconds);
  out.U8(static_cast<uint8_t>(claimed.end));
  out.U64(claimed.end_hash);
  // The length stands before the inputs, so they are encoded twice: once to be counted, once to be
  // written.
  out.U32(static_cast<uint32_t>(EncodedInputBytes(replay.inputs)));
  EncodeInputs(out, replay.inputs);
  return out.Take();
}

Replay DecodeReplay(std::string_view bytes) {
  if (bytes.empty()) throw ReplayError("it is empty");
  // This also bounds the memory that unpacking takes: at 64 frames a byte, 64 KiB can still become
  // about four million inputs.
  if (bytes.size() > kMaxReplayBytes) {
    throw ReplayError("it is larger than " + std::to_string(kMaxReplayBytes / 1024) + " KiB");
  }
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw ReplayError("not a replay file");
  }
  Reader in(bytes.substr(sizeof kMagic));
  const uint16_t format = in.U16();
  // Checked before any later field, since only this version's layout is known here. The rules
  // version is read but not judged; ReplayPlayer::Start does that.
  if (format != kReplayFormatVersion) {
    throw ReplayError("its format version is " + std::to_string(format) + "; this program reads version " +
                      std::to_string(kReplayFormatVersion));
  }
  Replay replay;
  replay.rules_version = in.U16();
  RoundStart& start = replay.start;
  start.random_state = in.U32();
  start.tick = in.U16();
  start.spawn_cursor = in.U8();
  start.effect_cursor = in.U8();
  start.chain_count = in.I32();
  start.hi_score = in.I32();
  for (int32_t& x : start.trail_x) x = in.I32();
  for (int32_t& y : start.trail_y) y = in.I32();
  RoundResults& claimed = replay.claimed;
  claimed.score = in.I32();
  claimed.best_combo = in.I32();
  claimed.chains = in.I32();
  claimed.frames = in.U32();
  claimed.seconds = in.U32();
  const uint8_t end = in.U8();
  claimed.end_hash = in.U64();
  const uint32_t input_bytes = in.U32();

  // StartRoundFrom copies these values into the world as they are, so their ranges have to be
  // settled here.
  if (start.tick < 0 || start.tick >= kTickWrap) throw ReplayError("its start tick " + std::to_string(start.tick) + " is not 0 to 999");
  if (start.spawn_cursor >= kEnemySlots) throw ReplayError("its spawn cursor " + std::to_string(start.spawn_cursor) + " is not 0 to 99");
  if (start.effect_cursor >= kEffectRing) throw ReplayError("its effect cursor " + std::to_string(start.effect_cursor) + " is not 0 to 49");
  if (start.chain_count < 0) throw ReplayError("its chain count is negative");
  // Tested as a plain number first, so that the cast below only ever yields one of the two named
  // ends.
  if (end != static_cast<uint8_t>(RoundEnd::TimeUp) && end != static_cast<uint8_t>(RoundEnd::LastLife)) {
    throw ReplayError("its end " + std::to_string(end) + " is neither 1 (time up) nor 2 (last life)");
  }
  claimed.end = static_cast<RoundEnd>(end);
  const std::string_view rest = in.Rest();
  if (rest.size() != input_bytes) {
    throw ReplayError("it says " + std::to_string(input_bytes) + " input bytes follow its header, but " +
                      std::to_string(rest.size()) + " do");
  }
  replay.inputs = DecodeInputs(rest);
  return replay;
}

// Takes its values in a fixed order and includes every slot, free or not. Adding, dropping or
// moving a value changes the hashes, so end hashes already stored in replays would stop matching.
// The trail, the high score and the places of the status lines are left out and may differ between
// two equal rounds.
uint64_t StateHash(const GameWorld& world) {
  Hasher h;
  for (int32_t v : {world.score, world.combo, world.combo_timer, world.lives, world.bombs, world.chain_count,
                    world.tick, world.round_seconds, static_cast<int32_t>(world.random.state), world.hero.y,
                    world.hero.vy, world.hero.jump_phase, world.hero.hurt_frames,
                    static_cast<int32_t>(world.jump_request)}) {
    h.Add(v);
  }
  for (const Enemy& enemy : world.enemies) {
    for (int32_t v : {enemy.age, enemy.x, enemy.y, enemy.vx, enemy.vy, static_cast<int32_t>(enemy.kind),
                      int32_t{enemy.hittable ? 1 : 0}}) {
      h.Add(v);
    }
  }
  const EffectTable& effects = world.effects;
  for (std::size_t slot = 0; slot < kEffectSlots; ++slot) {
    for (int32_t v : {effects.age[slot], effects.x[slot], effects.y[slot], static_cast<int32_t>(effects.kind[slot])}) {
      h.Add(v);
    }
  }
  return h.Value();
}

const char* RoundEndName(RoundEnd end) { return end == RoundEnd::LastLife ? "last life" : "time up"; }

}  // namespace world
