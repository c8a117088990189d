// The main window's Import command, registered with the frame like the other
// commands whose windows live above the shell.
#pragma once

struct FrameParts;

// Import in the main frame's parts.
void RegisterImportCommand(FrameParts& parts);
