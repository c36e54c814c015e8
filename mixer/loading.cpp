// Loading RIFF WAVE data from a file, a resource or a memory file, and
// releasing loaded waves. Loop thread only.
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "mixer/mixer_internal.h"
#include "platform/files/resources.h"
#include "platform/files/riff.h"

namespace mixer {

namespace {

constexpr uint32_t kFourccWave = platform::MakeFourcc('W', 'A', 'V', 'E');
constexpr uint32_t kFourccFormat = platform::MakeFourcc('f', 'm', 't', ' ');
constexpr uint32_t kFourccData = platform::MakeFourcc('d', 'a', 't', 'a');
constexpr uint32_t kMinFileRate = 1000;    // samples per second a wave file may have
constexpr uint32_t kMaxFileRate = 384000;

// Everything a load holds open or allocated; released on every way out unless
// handed over to the caller.
struct LoadState {
  std::unique_ptr<platform::RiffReader> reader;
  LoadedWave* wave = nullptr;
  uint8_t* data = nullptr;

  ~LoadState() {
    delete[] data;
    delete wave;
  }
};

std::string ResourceLabel(const void* source) {
  if (platform::IsResourceNumber(source)) return std::to_string(reinterpret_cast<uintptr_t>(source));
  return static_cast<const char*>(source);
}

void OpenResource(LoadState& load, const void* source, uintptr_t module) {
  const std::vector<uint8_t>* bytes =
      platform::LookUpResource(module, "WAVE", static_cast<const char*>(source));
  if (bytes == nullptr) throw Error("Failed to open \"WAVE\" resource " + ResourceLabel(source));
  if (bytes->empty()) throw Error("Failed to lock \"WAVE\" resource");
  const platform::MemoryFile file{bytes->data(), static_cast<uint32_t>(bytes->size())};
  platform::RiffError error = platform::RiffError::None;
  load.reader = platform::RiffReader::OpenMemory(&file, &error);
  if (!load.reader) {
    throw Error("Failed to open resource, error= " + std::to_string(static_cast<uint32_t>(error)) +
                ".\rMay need to make sure resource is marked read-write");
  }
}

void OpenMemory(LoadState& load, const void* source) {
  platform::RiffError error = platform::RiffError::None;
  load.reader = platform::RiffReader::OpenMemory(static_cast<const platform::MemoryFile*>(source), &error);
  if (!load.reader) {
    throw Error("Failed to open memory file, error=" + std::to_string(static_cast<uint32_t>(error)) +
                ".\rMay need to make sure memory is read-write");
  }
}

void OpenFile(LoadState& load, const void* source) {
  const char* name = source != nullptr ? static_cast<const char*>(source) : "";
  load.reader = platform::RiffReader::OpenFile(name);
  if (!load.reader) throw Error(std::string("Failed to open wave file ") + name);
}

void ReadWave(LoadState& load) {
  platform::RiffReader& reader = *load.reader;
  const std::optional<platform::RiffChunk> riff = reader.DescendIntoForm(kFourccWave);
  if (!riff) throw Error("This is not a WAVE file");

  const std::optional<platform::RiffChunk> format = reader.DescendInto(kFourccFormat, *riff);
  if (!format) throw Error("WAVE file is corrupted");
  if (reader.Read(&load.wave->file_format, sizeof load.wave->file_format) != sizeof load.wave->file_format ||
      format->size < sizeof load.wave->file_format) {
    throw Error("Failed to read format chunk");
  }
  if (load.wave->file_format.format_tag != platform::kFormatPcm) throw Error("The file is not a PCM file");
  // Beyond these a rate is no sound anyone hears, and converting it would
  // multiply a small file into gigabytes or shrink it to nothing.
  const uint32_t rate = load.wave->file_format.samples_per_sec;
  if (rate < kMinFileRate || rate > kMaxFileRate) throw Error("The file's sample rate is not supported");

  reader.Ascend(*format);
  const std::optional<platform::RiffChunk> data = reader.DescendInto(kFourccData, *riff);
  if (!data) throw Error("WAVE file has no data chunk");
  if (data->size == 0) throw Error("The data chunk has no data");

  // A chunk's size is what it claims: the file may hold less (it was cut
  // short), and nothing is allocated for bytes that are not there.
  if (data->size > reader.BytesLeft()) throw Error("Failed to read data chunk");
  if (data->size > kMaxWaveBytes) RaiseOutOfMemory();
  load.data = new (std::nothrow) uint8_t[data->size];
  if (load.data == nullptr) RaiseOutOfMemory();
  if (reader.Read(load.data, data->size) != data->size) throw Error("Failed to read data chunk");
  // Half a frame at the end would shift every frame mixed after it onto the
  // other channel.
  const platform::PcmWaveFormat& f = load.wave->file_format;
  const uint32_t frame = static_cast<uint32_t>(f.channels) * ((f.bits_per_sample + 7u) / 8u);
  load.wave->length = frame > 1 ? data->size - data->size % frame : data->size;
}

}  // namespace

LoadedWave* LoadWave(Session* handle, const void* source, uintptr_t module_instance, uint32_t flags) {
  Session* session = ValidateSession(handle);
  g_mixer.current = session;
  if (platform::CurrentAudioOutput().CheckFormat(session->device_number, session->format) != platform::AudioResult::Ok) {
    throw Error("The waveform device can\u00B4t play this format");
  }

  LoadState load;
  load.wave = new (std::nothrow) LoadedWave{};
  if (load.wave == nullptr) RaiseOutOfMemory();

  if (flags & LOAD_FROM_RESOURCE) {
    OpenResource(load, source, module_instance);
  } else if (flags & LOAD_FROM_MEMORY) {
    OpenMemory(load, source);
  } else {
    OpenFile(load, source);
  }
  ReadWave(load);

  // The conversion owns the block from here on, and frees it if it fails.
  uint8_t* data = load.data;
  load.data = nullptr;
  uint32_t length = load.wave->length;
  data = ConvertFormat(session->format, load.wave->file_format, data, &length);
  // A wave shorter than one output frame has nothing to play; an empty wave
  // would also leave the mixer no pass length to loop over.
  if (data == nullptr || length == 0) {
    delete[] data;
    throw Error("Failed to convert wave format");
  }

  load.reader.reset();

  LoadedWave* wave = load.wave;
  load.wave = nullptr;
  wave->data = data;
  wave->length = length;
  std::string name;
  if ((flags & LOAD_FROM_RESOURCE) && platform::IsResourceNumber(source)) {
    name = "res#" + ResourceLabel(source);
  } else if (flags & LOAD_FROM_RESOURCE) {
    name = static_cast<const char*>(source);
  } else if (flags & LOAD_FROM_MEMORY) {
    name = "memory";
  } else {
    name = source != nullptr ? static_cast<const char*>(source) : "";
  }
  std::strncpy(wave->name, name.c_str(), sizeof wave->name - 1);
  return wave;
}

void ReleaseWave(Session* handle, LoadedWave* wave) {
  Session* session = ValidateSession(handle);  // the current session stays as it is
  if (wave == nullptr) throw Error("The given pointer was not valid");

  for (int c = 0; c < kChannelCount; ++c) {
    if (!session->channel_open[c]) continue;
    PlayNode** link = &session->channel_head[c];
    while (PlayNode* node = *link) {
      if (node->wave == wave) {
        *link = node->next;
        node->mixed_data = nullptr;  // the samples go; a new wave may come to lie where they were
        PutNode(node);
      } else {
        link = &node->next;
      }
    }
  }

  // Held requests for this wave go too, so none is left naming freed memory.
  if (PlayNode* tail = session->pending_tail) {
    PlayNode* node = tail->next;
    tail->next = nullptr;
    PlayNode* kept_head = nullptr;
    PlayNode* kept_tail = nullptr;
    while (node != nullptr) {
      PlayNode* next = node->next;
      if (node->wave == wave) {
        PutNode(node);
      } else {
        node->next = nullptr;
        (kept_tail != nullptr ? kept_tail->next : kept_head) = node;
        kept_tail = node;
      }
      node = next;
    }
    if (kept_tail != nullptr) kept_tail->next = kept_head;
    session->pending_tail = kept_tail;
  }

  delete[] wave->data;
  delete wave;
}

}  // namespace mixer
