#pragma once
// The runtime directory Qt and the session's services look for (XDG_RUNTIME_DIR).

// Makes sure XDG_RUNTIME_DIR names a directory of ours with mode 0700, so that Qt has nothing
// to warn about: when it is unset or unusable, a private one in the temporary directory, the
// same one at every run (a run that ends or is killed leaves no new one). False when none can
// be made (ToolkitFailure::RuntimeDirectory).
bool PrepareRuntimeDirectory();
