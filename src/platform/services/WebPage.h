// What the browser build asks of the page it runs in: its origin, and a data folder kept in the
// browser's IndexedDB across visits. Only the browser build has an implementation (services/web).
#pragma once

#include <string>

namespace engine::web {

// "http://host:port" of the page; empty where there is no page served over http(s) (node, file://).
std::string PageOrigin();
// Whether the runtime has a navigator, which tells the preferred languages (node 20 has none).
bool HasNavigator();

// Where the data folder stands: its first load, or a write out to IndexedDB.
enum class FolderState { Busy, Done, Failed };
// Mounts IndexedDB at `folder` (made first) and starts loading what it kept there.
void MountKeptFolder(const std::string& folder);
// The load's state; Failed when the browser has no usable IndexedDB (a private window): the folder
// then lasts as long as the tab. Why it failed is in `error`.
FolderState KeptFolderLoad(std::string& error);
// Starts writing the folder out to IndexedDB; false when it is not mounted or a write still runs.
bool StartKeepingFolder();
// The latest write's state (Done before any); why it failed is in `error`.
FolderState KeptFolderWrite(std::string& error);

}  // namespace engine::web
