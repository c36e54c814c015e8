#include <emscripten.h>

#include "platform/core/error.h"
#include "platform/files/browser_storage.h"

namespace platform {

namespace {

// Resolves to 0 once the storage's files are in the folder, else 1.
EM_ASYNC_JS(int, MountAndLoad, (const char* folder), {
  const path = UTF8ToString(folder);
  try {
    FS.mkdir(path);
  } catch (e) {
    // already there
  }
  FS.mount(IDBFS, {}, path);
  return await new Promise(resolve => FS.syncfs(true, error => resolve(error ? 1 : 0)));
});

// One write to the storage at a time; a request during one runs after it.
EM_JS(void, StartPersisting, (), {
  const state = Module.piyoStorage || (Module.piyoStorage = {busy: false, again: false});
  if (state.busy) {
    state.again = true;
    return;
  }
  const run = () => {
    state.busy = true;
    state.again = false;
    FS.syncfs(false, error => {
      state.busy = false;
      if (error) {
        console.error("the record could not be kept in the browser's storage", error);
      } else {
        Module.piyoPersisted = (Module.piyoPersisted || 0) + 1;
      }
      if (state.again) run();
    });
  };
  run();
});

EM_JS(void, OfferFile, (const char* path, const char* name), {
  let bytes;
  try {
    bytes = FS.readFile(UTF8ToString(path));
  } catch (e) {
    bytes = null;  // not written yet, or removed: nothing to offer
  }
  if (Module.piyoOfferDownload) Module.piyoOfferDownload(UTF8ToString(name), bytes);
});

}  // namespace

void MountPersistentFolder(const std::string& folder) {
  if (MountAndLoad(folder.c_str()) != 0) {
    throw Exception("Cannot read the record kept in the browser's storage; this visit's results will not be kept");
  }
}

void PersistFolders() { StartPersisting(); }

void OfferDownload(const std::string& path, const std::string& name) { OfferFile(path.c_str(), name.c_str()); }

}  // namespace platform
