#pragma once
// The program folder: where "Cfg.ini", the history files and the language files live.
// Never the current directory.
#include <string>
#include <vector>

namespace kwerda {

// Full path of the running executable ("" when the system does not tell).
std::string ExecutablePath();
// Its folder, ending in '/'.
std::string ExecutableFolder();

// Makes DIR the program folder (the --home option of both executables). A relative DIR
// is taken from the current directory at the time of the call. "" clears the override.
void SetProgramFolder(const std::string& dir);

// The program folder, ending in '/': the folder given to SetProgramFolder; otherwise the
// executable's folder when we may write to it; otherwise $XDG_CONFIG_HOME/kwerda/, or
// ~/.config/kwerda/ when XDG_CONFIG_HOME is unset or not absolute. The folder is created
// when missing (a failure to create it is noticed when a file there is written).
std::string ProgramFolder();

// Folders that may hold language files, in the order to look: the program folder, then
// the executable's folder (where the shipped languages are installed) when it differs.
std::vector<std::string> LanguageFolders();

} // namespace kwerda
