// The main window's Export command, registered with the frame like the other
// commands whose windows live above the shell.
#pragma once

struct FrameParts;

// Export in the main frame's parts.
void RegisterExportCommand(FrameParts& parts);

// Gives the Export dialog the own format: the open database (or its
// selected genera) with a copy of its store. Called once at start-up.
void InstallOwnFormatExport();
