// The main window's Import command, registered with the frame like the other
// commands whose windows live above the shell.
#pragma once

// Registers Import with the main frame; called once at start-up.
void RegisterImportCommand();
