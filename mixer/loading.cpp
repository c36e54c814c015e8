// Loading RIFF WAVE data from a file, a resource or a memory file, and
// releasing loaded waves. Loop thread only.
#include <cstring>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/resources.h"
#include "platform/riff.h"

namespace mixer {

namespace {

// Everything a load holds open or allocated; released on every way out unless
// handed over to the caller.
struct LoadState {
  platform::Hmmio file = nullptr;
  platform::HGlobal resource = nullptr;
  LoadedWave* wave = nullptr;
  uint8_t* data = nullptr;

  ~LoadState() {
    if (file != nullptr) platform::mmioClose(file, 0);
    if (resource != nullptr) platform::FreeResource(resource);
    delete[] data;
    delete wave;
  }
};

std::string ResourceLabel(const void* source) {
  if (platform::IsIntResource(source)) return std::to_string(reinterpret_cast<uintptr_t>(source));
  return static_cast<const char*>(source);
}

void OpenResource(LoadState& load, const void* source, uintptr_t module) {
  const char* name = static_cast<const char*>(source);
  platform::HRsrc found = platform::FindResource(module, name, "WAVE");
  load.resource = platform::LoadResource(module, found);
  if (load.resource == nullptr) throw Error("Failed to open \"WAVE\" resource " + ResourceLabel(source));
  const uint8_t* bytes = platform::LockResource(load.resource);
  if (bytes == nullptr) throw Error("Failed to lock \"WAVE\" resource");
  platform::MmioInfo info;
  info.io_proc = platform::kFourccMem;
  info.buffer = bytes;
  info.size = platform::SizeofResource(module, found);
  load.file = platform::mmioOpen(nullptr, &info, platform::MMIO_READ);
  if (load.file == nullptr) {
    throw Error("Failed to open resource, mmioOpen error= " + std::to_string(info.error) +
                        ".\rMay need to make sure resource is marked read-write");
  }
}

void OpenMemory(LoadState& load, const void* source) {
  platform::MmioInfo info;
  if (source != nullptr) {
    info = *static_cast<const platform::MmioInfo*>(source);
  } else {
    info.io_proc = 0;  // no description of a memory file: the open fails
  }
  load.file = platform::mmioOpen(nullptr, &info, platform::MMIO_READ);
  if (load.file == nullptr) {
    throw Error("Failed to open memory file, mmioOpen error=" + std::to_string(info.error) +
                        ".\rMay need to make sure memory is read-write");
  }
}

void OpenFile(LoadState& load, const void* source) {
  const char* name = source != nullptr ? static_cast<const char*>(source) : "";
  load.file = platform::mmioOpen(name, nullptr, platform::MMIO_READ | platform::MMIO_ALLOCBUF);
  if (load.file == nullptr) throw Error(std::string("Failed to open wave file ") + name);
}

void ReadWave(LoadState& load) {
  using namespace platform;
  MmCkInfo riff;
  riff.fcc_type = MakeFourcc('W', 'A', 'V', 'E');
  if (mmioDescend(load.file, &riff, nullptr, MMIO_FINDRIFF) != 0) throw Error("This is not a WAVE file");

  MmCkInfo chunk;
  chunk.ckid = MakeFourcc('f', 'm', 't', ' ');
  if (mmioDescend(load.file, &chunk, &riff, MMIO_FINDCHUNK) != 0) throw Error("WAVE file is corrupted");
  if (mmioRead(load.file, &load.wave->file_format, sizeof load.wave->file_format) !=
          static_cast<int32_t>(sizeof load.wave->file_format) ||
      chunk.cksize < sizeof load.wave->file_format) {
    throw Error("Failed to read format chunk");
  }
  if (load.wave->file_format.format_tag != 1) throw Error("The file is not a PCM file");

  mmioAscend(load.file, &chunk, 0);
  chunk = MmCkInfo{};
  chunk.ckid = MakeFourcc('d', 'a', 't', 'a');
  if (mmioDescend(load.file, &chunk, &riff, MMIO_FINDCHUNK) != 0) throw Error("WAVE file has no data chunk");
  if (chunk.cksize == 0) throw Error("The data chunk has no data");

  // The reader only finds chunks that fit in the data, so this size is backed
  // by bytes that exist.
  if (chunk.cksize > static_cast<uint32_t>(kNever)) RaiseOutOfMemory();
  load.data = new (std::nothrow) uint8_t[chunk.cksize];
  if (load.data == nullptr) RaiseOutOfMemory();
  if (mmioRead(load.file, load.data, static_cast<int32_t>(chunk.cksize)) != static_cast<int32_t>(chunk.cksize)) {
    throw Error("Failed to read data chunk");
  }
  load.wave->length = chunk.cksize;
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

  platform::mmioClose(load.file, 0);
  load.file = nullptr;
  if (load.resource != nullptr) platform::FreeResource(load.resource);
  load.resource = nullptr;

  LoadedWave* wave = load.wave;
  load.wave = nullptr;
  wave->data = data;
  wave->length = length;
  std::string name;
  if ((flags & LOAD_FROM_RESOURCE) && platform::IsIntResource(source)) {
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
