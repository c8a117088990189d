// The main window's Export command, registered with the frame like the other
// commands whose windows live above the shell.
#pragma once

// Registers Export with the main frame; called once at start-up.
void RegisterExportCommand();

// Gives the Export dialog the own format: the open database (or its
// selected genera) with a copy of its store. Called once at start-up.
void InstallOwnFormatExport();
