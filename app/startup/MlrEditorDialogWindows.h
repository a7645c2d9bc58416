#pragma once
// The editor's dialogs joined to the shell, for the run: the shell's host the dialogs reach
// the main window and the action module through (for every run), and, with the topic
// editor frame, the find and replace window and the library item dialog made for the run
// and the commands that open the dialogs (find and replace, manage build tags, customize
// syntax highlighters, insert / edit condition, the library import and the keyword
// association). Made by the global object loader after the frames, freed before them.
void CreateEditorDialogs();
void FreeEditorDialogs();
