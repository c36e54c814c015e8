#pragma once
// What only the browser build has, on the files' side: the record folder
// kept in the browser's own storage, and the download link below the game.
// Loop thread only.
#include <string>

namespace platform {

// Mounts the browser's persistent storage at `folder` and waits until what
// it kept is there. Throws platform::Exception when the storage cannot be
// read; the folder then works for this visit only.
void MountPersistentFolder(const std::string& folder);

// Writes the persistent folder's changes to the browser's storage. Returns
// at once; the page counts the writes finished (Module.piyoPersisted).
void PersistFolders();

// Offers the file's bytes as they are now as a download named `name` below
// the game; when the file is not there, no download of that name.
void OfferDownload(const std::string& path, const std::string& name);

}  // namespace platform
