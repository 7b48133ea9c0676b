// The user's own folders as the XDG base-directory rules name them: where the settings live and
// where the file managers look for their right-click actions.
#pragma once

#include <string>

namespace persist {

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config"; empty when
// not even a home folder is known. No trailing slash.
std::string UserConfigFolder();

// $XDG_DATA_HOME when it is an absolute path, else the home folder's ".local/share"; empty when
// not even a home folder is known. No trailing slash.
std::string UserDataFolder();

// Creates the folder and every missing parent, each new one private to the user (0700, as the
// XDG rules ask for base folders). True when the folder exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace persist
