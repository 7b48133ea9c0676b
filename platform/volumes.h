// The places a folder tree starts from: the file system's root, the mounted volumes a user
// keeps pictures on, the home folder and the documents folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class PlaceKind {
    Root,       // the root of the file system
    Volume,     // a mounted removable or user volume
    Home,       // the user's home folder
    Documents,  // the user's documents folder
};

struct Place {
    PlaceKind kind = PlaceKind::Root;
    std::string path;  // the file system's own bytes, with a trailing separator
    std::string name;  // the system's name for it (a volume's folder name); empty for home
};

// The root of the file system, the path of the Root place: a path the tree is asked to show is
// walked name by name from there.
std::string FileSystemRoot();

// In the order a tree shows them: the root, each volume (sorted by path), home when it is a
// folder, documents when it is a folder and differs from home.
std::vector<Place> FolderTreePlaces();

}  // namespace platform
