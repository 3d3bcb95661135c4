#pragma once
// The program folder: where "Cfg.ini", the history files and the user's language files
// live; and the data folder, where the shipped language files and help are found.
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

// Where the installed data folder lies from the installed executables' folder, as the
// install layout has it: "../share/kwerda" usually.
const char* DataFolderFromExecutables();

// The data folder of an installed executable in EXECUTABLEFOLDER: the folder named by
// DataFolderFromExecutables() beside it, without "..", ending in '/', when it exists;
// "" otherwise (the executable runs from its build folder or a folder of its own).
std::string InstalledDataFolder(const std::string& executableFolder);

// The folder of the shipped language files and help, ending in '/': the installed data
// folder when there is one, otherwise the executable's folder.
std::string DataFolder();

// The program folder without --home for an executable in EXECUTABLEFOLDER: that folder
// when the executable is not installed and we may write to it; otherwise
// $XDG_CONFIG_HOME/kwerda/, or ~/.config/kwerda/ when XDG_CONFIG_HOME is unset or not
// absolute. An installed executable never keeps settings beside itself, even where it
// could (root and /usr/local/bin).
std::string DefaultProgramFolder(const std::string& executableFolder);

// The program folder, ending in '/': the folder given to SetProgramFolder, otherwise
// DefaultProgramFolder(ExecutableFolder()). The folder is created when missing (a
// failure to create it is noticed when a file there is written).
std::string ProgramFolder();

// The folder given to SetProgramFolder (ending in '/'), or "" when none was given.
std::string ChosenProgramFolder();

// Folders that may hold language files, in the order to look: the program folder, then
// the data folder (where the shipped languages are) when it differs.
std::vector<std::string> LanguageFolders();

} // namespace kwerda
