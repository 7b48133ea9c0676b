// The places a folder tree starts from: the file system's root, the mounted volumes a user
// keeps pictures on, the home folder and the documents folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The separator between a folder and the names in it.
extern const char PathSeparator;

enum class PlaceKind {
    Root,       // the root of a file system (Linux's "/", a drive "C:\\" on Windows)
    Volume,     // a mounted removable or user volume
    Home,       // the user's home folder
    Documents,  // the user's documents folder
};

struct Place {
    PlaceKind kind = PlaceKind::Root;
    std::string path;  // the file system's own bytes, with a trailing separator
    std::string name;  // the system's name for it (a volume's folder name); empty for home
};

// In the order a tree shows them. Linux: the root, each volume (sorted by path), home when it is a
// folder, documents when it is a folder and differs from home. Windows: each drive that exists,
// named as the shell names it, then the documents folder.
std::vector<Place> FolderTreePlaces();

}  // namespace platform
