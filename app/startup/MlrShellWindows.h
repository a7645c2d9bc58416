#pragma once
// The shell's windows the global object loader makes for the GUI run: the library-item
// preview hint (installed into the hint manager), the program options window behind the
// "Options" command and the new-project window behind "New project", with the CHM
// importer the new-project window reads tables of contents with.
void CreateShellWindows();
void FreeShellWindows();
