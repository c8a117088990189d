// The main window's Export command, registered with the frame like the other
// commands whose windows live above the shell.
#pragma once

// Registers Export with the main frame; called once at start-up.
void RegisterExportCommand();
