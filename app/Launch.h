#pragma once

// Removes the current folder and other relative places from the library search path.
void HardenLibrarySearch();

// The process's last-chance crash filter; runs on the crashing thread and lets the system's
// own crash handling go on afterwards (returns 0).
int CrashFilter();

// The body of the installer process; returns its exit code.
int InstallerMain();
